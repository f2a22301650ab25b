/*
 * Shows records as rows of a list and runs the actions that actionsOf offers for them. Keys,
 * clicks and screen readers all end in trigger(), which checks the action and emits
 * actionTriggered. Two accessibility classes present the list as a one-column table; the view
 * tells them when its model changes, so their interfaces stay with their records. A timer repaints
 * busy rows while some are in view, and two slide animations keep offsets that displacement()
 * turns into a shift for each row.
 */
#include "Components/RecordListView.h"

#include "Components/ClockAnimation.h"
#include "Extensions/Typography.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace {
Platform::Scheduler& scheduler() { return Platform::Scheduler::instance(); }
} // namespace

// One record of the list for assistive technologies: bound to its record (a persistent index), not
// to a place, so it reads by its record's name and at its record's place whatever comes and goes.
// It is the cell of a one-column table; its actions are the record's, each read named with the
// record ("Delete: Laptop 004").
class RecordItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    // nameNow() reads m_view and m_index, so m_name has to stay declared after them.
    RecordItemAccessible(RecordListView* view, const QModelIndex& index) : m_view(view), m_index(index), m_name(nameNow()) {}

    // The persistent index turns invalid when its record is removed. The model is compared too,
    // because after setModel() an index into the old model can still be valid.
    bool isValid() const override { return m_view && m_index.isValid() && m_view->model() == m_index.model(); }
    // A record has no QObject of its own, so events about it are built from the interface itself.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
        case QAccessible::Name: return nameNow();
        case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = m_view->visualRect(m_index);
        // visualRect() is relative to the viewport, while assistive technologies expect screen
        // coordinates: a row at y 80 in a viewport whose corner is at (100, 200) is told at (100,
        // 280).
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invisible = true;
            return s;
        }
        const Qt::ItemFlags flags = m_index.flags();
        if (!(flags & Qt::ItemIsEnabled)) s.disabled = true;
        s.selectable = true;
        s.focusable = true;
        const bool current = m_view->currentIndex() == m_index;
        // A list that selects tells its selection; one that does not, the record the keyboard is on.
        s.selected = m_view->selectionMode() == QAbstractItemView::NoSelection ? current : isSelected();
        s.focused = current && m_view->hasFocus();
        s.active = s.focused;
        s.busy = m_index.data(RecordListView::BusyRole).toBool();
        if (flags & Qt::ItemIsUserCheckable) {
            s.checkable = true;
            // A partly checked record is told as not checked.
            s.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        // A row cut off at an edge still intersects the viewport and counts as on screen.
        if (!m_view->isVisible() || !m_view->viewport()->rect().intersects(m_view->visualRect(m_index))) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The result is a void pointer, so the cast to the exact base has to be made here: with
        // several bases their addresses within the object differ.
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // --- the cell of a one-column table
    bool isSelected() const override { return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // --- the record's actions, read named with the record
    QStringList actionNames() const override {
        QStringList names;
        for (const auto& action : actions()) names << action.id;
        return names;
    }
    QString localizedActionName(const QString& name) const override {
        for (const auto& action : actions()) {
            // The action's own reading wins; without one the caption is made from its name and the
            // record's present name.
            if (action.id == name) return action.reading.isEmpty() ? captioned(action.name, nameNow()) : action.reading;
        }
        return {};
    }
    QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        // Asked anew on each call, since what a record offers may have changed since the names
        // were read out.
        const auto offered = actions();
        // A screen reader's plain press does the record's first action, as Return does where the list picks.
        if (name == pressAction() && m_view->picks() && !offered.isEmpty()) {
            m_view->trigger(m_index, offered.first().id);
            return;
        }
        // A name the record does not offer is refused by trigger(), and so is a plain press in a
        // list that does not pick, unless an action has that very id.
        m_view->trigger(m_index, name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        const auto all = actions();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].id != name) continue;
            // In a list that picks, the first action is told with Return even when it also has a
            // key of its own, in line with firstActionKey().
            if (i == 0 && m_view->picks()) return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
            if (all[i].key) return {QKeySequence(all[i].key).toString(QKeySequence::NativeText)};
        }
        return {};
    }

    const QPersistentModelIndex& index() const { return m_index; }
    // The name last told; true when it has changed since.
    bool nameChanged() {
        const QString now = nameNow();
        if (now == m_name) return false;
        // Remembered before returning, so each change of name is reported once, and data changes
        // that leave the name alone are not told at all.
        m_name = now;
        return true;
    }

private:
    QString nameNow() const {
        if (!m_view || !m_index.isValid()) return {};
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        // A model without a separate accessible text is read by what it displays.
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    QList<RecordListView::Action> actions() const {
        return isValid() && m_view->actionsOf ? m_view->actionsOf(m_index) : QList<RecordListView::Action>{};
    }

    QPointer<RecordListView> m_view;
    QPersistentModelIndex m_index;
    QString m_name;
};

// The list for assistive technologies: named by its heading, a table of one column with as many
// rows as records, each record's interface made when first asked for and kept while its record is
// there.
class RecordListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The view keeps a plain pointer back to this interface, through which it reports changes of
    // its model; the destructor clears it.
    explicit RecordListAccessible(RecordListView* view) : QAccessibleWidget(view, QAccessible::List) { view->m_accessible = this; }
    ~RecordListAccessible() override {
        if (auto* v = view()) v->m_accessible = nullptr;
        // The records' interfaces were made and registered here, so they are removed from the
        // registry together with the list's.
        for (const QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
    }

    RecordListView* view() const { return qobject_cast<RecordListView*>(object()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return view() ? view()->heading() : QString();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return view() ? view()->count() : 0; }
    QAccessibleInterface* child(int row) const override {
        RecordListView* v = view();
        if (!v || row < 0 || row >= v->count()) return nullptr;
        const auto known = m_items.constFind(row);
        if (known != m_items.constEnd()) {
            // The id may outlive its interface. Then the registry finds nothing, and a new
            // interface replaces the entry below.
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*known)) return iface;
        }
        auto* item = new RecordItemAccessible(v, v->model()->index(row, 0, v->rootIndex()));
        // Registering hands the interface to the registry, which gives it an id; only that id is
        // kept, under the record's row.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(item);
        m_items.insert(row, id);
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const RecordItemAccessible*>(child);
        // An interface of another kind, of another list or of a record that has gone gives -1.
        return item && item->isValid() && item->parent() == this ? item->index().row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        RecordListView* v = view();
        if (!v) return nullptr;
        // The point comes in screen coordinates and indexAt() wants the viewport's. Empty space
        // below the last record gives an invalid index and so no child.
        const QModelIndex index = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        RecordListView* v = view();
        if (!v || !v->hasFocus() || !v->currentIndex().isValid()) return nullptr;
        return child(v->currentIndex().row());
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // --- a table of one column: its rows are the records
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) cells << child(row);
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return view() && view()->model() ? 1 : 0; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        RecordListView* v = view();
        if (!v || !v->selectionModel()) return rows;
        for (const QModelIndex& index : v->selectionModel()->selectedRows()) rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        RecordListView* v = view();
        return v && v->selectionModel() && v->selectionModel()->isRowSelected(row, v->rootIndex());
    }
    bool selectRow(int row) override {
        RecordListView* v = view();
        if (!v || row < 0 || row >= v->count()) return false;
        // This moves the keyboard's record and scrolls to it. Whether the row also becomes
        // selected follows the list's selection mode, which is none by default.
        v->setCurrentRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The view follows its model itself (recordsMoved, recordsChanged).
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // Records came or went: each known interface is kept at its record's place, and those whose
    // record went are let go.
    void recordsMoved() {
        // Has to run after the model has finished its change, when the persistent indexes already
        // hold the new rows. With rows 0, 1 and 2 known and row 1 removed, the interface of row 1
        // is deleted and that of row 2 moves to key 1; left under its old key, it would be missed
        // by child(1).
        QHash<int, QAccessible::Id> kept;
        for (const QAccessible::Id id : std::as_const(m_items)) {
            auto* item = dynamic_cast<RecordItemAccessible*>(QAccessible::accessibleInterface(id));
            if (item && item->isValid()) kept.insert(item->index().row(), id);
            else if (item) QAccessible::deleteAccessibleInterface(id);
        }
        m_items = kept;
    }
    // Records' data changed: a known record whose name changed tells it.
    void recordsChanged(int first, int last) {
        for (auto at = m_items.constBegin(); at != m_items.constEnd(); ++at) {
            // The range includes both ends. Records nobody has asked for have no interface and
            // need no event.
            if (at.key() < first || at.key() > last) continue;
            auto* item = dynamic_cast<RecordItemAccessible*>(QAccessible::accessibleInterface(*at));
            if (!item || !item->nameChanged()) continue;
            QAccessibleEvent event(item, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }

private:
    mutable QHash<int, QAccessible::Id> m_items;
};

namespace {
QAccessibleInterface* recordListAccessible(const QString&, QObject* object) {
    // Null for objects of other classes lets Qt go on to its other factories.
    if (auto* view = qobject_cast<RecordListView*>(object)) return new RecordListAccessible(view);
    return nullptr;
}
} // namespace

// A row is at least 1 high, whatever height is asked for.
RecordListView::RecordListView(int rowHeight, QWidget* parent) : QListView(parent), m_rowHeight(std::max(1, rowHeight)) {
    // A static initialiser runs once in the process, so the factory is installed with the first
    // list and not again with later ones.
    static const bool factory = [] {
        QAccessible::installFactory(recordListAccessible);
        return true;
    }();
    (void)factory;
    // The view may then measure one row and use its size for all, so every row must have the same
    // height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // The row under a resting pointer lights up.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the list for the next widget; the arrow keys move between records.
    setTabKeyNavigation(false);
    viewport()->setAutoFillBackground(false);
}

RecordListView::~RecordListView() {
    // A tick still waiting is withdrawn from the shared scheduler.
    if (m_busyTimer) scheduler().cancel(*m_busyTimer);
}

void RecordListView::setHeading(QLabel* heading) { m_heading = heading; }

void RecordListView::setGround(const QColor& ground) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ground);
    palette.setColor(QPalette::Window, ground);
    setPalette(palette);
    viewport()->setPalette(palette);
    // The constructor turned the fill off; a list given a ground colour turns it on again.
    viewport()->setAutoFillBackground(true);
}

int RecordListView::firstActionKey(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || !actionsOf) return 0;
    const auto offered = actionsOf(index);
    // A list that picks answers Return with its first action, so Return is named before any
    // action's own key. 0 means that no key runs anything on this record.
    if (m_picks && !offered.isEmpty()) return Qt::Key_Return;
    for (const Action& a : offered) {
        if (a.key) return a.key;
    }
    return 0;
}

QString RecordListView::heading() const {
    // A name set on the widget itself goes before the text of the heading label.
    if (!accessibleName().isEmpty()) return accessibleName();
    return m_heading ? m_heading->text() : QString();
}

int RecordListView::count() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int RecordListView::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void RecordListView::setCurrentRow(int row) {
    // Rows out of range are ignored, so callers may pass 0 or count() - 1 for an empty list.
    if (!model() || row < 0 || row >= count()) return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    setCurrentIndex(index);
    // Scrolled explicitly, because a record that is already current causes no change of the
    // current index and may still be out of view.
    scrollTo(index);
}

QRect RecordListView::rowRect(int row) const {
    if (!model() || row < 0 || row >= count()) return {};
    return visualRect(model()->index(row, 0, rootIndex()));
}

bool RecordListView::trigger(const QModelIndex& index, const QString& id) {
    if (!index.isValid() || index.model() != model() || !actionsOf) return false;
    const auto offered = actionsOf(index);
    // The actions are asked for again at this moment, so an id remembered from a press or read out
    // earlier is refused when the record no longer offers it.
    if (std::none_of(offered.begin(), offered.end(), [&id](const Action& a) { return a.id == id; })) return false;
    emit actionTriggered(index, id);
    return true;
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is disregarded so that Enter on the number pad counts. With Shift, Ctrl or
    // another modifier the key goes to QListView.
    if (!(event->modifiers() & ~Qt::KeypadModifier)) {
        const QModelIndex current = currentIndex();
        const auto offered = current.isValid() && actionsOf ? actionsOf(current) : QList<Action>{};
        // An action's own key runs it on the record the keyboard is on.
        for (const Action& a : offered) {
            // Checked before the general keys below, so an action bound to Space, for example,
            // wins over picking with Space.
            if (a.key && a.key == event->key()) {
                event->accept();
                trigger(current, a.id);
                return;
            }
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!m_picks) break;
            // Accepted even when the record offers nothing, so in a list that picks the key does
            // not travel on to the window.
            event->accept();
            if (!offered.isEmpty()) trigger(current, offered.first().id);
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            // Also when the wheel has scrolled the record with the keyboard out of view.
            event->accept();
            setCurrentRow(event->key() == Qt::Key_Home ? 0 : count() - 1);
            return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
    keepCurrentInView(this, event->key());
}

void RecordListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mousePressEvent(event);
        return;
    }
    event->accept();
    // The place a record is leaving holds no button to press.
    if (m_slideOut && m_slideOut->isRunning()) return;
    // Made current before any action runs, so receivers find the keyboard on the record clicked.
    setCurrentIndex(index);
    const auto offered = actionsOf ? actionsOf(index) : QList<Action>{};
    // A record with buttons does what the button pressed does, once released on it.
    if (std::any_of(offered.begin(), offered.end(), [](const Action& a) { return !a.button.isEmpty(); })) {
        // Empty when the press lands beside the buttons; the release then runs nothing.
        m_pressedAction = actionAt(event->position().toPoint());
        // Held as a persistent index on release, so a record removed in between can no longer
        // match.
        m_pressed = index;
        return;
    }
    // Without buttons the whole row is the target, and the first action runs on the press itself.
    if (m_picks && !offered.isEmpty()) trigger(index, offered.first().id);
}

void RecordListView::mouseReleaseEvent(QMouseEvent* event) {
    // Both memories are emptied before any return, so a press is used up by the first release that
    // follows, whichever button that is.
    const QString pressed = std::exchange(m_pressedAction, QString());
    const QPersistentModelIndex pressedOn = std::exchange(m_pressed, QPersistentModelIndex());
    if (event->button() != Qt::LeftButton || pressed.isEmpty()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    QModelIndex at;
    // The release must hit the same action of the same record: pressing Delete on one row and
    // letting go over Delete on the next does nothing.
    if (actionAt(event->position().toPoint(), &at) == pressed && at == pressedOn) trigger(at, pressed);
}

QString RecordListView::actionAt(const QPoint& pos, QModelIndex* index) const {
    return actionButtonAt<Action>(this, actionsOf, pos, index, [](const Action& a) { return a.id; });
}

QRect RecordListView::buttonRect(const QModelIndex& index, const QString& id) const {
    if (!index.isValid() || index.model() != model() || !actionsOf) return {};
    for (const Action& a : actionsOf(index)) {
        // An action's button is given relative to its row: one at (200, 10) in a row whose corner
        // is at (0, 88) is found at (200, 98) in the viewport.
        if (a.id == id && !a.button.isEmpty()) return a.button.translated(visualRect(index).topLeft());
    }
    return {};
}

void RecordListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Comes before QListView's handling, which may already move the current index off the records
    // being removed. Its counterpart is land(), called once the rows are gone.
    m_landing.aboutToRemove(this, parent, start, end);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void RecordListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // Set only while a record slides out. Its picture is drawn over the rows, which by then may no
    // longer include the record.
    if (m_leaving.isNull()) return;
    QPainter painter(viewport());
    painter.drawPixmap(m_leavingAt + QPoint(m_leavingOffset, 0), m_leaving);
}

bool RecordListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter: {
        const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
        // A move carries its own position. The other events use the pointer's present place, and
        // only when it lies inside the viewport.
        if (event->type() == QEvent::MouseMove) setHovered(indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        else if (viewport()->rect().contains(at)) setHovered(indexAt(at));
        break;
    }
    case QEvent::Leave: setHovered({}); break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

void RecordListView::setHovered(const QModelIndex& index) {
    if (index == m_hovered) return;
    // The row losing the highlight is repainted as well as the one gaining it, and its place is
    // asked for before the index is replaced.
    if (m_hovered.isValid()) viewport()->update(visualRect(m_hovered));
    m_hovered = index;
    if (m_hovered.isValid()) viewport()->update(visualRect(m_hovered));
}

void RecordListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The rows move under a resting pointer.
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    // No mouse event arrives when only the content moves, so the row under the pointer is looked
    // up again; a pointer outside the viewport clears the highlight.
    if (m_hovered.isValid() || viewport()->underMouse()) setHovered(viewport()->rect().contains(at) ? indexAt(at) : QModelIndex());
    // Scrolling may have brought a busy record into view while no timer was running.
    armBusyTick();
}

void RecordListView::focusInEvent(QFocusEvent* event) {
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbed && m_outOfViewEntry == OutOfViewEntry::firstInView && count() > 0) {
        const QModelIndex current = currentIndex();
        const QRect shown = viewport()->rect();
        // Shown whole, from top to bottom.
        auto whole = [this, shown](const QModelIndex& index) {
            const QRect at = visualRect(index);
            return at.top() >= shown.top() && at.bottom() <= shown.bottom();
        };
        // A current record already shown whole is kept; otherwise one in view takes its place, so
        // tabbing in does not make the list jump back to it.
        if (!current.isValid() || !whole(current)) {
            QModelIndex first = indexAt(QPoint(shown.left() + 1, shown.top() + 1));
            if (!first.isValid()) first = model()->index(0, 0, rootIndex());
            // The topmost row may be cut off. With rows 40 high and scrolled by 15, row 0 starts
            // at -15 and row 1 at 25, so row 1 is taken if it fits. When neither is whole the cut
            // one stays, and scrollTo() below brings it into view.
            if (!whole(first)) {
                const QModelIndex next = model()->index(first.row() + 1, 0, rootIndex());
                if (next.isValid() && whole(next)) first = next;
            }
            // The selection flags are given by hand because this goes straight to the selection
            // model: a list that does not select must not gain a selection by being tabbed into.
            selectionModel()->setCurrentIndex(first, selectionMode() == NoSelection ? QItemSelectionModel::NoUpdate
                                                                                     : QItemSelectionModel::ClearAndSelect);
        }
    }
    QListView::focusInEvent(event);
    // A click takes the record clicked, where it stands: the list does not move under the pointer.
    if (event->reason() != Qt::MouseFocusReason) {
        // Entered without a mouse, the list needs a record for the keys to act on, so the first
        // one becomes current.
        if (!currentIndex().isValid() && count() > 0) setCurrentIndex(model()->index(0, 0, rootIndex()));
        // Entered on a record cut off at an edge: it is shown whole.
        if (currentIndex().isValid()) scrollTo(currentIndex());
    }
    tellFocus();
    // The window tells of the list taking the keyboard after this; then the record it is on is
    // told again, so a screen reader reads that record, not the list alone.
    QMetaObject::invokeMethod(this, [self = QPointer<RecordListView>(this)] {
        if (self) self->tellFocus();
    }, Qt::QueuedConnection);
    viewport()->update();
}

void RecordListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void RecordListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (previous.isValid()) viewport()->update(visualRect(previous));
    if (current.isValid()) viewport()->update(visualRect(current));
    tellFocus();
}

// The keyboard is told on the record it is on, the record's own interface.
void RecordListView::tellFocus() {
    // Without an assistive technology listening nothing is sent, and no interface is made for the
    // record.
    if (!QAccessible::isActive() || !hasFocus() || !currentIndex().isValid()) return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // Child numbers are rows here, matching RecordListAccessible::child().
    event.setChild(currentIndex().row());
    QAccessible::updateAccessibility(&event);
}

void RecordListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (m_accessible && topLeft.isValid() && bottomRight.isValid()) m_accessible->recordsChanged(topLeft.row(), bottomRight.row());
    // The change may have made a record in view busy.
    armBusyTick();
}

void RecordListView::setModel(QAbstractItemModel* model) {
    // The old model's signals are cut first; otherwise its changes would go on reaching this list
    // after the switch.
    for (const auto& link : std::as_const(m_modelLinks)) disconnect(link);
    m_modelLinks.clear();
    QListView::setModel(model);
    // Runs after the switch because isValid() compares with the view's present model: the
    // interfaces of the old model's records now fail that test and are deleted.
    if (m_accessible) m_accessible->recordsMoved();
    if (!model) return;
    // Records that come or go take the interfaces made for them along, or let them go.
    const auto moved = [this] {
        if (m_accessible) m_accessible->recordsMoved();
    };
    // Interfaces first: the landing tells a screen reader of the record it lands on.
    const auto removed = [this] {
        if (m_accessible) m_accessible->recordsMoved();
        m_landing.land(this);
    };
    // Connected after QListView has made its own connections. Slots run in the order they were
    // connected, so the view has dealt with a change before the interfaces and the landing follow
    // it.
    m_modelLinks = {connect(model, &QAbstractItemModel::rowsInserted, this, moved), connect(model, &QAbstractItemModel::rowsRemoved, this, removed),
                    connect(model, &QAbstractItemModel::rowsMoved, this, moved), connect(model, &QAbstractItemModel::modelReset, this, moved),
                    connect(model, &QAbstractItemModel::layoutChanged, this, moved)};
}

QModelIndexList RecordListView::shownIndexes() const {
    QModelIndexList shown;
    if (!model() || count() == 0) return shown;
    const QModelIndex top = indexAt(QPoint(1, 1));
    // Starting at the row under the top edge and stopping below the bottom one keeps the work to
    // the rows in view, however long the list. If nothing lies at that point the search starts at
    // row 0.
    const int first = top.isValid() ? top.row() : 0;
    for (int row = first; row < count(); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect r = visualRect(index);
        if (r.top() >= viewport()->height()) break;
        shown << index;
    }
    return shown;
}

void RecordListView::armBusyTick() {
    // One tick at most is waiting at a time, so this may be called after every scroll and data
    // change.
    if (m_busyTimer) return;
    const auto shown = shownIndexes();
    // With no busy record in view no tick is scheduled and the animation rests until a scroll or a
    // data change calls this again.
    if (std::none_of(shown.begin(), shown.end(), [](const QModelIndex& i) { return i.data(BusyRole).toBool(); })) return;
    QPointer<RecordListView> self(this);
    // Each call schedules one tick; busyTick() asks for the next.
    m_busyTimer = scheduler().schedule(std::chrono::milliseconds(kBusyFrameMs), [self] {
        if (self) self->busyTick();
    });
}

void RecordListView::busyTick() {
    // Forgotten first: armBusyTick() below returns at once while a timer is noted, and the
    // animation would stop after one frame.
    m_busyTimer.reset();
    m_busyFrame = (m_busyFrame + 1) % kBusyFrames;
    for (const QModelIndex& index : shownIndexes()) {
        if (index.data(BusyRole).toBool()) viewport()->update(visualRect(index));
    }
    armBusyTick();
}

// ---------------------------------------------------------------- slides

void RecordListView::slideIn(int row) {
    if (!model() || row < 0 || row >= count()) return;
    if (m_slideIn) {
        // The earlier slide is ended before the new state is stored, since its end callback resets
        // the same members.
        m_slideIn->finish();
        delete m_slideIn.data();
    }
    // Kept as a persistent index, so the slide stays with its record when others are inserted or
    // removed above it.
    m_slidingIn = model()->index(row, 0, rootIndex());
    // Set before the first step, so a repaint in between does not show the row in its final place
    // for a moment.
    m_slideInOffset = viewport()->width();
    m_slideIn = new ClockAnimation(
        std::chrono::milliseconds(kSlideMs), QEasingCurve(QEasingCurve::InOutQuad),
        [this](double progress) {
            // The shift shrinks from the full width to 0: at a width of 300 and a progress of 0.25
            // the row is 225 to the right of its place. Taking the width anew each time follows a
            // resize.
            m_slideInOffset = int(viewport()->width() * (1.0 - progress));
            if (m_slidingIn.isValid()) viewport()->update(visualRect(m_slidingIn));
        },
        [this] {
            m_slideInOffset = 0;
            if (m_slidingIn.isValid()) viewport()->update(visualRect(m_slidingIn));
            m_slidingIn = QPersistentModelIndex();
        },
        this);
    m_slideIn->start();
}

void RecordListView::slideOut(int row) {
    // The record must still be in the model here, because its place and picture are looked up by
    // its row.
    if (!model() || row < 0 || row >= count()) return;
    if (m_slideOut) {
        m_slideOut->finish();
        delete m_slideOut.data();
    }
    const QRect at = visualRect(model()->index(row, 0, rootIndex()));
    // The picture stands in for the record once it is removed. A row out of view gets none, and
    // then only the rows below it move.
    m_leaving = at.intersects(viewport()->rect()) ? viewport()->grab(at) : QPixmap();
    m_leavingAt = at.topLeft();
    m_leavingOffset = 0;
    m_closingFrom = row;
    // Starts at a full row height: when the record is removed its successor takes over its row
    // number, and this shift keeps it drawn where it stood.
    m_closeOffset = m_rowHeight;
    m_slideOut = new ClockAnimation(
        std::chrono::milliseconds(kSlideMs), QEasingCurve(QEasingCurve::InOutQuad),
        [this](double progress) {
            // Negative, so the picture leaves to the left while the gap closes.
            m_leavingOffset = -int(viewport()->width() * progress);
            m_closeOffset = int(m_rowHeight * (1.0 - progress));
            // The picture and all rows below it move with each step, so the whole viewport is
            // repainted.
            viewport()->update();
        },
        [this] {
            m_leaving = QPixmap();
            // -1 ends the shift for every row, as displacement() tests for a row of 0 or more.
            m_closingFrom = -1;
            m_closeOffset = 0;
            viewport()->update();
        },
        this);
    m_slideOut->start();
}

bool RecordListView::sliding() const { return (m_slideIn && m_slideIn->isRunning()) || (m_slideOut && m_slideOut->isRunning()); }

QPoint RecordListView::displacement(const QModelIndex& index) const {
    QPoint by;
    if (m_slidingIn.isValid() && index == m_slidingIn) by.rx() = m_slideInOffset;
    // With rows 44 high and row 2 gone, the record now in row 2 belongs at y 88. A shift of 44
    // draws it at 132, its old place, and halfway through a shift of 22 draws it at 110. A record
    // that is also sliding in gets both shifts.
    if (m_closingFrom >= 0 && index.row() >= m_closingFrom) by.ry() = m_closeOffset;
    return by;
}

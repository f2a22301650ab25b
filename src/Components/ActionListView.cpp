/*
 * Gives each row of a list its own actions, which the mouse, a key or a screen reader can run. The
 * callback actionsOf supplies a row's actions and runAction carries one out; either may be unset,
 * and the code checks before calling. For screen readers, the first view made installs a factory
 * that wraps each view in an ActionListAccessible, which makes row items on demand and keeps their
 * ids by row number. Row removal runs in two steps: m_landing is told before the rows go, and
 * lands once they are gone.
 */
#include "Components/ActionListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <utility>

namespace {

// One record of the list as a screen reader finds it: a list item that keeps its record (a
// persistent index) whatever goes before it, read by that record's text, with its actions.
class ActionItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    ActionItemAccessible(ActionListView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    // Three things can end an item: the view is destroyed (the QPointer turns null), the record is
    // removed (the persistent index turns invalid), or the view is given another model. The
    // methods that read the record check this first, since a screen reader may hold an item longer
    // than the list does.
    bool isValid() const override { return m_view && m_index.isValid() && m_index.model() == m_view->model(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return QString();
        if (t == QAccessible::Name) {
            // A model can give a spoken name apart from the drawn text; without one, the drawn
            // text is read.
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description) return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return QString();
    }

    QRect rect() const override {
        if (!isValid()) return QRect();
        // visualRect() answers in viewport coordinates, while accessibility works in screen
        // coordinates.
        const QRect r = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) return st;
        // Both rectangles are in screen coordinates, so a row scrolled wholly out of the viewport
        // is reported as invisible, and one partly in view is not.
        const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        if (!m_view->isVisible() || !shown.intersects(rect())) st.invisible = true;
        const Qt::ItemFlags flags = m_index.flags();
        if (!(flags & Qt::ItemIsEnabled)) st.disabled = true;
        st.focusable = true;
        // The current row counts as focused only while the view itself has the keyboard; a list
        // left behind keeps its current row.
        st.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        st.active = st.focused;
        if (m_view->selectionMode() != QAbstractItemView::NoSelection && (flags & Qt::ItemIsSelectable)) {
            st.selectable = true;
            st.selected = isSelected();
        }
        if (flags & Qt::ItemIsUserCheckable) {
            st.checkable = true;
            st.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The result travels as void*, so each cast must name the exact base class. With several
        // bases, their parts lie at different addresses, and a plain `this` would point at the
        // wrong one.
        if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The cell of a one-column table.
    bool isSelected() const override { return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // The record's own actions.
    QStringList actionNames() const override {
        QStringList names;
        for (const ActionListView::Action& a : actions()) names << a.name;
        return names;
    }
    QString localizedActionName(const QString& name) const override {
        // The name identifies an action in calls, and the reading is the text given to the user.
        for (const ActionListView::Action& a : actions()) {
            if (a.name == name) return a.reading;
        }
        return QString();
    }
    QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
    void doAction(const QString& name) override {
        // The name is checked against the record's actions as they are now, because they may have
        // changed since the screen reader listed them. Nothing here is touched after runAction,
        // which may remove the record and this item with it.
        if (!isValid() || !actionNames().contains(name) || !m_view->runAction) return;
        m_view->runAction(QModelIndex(m_index), name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        for (const ActionListView::Action& a : actions()) {
            // A key of 0 means the action has no shortcut, and then no binding is reported.
            if (a.name == name && a.key) return {QKeySequence(a.key).toString(QKeySequence::NativeText)};
        }
        return {};
    }

    const QPersistentModelIndex& index() const { return m_index; }

private:
    QList<ActionListView::Action> actions() const {
        // The actions are asked for afresh on each call, so a change in what the record offers
        // needs no update here.
        return isValid() && m_view->actionsOf ? m_view->actionsOf(QModelIndex(m_index)) : QList<ActionListView::Action>();
    }
    QPointer<ActionListView> m_view;
    QPersistentModelIndex m_index;
};

// The list: named by the view's accessible name, its items the model's rows. An item's interface
// is made once and kept while its record is in the list, so a screen reader's cache of its name
// stays true; a record that goes takes its interface with it.
class ActionListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ActionListAccessible(ActionListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    // The items are registered with QAccessible, which keeps them until told to delete them, so
    // they have to be released by id here.
    ~ActionListAccessible() override { forgetItems(); }

    ActionListView* view() const { return static_cast<ActionListView*>(object()); }
    // Null once the view is gone or while it has no model; the methods below test this before they
    // use view().
    QAbstractItemModel* model() const { return isValid() ? view()->model() : nullptr; }

    int childCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }
    // Makes the item for a row the first time it is asked for, and later returns the same one.
    // Registering hands the interface to QAccessible, so only its id is stored; an id that no
    // longer leads to an interface is replaced by a new item.
    QAccessibleInterface* child(int row) const override {
        if (!model() || row < 0 || row >= childCount()) return nullptr;
        const auto made = m_items.constFind(row);
        if (made != m_items.constEnd()) {
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*made)) return iface;
        }
        auto* iface = new ActionItemAccessible(view(), model()->index(row, 0, view()->rootIndex()));
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
        m_items.insert(row, id);
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* iface) const override {
        // The role is a cheap first test, and the cast then tells this list's kind of item from
        // other list items. Comparing the parent refuses an item that belongs to another view.
        if (!iface || iface->role() != QAccessible::ListItem) return -1;
        const auto* item = dynamic_cast<const ActionItemAccessible*>(iface);
        return item && item->isValid() && item->parent() == this ? item->index().row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!model()) return nullptr;
        // The point comes in screen coordinates. Blank space below the last row gives an invalid
        // index, and so no child.
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!model() || !view()->hasFocus()) return nullptr;
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? child(current.row()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // A table of one column: its rows are the records.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) cells << child(row);
        return cells;
    }
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return model() ? 1 : 0; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    // With a single column, selected rows and selected cells are the same set, so the cell methods
    // above are built on this one.
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (!model() || !view()->selectionModel()) return rows;
        for (const QModelIndex& index : view()->selectionModel()->selectedRows()) rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return model() && view()->selectionModel() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override {
        if (!model() || row < 0 || row >= rowCount()) return false;
        // Goes through the view's current index, so the keyboard position moves together with the
        // selection.
        view()->setCurrentIndex(model()->index(row, 0, view()->rootIndex()));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Items not made yet need no care: child() will build them from the model as it then is.
        if (m_items.isEmpty()) return;
        switch (event->modelChangeType()) {
        case QAccessibleTableModelChangeEvent::ModelReset:
            // A reset invalidates the persistent indexes, so no item can be matched to a record
            // again.
            forgetItems();
            break;
        case QAccessibleTableModelChangeEvent::RowsInserted:
        case QAccessibleTableModelChangeEvent::RowsRemoved:
        case QAccessibleTableModelChangeEvent::ColumnsInserted:
        case QAccessibleTableModelChangeEvent::ColumnsRemoved: {
            // Each item keeps its record: placed again at the record's row, or gone with it.
            QHash<int, QAccessible::Id> kept;
            // The persistent indexes have already followed their records, so each item tells its
            // own new row. With items at rows 0, 1 and 2 and row 0 removed, the first is now
            // invalid and is deleted, and the other two are stored under 0 and 1. A new hash is
            // filled because changing keys in place could overwrite an entry not yet visited.
            for (auto at = m_items.cbegin(); at != m_items.cend(); ++at) {
                auto* item = static_cast<ActionItemAccessible*>(QAccessible::accessibleInterface(*at));
                if (item && item->isValid()) kept.insert(item->index().row(), *at);
                else if (item) QAccessible::deleteAccessibleInterface(*at);
            }
            m_items = kept;
            break;
        }
        // Items read their text and state from the model at each query, so changed data leaves
        // nothing stale here.
        case QAccessibleTableModelChangeEvent::DataChanged:
            break;
        }
    }

private:
    void forgetItems() {
        for (const QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
        m_items.clear();
    }
    // Row number to registered id. It is mutable because child() is const and fills it on demand;
    // the keys hold only until rows move, when modelChange() rebuilds them.
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* actionListAccessible(const QString& className, QObject* object) {
    // The cast below relies on this class name test. Returning null for other classes lets Qt go
    // on to its other factories.
    if (className == QLatin1String("ActionListView") && object && object->isWidgetType())
        return new ActionListAccessible(static_cast<ActionListView*>(object));
    return nullptr;
}

}  // namespace

ActionListView::ActionListView(QWidget* parent) : QListView(parent) {
    // The static makes the installation happen once for the process, however many lists are
    // created.
    static const bool installed = [] {
        QAccessible::installFactory(actionListAccessible);
        return true;
    }();
    (void)installed;
    // Qt then measures one item and uses its size for all, so the rows must really be equally
    // high.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Move events arrive even with no button held down.
    setMouseTracking(true);
}

void ActionListView::setModel(QAbstractItemModel* model) {
    if (this->model()) disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this, nullptr);
    QListView::setModel(model);
    // Connected after the base class has connected its own handler to the new model. Slots run in
    // the order of connection, so land() finds a view that has already dealt with the removal.
    if (model) connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { m_landing.land(this); });
}

void ActionListView::setGround(const QColor& ground) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ground);
    palette.setColor(QPalette::Window, ground);
    setPalette(palette);
    // The viewport is a widget of its own that covers the rows' area, so it gets the palette
    // directly and is told to fill itself with it.
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

QString ActionListView::actionAt(const QPoint& pos, QModelIndex* index) const {
    // Gives the name of the action whose button lies at the position, with its row in `index`. The
    // mouse handlers take an empty name as no button.
    return actionButtonAt<Action>(this, actionsOf, pos, index, [](const Action& a) { return a.name; });
}

void ActionListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Only the keypad modifier is let through, so a key works the same on the keypad, while with
    // Shift or Ctrl it keeps its meaning for the list. The first action with the key wins, and the
    // handler returns straight after running it, since the callback may change the rows.
    if (current.isValid() && actionsOf && runAction && !(event->modifiers() & ~Qt::KeypadModifier)) {
        for (const Action& a : actionsOf(current)) {
            if (a.key && a.key == event->key()) {
                runAction(current, a.name);
                event->accept();
                return;
            }
        }
    }
    QListView::keyPressEvent(event);
    // Has to follow the base handler, which is what moves the current row.
    keepCurrentInView(this, event->key());
}

void ActionListView::mousePressEvent(QMouseEvent* event) {
    QModelIndex at;
    // Noted before the base class handles the press and may change the current row. A press with
    // another button stores an empty name, which also drops an earlier press.
    m_pressedAction = event->button() == Qt::LeftButton ? actionAt(event->position().toPoint(), &at) : QString();
    m_pressed = at;
    QListView::mousePressEvent(event);
}

void ActionListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    QModelIndex at;
    const QString released = event->button() == Qt::LeftButton ? actionAt(event->position().toPoint(), &at) : QString();
    // The remembered press is cleared before any action runs, so one press can run one action at
    // most, even if the callback leads to further mouse events. Pressing a button on row 2 and
    // releasing on the same button of row 3 does nothing: the names match but the rows differ.
    const QString pressed = std::exchange(m_pressedAction, QString());
    // A press and a release on the same button run it, as a button does.
    if (!released.isEmpty() && released == pressed && at == m_pressed && runAction) runAction(at, released);
}

void ActionListView::focusInEvent(QFocusEvent* event) {
    // Entered by Tab on a record out of view (the wheel moved the list since): the first record in
    // view takes the keyboard, so every stop is in view.
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Focus that comes by a click or from code leaves the current row alone.
    if (tabbed && model() && model()->rowCount(rootIndex()) > 0) {
        const QModelIndex current = currentIndex();
        const QRect shown = viewport()->rect();
        // Shown whole, from top to bottom.
        auto whole = [this, shown](const QModelIndex& index) {
            const QRect at = visualRect(index);
            return at.top() >= shown.top() && at.bottom() <= shown.bottom();
        };
        if (!current.isValid() || !whole(current)) {
            // Looks one pixel inside the top left corner, which may hit a row that is cut off.
            // With rows 40 high scrolled by 30, row 0 spans -30 to 9 and is not whole; row 1 spans
            // 10 to 49 and is taken if the viewport is at least 50 high. In a lower one, the cut
            // row is kept.
            QModelIndex first = indexAt(QPoint(shown.left() + 1, shown.top() + 1));
            if (!first.isValid()) first = model()->index(0, 0, rootIndex());
            if (!whole(first)) {
                const QModelIndex next = model()->index(first.row() + 1, 0, rootIndex());
                if (next.isValid() && whole(next)) first = next;
            }
            // Comes before the base handler, so that one already finds a valid current row. The
            // selection moves along with it.
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        }
    }
    QListView::focusInEvent(event);
    // The window tells of the list taking the keyboard; then the record it is on is told, so a
    // screen reader reads that record, not the list alone.
    QMetaObject::invokeMethod(this, [self = QPointer<ActionListView>(this)] {
        // This runs later from the event loop, when the view may be destroyed, the keyboard
        // elsewhere or the list empty, so everything is tested again.
        if (!self || !self->hasFocus() || !QAccessible::isActive() || !self->currentIndex().isValid()) return;
        QAccessibleEvent told(self.data(), QAccessible::Focus);
        // The child number is the row, the same numbering that child() of the accessible list
        // uses.
        told.setChild(self->currentIndex().row());
        QAccessible::updateAccessibility(&told);
    }, Qt::QueuedConnection);
}

void ActionListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Called first, while the rows still exist and before the base class moves the current index
    // off them. The matching land() runs from the connection made in setModel().
    m_landing.aboutToRemove(this, parent, start, end);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

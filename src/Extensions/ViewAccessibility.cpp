#include "Extensions/ViewAccessibility.h"

#include "Extensions/Typography.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QWindow>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {
const char* const kRole = "accessibleRole";
const char* const kSelected = "accessibleSelected";
const char* const kChecked = "accessibleChecked";
const char* const kExpanded = "accessibleExpanded";
const char* const kProgress = "accessibleProgress";
const char* const kTitleLabel = "accessibleTitleLabel";
const char* const kContextLabel = "accessibleContextLabel";
const char* const kNamedByTopText = "accessibleNamedByTopText";
const char* const kChooser = "accessibleChooser";
const char* const kChooserList = "accessibleChooserList";
const char* const kWindow = "accessibleWindow";
const char* const kDecorative = "accessibleDecorative";
const char* const kHoldsDecoration = "accessibleHoldsDecoration";
const char* const kNotice = "accessibleNotice";
const char* const kPassThrough = "accessiblePassThrough";
const char* const kUnavailable = "accessibleUnavailable";

bool passesThrough(const QWidget* w) { return w && w->property(kPassThrough).isValid(); }

// An alert line with nothing to say (an error line kept shown, blank): nothing for a screen reader.
bool isEmptyAlert(const QWidget* w) {
    if (w->property(kRole).toInt() != QAccessible::AlertMessage) return false;
    const auto* label = qobject_cast<const QLabel*>(w);
    return label ? label->text().trimmed().isEmpty() : w->accessibleName().trimmed().isEmpty();
}

// The children an assistive technology is shown: the widget's own, as Qt lists them, without the
// pictures and frames that only decorate.
QList<QWidget*> shownChildren(const QWidget* parent) {
    QList<QWidget*> shown;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w->inherits("QFocusFrame") || w->inherits("QMenu") || w->property(kDecorative).toBool() ||
            isEmptyAlert(w))
            continue;
        if (w->objectName() == QLatin1String("qt_rubberband") || w->objectName() == QLatin1String("qt_qmainwindow_extended_splitter")) continue;
        // A place that only holds what it places lends its children to its holder.
        if (passesThrough(w)) shown << shownChildren(w);
        else shown << w;
    }
    return shown;
}

QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// A button showing only a sign ("…", "▸") has no text worth reading.
bool hasWords(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Whether `label` is part of a notice laid over the sheet (the offline banner), up to the sheet.
bool inNotice(const QWidget* label, const QWidget* sheet) {
    for (const QWidget* w = label; w && w != sheet; w = w->parentWidget()) {
        if (w->property(kNotice).toBool()) return true;
    }
    return false;
}

// The topmost text shown on the sheet (the leftmost of those on one line): the title every sheet
// shows first. Texts hidden now do not count, so the name follows the sheet's face as it changes;
// nor do a notice's laid over it, wherever it is placed.
QLabel* topmostLabel(QWidget* sheet) {
    QLabel* top = nullptr;
    QPoint topAt;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text().trimmed().isEmpty() || !label->isVisibleTo(sheet) || inNotice(label, sheet)) continue;
        const QPoint at = label->mapTo(sheet, QPoint(0, 0));
        if (!top || at.y() < topAt.y() || (at.y() == topAt.y() && at.x() < topAt.x())) {
            top = label;
            topAt = at;
        }
    }
    return top;
}

// A no-break space keeps two words on one line (the French question mark with its words): it is
// part of the text as read, not a gap to close.
bool isNoBreakSpace(QChar c) { return c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007); }

}  // namespace

QString ViewAccessibility::readAsOneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    bool gap = false;
    for (QChar c : text) {
        if (c.isSpace() && !isNoBreakSpace(c)) {
            gap = !line.isEmpty();
            continue;
        }
        if (gap) line += QLatin1Char(' ');
        gap = false;
        line += c;
    }
    return line;
}

namespace {
using ViewAccessibility::readAsOneLine;

// Whether `label` shows its text as rich text.
bool showsRichText(const QLabel* label) {
    return label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// Shown in a label as rich text ("<u>Learn more</u>"), read as plain text, its no-break spaces
// kept (a document's plain text turns them into plain spaces: "50 %" would break before "%").
QString plainText(const QLabel* label) {
    const QString text = label->text();
    if (!showsRichText(label)) return readAsOneLine(text);
    QTextDocument doc;
    doc.setHtml(text);
    QString raw = doc.toRawText();
    for (QChar& c : raw) {
        // The marks where a frame begins and ends part words as the lines between paragraphs do.
        if (c == QChar(0xFDD0) || c == QChar(0xFDD1)) c = QChar::LineSeparator;
    }
    return readAsOneLine(raw);
}

// The interface of a widget given a role, a state or a title here; otherwise what Qt gives a
// plain widget, with a button's press still pressing it.
class ViewAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ViewAccessible(QWidget* view, QAccessible::Role role = QAccessible::Client) : QAccessibleWidget(view, role) {}

    QAccessible::Role role() const override {
        const QVariant role = widget()->property(kRole);
        if (role.isValid()) return static_cast<QAccessible::Role>(role.toInt());
        if (widget()->property(kTitleLabel).isValid() || widget()->property(kNamedByTopText).isValid()) return QAccessible::Dialog;
        if (qobject_cast<QCheckBox*>(widget())) return QAccessible::CheckBox;
        if (qobject_cast<QRadioButton*>(widget())) return QAccessible::RadioButton;
        if (qobject_cast<QAbstractButton*>(widget())) return QAccessible::PushButton;
        return QAccessibleWidget::role();
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const QVariant v = widget()->property(kSelected); v.isValid()) {
            s.selectable = true;
            s.selected = v.toBool();
        }
        if (const QVariant v = widget()->property(kChecked); v.isValid()) {
            s.checkable = true;
            s.checked = v.toBool();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget());
                   button && button->isCheckable() && !widget()->property(kExpanded).isValid()) {
            // A row that opens stays down while open: it reads as expanded, not also as checked.
            s.checkable = true;
            s.checked = button->isChecked();
        }
        if (const QVariant v = widget()->property(kExpanded); v.isValid()) {
            s.expandable = true;
            s.expanded = v.toBool();
            s.collapsed = !v.toBool();
        }
        if (onlyShows()) s.focusable = false;
        // A spinner says that something is under way.
        if (role() == QAccessible::Animation) s.busy = true;
        // Waiting or refusing under the keyboard: still where the keyboard is, not to be pressed.
        if (widget()->property(kUnavailable).toBool()) s.disabled = true;
        // A part that hands the focus on to another (a scroll area's viewport to its area) is not
        // where the keyboard is: only the control that holds the focus reads as focused.
        if (s.focused && widget()->focusProxy() && QApplication::focusWidget() != widget()) s.focused = false;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString own = ownName();
            const auto context = widget()->property(kContextLabel).value<QPointer<QLabel>>();
            // A label showing a picture of words (a product's name) is read by its name.
            // A text read otherwise than it shows (a serial number with its product) is read so here too.
            const QString about = !context                            ? QString()
                                  : !context->accessibleName().isEmpty() ? context->accessibleName()
                                                                         : context->text();
            if (!about.isEmpty()) return own.isEmpty() ? about : captioned(own, about);
            return own;
        }
        if (t == QAccessible::Description) {
            // A description that says again what the name says (a tip of a button's own caption)
            // is not read a second time.
            const QString description = QAccessibleWidget::text(t);
            const QString name = text(QAccessible::Name);
            if (!description.trimmed().isEmpty() && name.contains(description.trimmed(), Qt::CaseInsensitive)) return {};
            return description;
        }
        if (t == QAccessible::Value && widget()->property(kProgress).isValid()) {
            return withSign(QString::number(widget()->property(kProgress).toInt()), QLatin1Char('%'));
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && widget()->property(kProgress).isValid()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // A control that only shows a state offers nothing to press.
    bool onlyShows() const {
        const QAccessible::Role r = role();
        return r == QAccessible::StaticText || r == QAccessible::ProgressBar || r == QAccessible::AlertMessage;
    }
    QStringList actionNames() const override {
        if (onlyShows()) return {};
        QStringList names = QAccessibleWidget::actionNames();
        const bool pressable = widget()->isEnabled() && !widget()->property(kUnavailable).toBool();
        if (pressable && (qobject_cast<QAbstractButton*>(widget()) || pickedByClick())) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !actionNames().contains(name)) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            button->click();
            return;
        }
        // A row or a tab drawn by a plain view is picked as the mouse picks it.
        const QPointF centre = QRectF(widget()->rect()).center();
        const QPointF global = widget()->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &release);
    }
    bool pickedByClick() const {
        const QAccessible::Role r = role();
        return r == QAccessible::ListItem || r == QAccessible::PageTab || r == QAccessible::PushButton || r == QAccessible::Link;
    }

    QString ownName() const {
        if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        if (const auto title = widget()->property(kTitleLabel).value<QPointer<QLabel>>(); title && !title->text().trimmed().isEmpty()) {
            return plainText(title);
        }
        // A sheet whose title is empty now is named as one given none.
        if (widget()->property(kNamedByTopText).isValid() || widget()->property(kTitleLabel).isValid()) {
            if (QLabel* top = topmostLabel(widget())) return plainText(top);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && hasWords(button->text())) {
            return withoutMnemonic(button->text());
        }
        // A text given a role of its own (an alert, a notice) is named by what it shows.
        if (auto* label = qobject_cast<QLabel*>(widget()); label && !label->text().trimmed().isEmpty()) return plainText(label);
        const QString given = QAccessibleWidget::text(QAccessible::Name);
        // A progress bar given no name of its own is the progress of the sheet it shows on: it is
        // read by the sheet's name ("Software Update").
        if (given.isEmpty() && role() == QAccessible::ProgressBar) return enclosingSheetName();
        return given;
    }
    QString enclosingSheetName() const {
        for (QWidget* up = widget()->parentWidget(); up; up = up->parentWidget()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(up);
            if (!iface || (!up->isWindow() && iface->role() != QAccessible::Dialog)) continue;
            const QString name = iface->text(QAccessible::Name);
            if (!name.trimmed().isEmpty() || up->isWindow()) return name;
        }
        return {};
    }

    // Placed in a place that reads as nothing, it belongs to that place's holder.
    QAccessibleInterface* parent() const override {
        QWidget* up = widget()->parentWidget();
        if (!passesThrough(up)) return QAccessibleWidget::parent();
        while (passesThrough(up)) up = up->parentWidget();
        return up ? QAccessible::queryAccessibleInterface(up) : QAccessibleWidget::parent();
    }

    // A widget holding decorations lists its other children only.
    int childCount() const override {
        if (!widget()->property(kHoldsDecoration).isValid()) return QAccessibleWidget::childCount();
        return int(shownChildren(widget()).size());
    }
    QAccessibleInterface* child(int index) const override {
        if (!widget()->property(kHoldsDecoration).isValid()) return QAccessibleWidget::child(index);
        const QList<QWidget*> shown = shownChildren(widget());
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!widget()->property(kHoldsDecoration).isValid()) return QAccessibleWidget::indexOfChild(child);
        auto* w = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
        return w ? int(shownChildren(widget()).indexOf(w)) : -1;
    }

    QVariant currentValue() const override { return widget()->property(kProgress); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// A drop-down named by its caption (its accessible name, else the label it is the buddy of), its
// value the entry chosen: left to itself, a drop-down here is named by its value, and the listener
// hears "Female" without knowing what was chosen. Its list and its actions are those of any drop-down.
class ChooserAccessible : public QAccessibleWidget {
public:
    explicit ChooserAccessible(QComboBox* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}
    QComboBox* menu() const { return static_cast<QComboBox*>(widget()); }

    int childCount() const override { return menu()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(menu()->view());
        if (index == 1 && menu()->isEditable()) return QAccessible::queryAccessibleInterface(menu()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == menu()->view()) return 0;
        if (menu()->isEditable() && child->object() == menu()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return menu()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return menu()->isEditable() ? menu()->lineEdit()->text() : menu()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if (name != showMenuAction() && name != pressAction()) return;
        if (menu()->view()->isVisible()) menu()->hidePopup();
        else menu()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The application as assistive technologies see it: its windows, and the popups shown as windows of
// their own (a confirmation beside the control that asked), which a screen reader would otherwise
// never find.
// A single-line field of the application's own text input, read as Qt reads a line edit (its text,
// caret and selection, editable) except that its placeholder is read as its description only
// where its name does not say it already: a field named by its placeholder is not read twice.
class FieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    explicit FieldAccessible(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return field()->displayText();
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Description) {
            if (text.isEmpty()) text = field()->placeholderText();
            if (!text.trimmed().isEmpty() && this->text(QAccessible::Name).contains(text.trimmed(), Qt::CaseInsensitive)) return {};
        }
        return text;
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) field()->setText(text);
        else QAccessibleWidget::setText(t, text);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (field()->isReadOnly()) s.readOnly = true;
        else s.editable = true;
        s.selectableText = true;
        if (field()->echoMode() != QLineEdit::Normal) s.passwordEdit = true;
        if (field()->hasSelectedText()) s.selected = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !field()->hasSelectedText()) return;
        *start = field()->selectionStart();
        *end = *start + int(field()->selectedText().size());
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { field()->deselect(); }
    void setSelection(int, int start, int end) override { field()->setSelection(start, end - start); }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return field()->displayText().mid(start, end - start); }
    int characterCount() const override { return int(field()->displayText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override { return field()->cursorPositionAt(field()->mapFromGlobal(point)); }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
    void deleteText(int start, int end) override { field()->setText(QString(field()->text()).remove(start, end - start)); }
    void insertText(int offset, const QString& text) override { field()->setText(QString(field()->text()).insert(offset, text)); }
    void replaceText(int start, int end, const QString& text) override {
        field()->setText(QString(field()->text()).replace(start, end - start, text));
    }
};

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(QAccessibleApplication::childCount() + shownPopups().size()); }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const QList<QWidget*> popups = shownPopups();
        return index - windows < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - windows)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || !child) return index;
        const qsizetype popup = shownPopups().indexOf(qobject_cast<QWidget*>(child->object()));
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + int(popup);
    }
    QAccessibleInterface* focusChild() const override {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup && popup->property(kWindow).isValid()) return QAccessible::queryAccessibleInterface(popup);
        return QAccessibleApplication::focusChild();
    }

private:
    static QList<QWidget*> shownPopups() {
        QList<QWidget*> popups;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowType() == Qt::Popup && w->property(kWindow).isValid()) popups << w;
        }
        return popups;
    }
};

QAccessibleInterface* viewAccessible(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance()) return new ApplicationAccessible;
    if (!object || !object->isWidgetType()) return nullptr;
    // Any scroll area's viewport (a text view's, a list's): it reads as focused only when it holds
    // the focus itself.
    if (object->objectName() == QLatin1String("qt_scrollarea_viewport")) return new ViewAccessible(static_cast<QWidget*>(object));
    // A line edit given the role of an editable text is one of the application's own fields.
    if (object->property(kRole).toInt() == QAccessible::EditableText) {
        if (auto* field = qobject_cast<QLineEdit*>(object)) return new FieldAccessible(field);
    }
    if (object->property(kChooser).isValid()) {
        if (auto* menu = qobject_cast<QComboBox*>(object)) return new ChooserAccessible(menu);
    }
    for (const char* key : {kRole, kSelected, kChecked, kExpanded, kProgress, kTitleLabel, kContextLabel, kNamedByTopText, kWindow,
                            kHoldsDecoration, kPassThrough, kUnavailable}) {
        if (object->property(key).isValid()) return new ViewAccessible(static_cast<QWidget*>(object));
    }
    if (passesThrough(static_cast<QWidget*>(object)->parentWidget())) return new ViewAccessible(static_cast<QWidget*>(object));
    // A text shown as rich text, with no links to follow: read by its words as shown, no-break
    // spaces kept.
    if (auto* label = qobject_cast<QLabel*>(object);
        label && showsRichText(label) && !(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
        return new ViewAccessible(label, QAccessible::StaticText);
    return nullptr;
}

// Where what assistive technologies are told goes once it is settled: the platform's screen
// reader bridge, or a listener put in its place.
QAccessible::UpdateHandler g_listener = nullptr;

void tellOnward(QAccessibleEvent* event) {
    if (g_listener) {
        g_listener(event);
        return;
    }
    // Qt hands an event to the platform when no handler takes it.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// The keyboard is told where it rests, once: a move that code makes on the way (the control that
// had it going away, a sheet handing it to its first field and then to the one it opens on, a
// closed list's entry made current) is not read aloud before the place it ends on. Focus events are
// held until the events of the moment have run and the one that names where the keyboard is then,
// on a control shown, is told.
class FocusSettler {
public:
    static void hold(QAccessibleEvent* event) {
        pending().append({QPointer<QObject>(event->object()), event->child()});
        if (queued()) return;
        queued() = true;
        QMetaObject::invokeMethod(qApp, &FocusSettler::settle, Qt::QueuedConnection);
    }

private:
    struct Held {
        QPointer<QObject> object;
        int child;
    };
    static QList<Held>& pending() {
        static QList<Held> held;
        return held;
    }
    static bool& queued() {
        static bool q = false;
        return q;
    }
    // Where the keyboard is now: a control shown with the focus, an entry of a shown list with the
    // focus, an entry of a shown menu (a popup that keeps the keys without taking the focus).
    static bool holdsKeyboard(QObject* object, int child) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isVisible() || !widget->window()->isActiveWindow()) return false;
        if (QApplication::focusWidget() == widget) return child < 0 || !qobject_cast<QAbstractItemView*>(widget) || currentEntryOf(widget).isValid();
        return widget == QApplication::activePopupWidget();
    }
    static QModelIndex currentEntryOf(QWidget* list) { return static_cast<QAbstractItemView*>(list)->currentIndex(); }
    static void settle() {
        queued() = false;
        const QList<Held> held = std::exchange(pending(), {});
        for (auto at = held.crbegin(); at != held.crend(); ++at) {
            if (!at->object || !holdsKeyboard(at->object, at->child)) continue;
            QAccessibleEvent event(at->object.data(), QAccessible::Focus);
            event.setChild(at->child);
            tellOnward(&event);
            return;
        }
    }
};

void settleThenTell(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && event->object() && event->object()->isWidgetType()) {
        FocusSettler::hold(event);
        return;
    }
    tellOnward(event);
}

void installSettler() {
    static const bool installed = [] {
        QAccessible::installUpdateHandler(settleThenTell);
        return true;
    }();
    (void)installed;
}

// Sets the property; the factory is in place before the first widget is marked. An interface Qt
// made for the widget before (any change of its text or name makes one) gives way to this one.
void mark(QWidget* view, const char* key, const QVariant& value) {
    static const bool installed = [] {
        installSettler();
        QAccessible::installFactory(viewAccessible);
        // The application's interface made before (a screen reader asks for it first) gives way to
        // the one that lists the popups shown as windows.
        QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
        if (app && !dynamic_cast<ApplicationAccessible*>(app)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(app));
        return true;
    }();
    (void)installed;
    view->setProperty(key, value);
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
    if (made && !dynamic_cast<ViewAccessible*>(made) && !dynamic_cast<ChooserAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

// The flags of a state that a screen reader hears change, as they differ between `a` and `b`:
// those a control is marked with here and those Qt reads from the widget (unavailable, checked).
QAccessible::State changedFlags(const QAccessible::State& a, const QAccessible::State& b) {
    QAccessible::State c;
    c.disabled = a.disabled != b.disabled;
    c.selected = a.selected != b.selected;
    c.selectable = a.selectable != b.selectable;
    c.checked = a.checked != b.checked;
    c.checkable = a.checkable != b.checkable;
    c.expanded = a.expanded != b.expanded;
    c.collapsed = a.collapsed != b.collapsed;
    c.expandable = a.expandable != b.expandable;
    return c;
}

bool anyFlag(const QAccessible::State& c) {
    return c.disabled || c.selected || c.selectable || c.checked || c.checkable || c.expanded || c.collapsed || c.expandable;
}

QAccessible::State stateOf(QWidget* view) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    return iface ? iface->state() : QAccessible::State();
}

// Marks the state and tells assistive technologies what it changed of what the control reads as,
// the first mark too: a button waiting for the first time is heard going unavailable. A control
// not shown is read as it is when it shows, with nothing to tell before: a list of a few hundred
// rows being filled sends nothing.
void announceState(QWidget* view, const char* key, bool on) {
    if (!view) return;
    const QVariant old = view->property(key);
    if (old.isValid() && old.toBool() == on) return;
    const bool shown = view->isVisible();
    const QAccessible::State before = shown ? stateOf(view) : QAccessible::State();
    mark(view, key, on);
    if (!shown) return;
    const QAccessible::State changed = changedFlags(before, stateOf(view));
    if (!anyFlag(changed)) return;
    QAccessibleStateChangeEvent event(view, changed);
    QAccessible::updateAccessibility(&event);
}
// A drop-down's list, as it opens, is named by its drop-down and takes the screen reader to the
// entry chosen: the list itself gets the keyboard after its entry was made current, so on its own
// it would be read as a list without a name.
class ChooserListWatch : public QObject {
public:
    ChooserListWatch(QComboBox* menu, QAbstractItemView* list) : QObject(list), m_menu(menu), m_list(list), m_watched(list) {}

protected:
    // Compared by address only: the list may be part way through its destruction (its focus given
    // up as it goes), when it is no list any more.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched == m_watched) {
            if (QAccessibleInterface* chooser = m_menu ? QAccessible::queryAccessibleInterface(m_menu) : nullptr)
                m_list->setAccessibleName(chooser->text(QAccessible::Name));
            // After the window has told of the list taking the keyboard.
            QMetaObject::invokeMethod(this, [this] { tellCurrentEntry(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void tellCurrentEntry() {
        if (!m_list || !m_list->hasFocus() || !QAccessible::isActive()) return;
        const QModelIndex current = m_list->currentIndex();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list);
        if (!current.isValid() || !list) return;
        QAccessibleEvent event(m_list, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QPointer<QComboBox> m_menu;
    QPointer<QAbstractItemView> m_list;
    const QObject* m_watched;
};

// Tells assistive technologies when the text a sheet is named by changes: another text is shown
// on top (a finished update's "Update completed" in place of its progress) or the top one hides.
class SheetNameWatch : public QObject {
public:
    explicit SheetNameWatch(QWidget* sheet) : QObject(sheet), m_sheet(sheet) {
        for (QLabel* label : sheet->findChildren<QLabel*>()) label->installEventFilter(this);
        m_name = name();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Move:
            announce();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QString name() const {
        QAccessibleInterface* iface = m_sheet ? QAccessible::queryAccessibleInterface(m_sheet) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    void announce() {
        const QString now = name();
        if (now == m_name) return;
        m_name = now;
        QAccessibleEvent event(m_sheet, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    QPointer<QWidget> m_sheet;
    QString m_name;
};
// Keeps a decoration out of its holder's children wherever it is placed (a layout may give it
// its holder later).
class DecorationWatch : public QObject {
public:
    using QObject::QObject;
    static void leaveOut(QWidget* view) {
        QWidget* holder = view->parentWidget();
        // Qt's own interfaces of texts, fields and lists know their children best.
        if (!holder || qobject_cast<QLabel*>(holder) || qobject_cast<QLineEdit*>(holder) ||
            qobject_cast<QAbstractScrollArea*>(holder) || qobject_cast<QComboBox*>(holder))
            return;
        if (!holder->property(kHoldsDecoration).isValid()) mark(holder, kHoldsDecoration, true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType()) leaveOut(static_cast<QWidget*>(watched));
        return false;
    }
};
}  // namespace

namespace ViewAccessibility {

void setRole(QWidget* view, QAccessible::Role role) {
    if (!view) return;
    const QVariant old = view->property(kRole);
    if (old.isValid() && old.toInt() == static_cast<int>(role)) return;
    QAccessibleInterface* before = view->isVisible() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    if (!before || before->role() == role) {
        mark(view, kRole, static_cast<int>(role));
        return;
    }
    // A shown control that plays another part now ("Update now" turning from a state read into a
    // button) is another object for assistive technologies: the one they know goes, and the one
    // now read, role and all, comes in its place.
    QAccessibleEvent gone(view, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
    mark(view, kRole, static_cast<int>(role));
    QAccessibleEvent made(view, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&made);
}

void announceAlert(QWidget* alert, bool shownBefore) {
    if (!alert || !alert->isVisible()) return;
    if (shownBefore) {
        QAccessibleEvent shown(alert, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent event(alert, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void showAlert(QWidget* alert) {
    if (!alert) return;
    const bool shownBefore = alert->isVisible();
    alert->show();
    announceAlert(alert, shownBefore);
}

void showAlertText(QLabel* alert, const std::optional<QString>& text, bool again) {
    if (!alert) return;
    if (alert->property(kRole).toInt() != QAccessible::AlertMessage) setRole(alert, QAccessible::AlertMessage);
    // Its holder lists it only while it has something to say.
    DecorationWatch::leaveOut(alert);
    const bool readsSo = alert->isVisible() && text && alert->text() == *text;
    alert->setText(text.value_or(QString()));
    alert->setAccessibleName(text.value_or(QString()));
    if (!text || text->isEmpty()) {
        alert->setVisible(text.has_value());
        return;
    }
    if (readsSo && !again) return;
    showAlert(alert);
}

void setUnavailable(QWidget* view, bool unavailable) {
    announceState(view, kUnavailable, unavailable);
}

void setSelected(QWidget* view, bool selected) {
    announceState(view, kSelected, selected);
}

void setChecked(QWidget* view, bool checked) {
    announceState(view, kChecked, checked);
}

void setExpanded(QWidget* view, bool expanded) {
    announceState(view, kExpanded, expanded);
}

void setProgress(QWidget* view, int percent) {
    if (!view) return;
    percent = std::clamp(percent, 0, 100);
    const QVariant old = view->property(kProgress);
    mark(view, kProgress, percent);
    if (old.isValid() && old.toInt() == percent) return;
    QAccessibleValueChangeEvent event(view, percent);
    QAccessible::updateAccessibility(&event);
}

void exposeCurrentEntry(QComboBox* menu) {
    if (!menu) return;
    mark(menu, kChooser, true);
    // Selected only: the closed list's current entry is left alone, so the list, hidden, tells
    // nobody it has the keyboard; it is made current as the list opens.
    auto select = [menu](int index) {
        QItemSelectionModel* selection = menu->view() ? menu->view()->selectionModel() : nullptr;
        if (!selection) return;
        const QModelIndex entry = menu->model()->index(index, menu->modelColumn(), menu->rootModelIndex());
        if (entry.isValid()) selection->select(entry, QItemSelectionModel::ClearAndSelect);
        else selection->clearSelection();
    };
    QObject::connect(menu, &QComboBox::currentIndexChanged, menu, select);
    select(menu->currentIndex());
    if (QAbstractItemView* list = menu->view(); list && !list->property(kChooserList).isValid()) {
        list->setProperty(kChooserList, true);
        list->installEventFilter(new ChooserListWatch(menu, list));
    }
}

void setTitleLabel(QWidget* sheet, QLabel* title) {
    if (sheet && title) mark(sheet, kTitleLabel, QVariant::fromValue(QPointer<QLabel>(title)));
}

void nameAsSheet(QWidget* sheet) {
    if (!sheet || sheet->property(kTitleLabel).isValid() || !sheet->accessibleName().isEmpty()) return;
    if (sheet->layout()) sheet->layout()->activate();
    const bool first = !sheet->property(kNamedByTopText).isValid();
    mark(sheet, kNamedByTopText, true);
    if (first) new SheetNameWatch(sheet);
}

void setContextLabel(QWidget* control, QLabel* context) {
    if (control && context) mark(control, kContextLabel, QVariant::fromValue(QPointer<QLabel>(context)));
}

void setCaption(QLabel* caption, QWidget* control) {
    if (!caption || !control) return;
    caption->setBuddy(control);
    setDecorative(caption);
}

void setDecorative(QWidget* view) {
    if (!view || view->property(kDecorative).isValid()) return;
    setLeftOut(view, true);
}

void setLeftOut(QWidget* view, bool out) {
    if (!view) return;
    const QVariant before = view->property(kDecorative);
    view->setProperty(kDecorative, out);
    if (!before.isValid()) view->installEventFilter(new DecorationWatch(view));
    DecorationWatch::leaveOut(view);
    if (before.isValid() && before.toBool() != out && view->parentWidget()) {
        QAccessibleEvent event(view->parentWidget(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

bool isDecorative(const QWidget* view) { return view && view->property(kDecorative).toBool(); }

void setNotice(QWidget* notice) {
    if (notice) notice->setProperty(kNotice, true);
}

void setPassThrough(QWidget* place) {
    if (!place || passesThrough(place)) return;
    mark(place, kPassThrough, true);
    place->installEventFilter(new DecorationWatch(place));
    DecorationWatch::leaveOut(place);
}

void setListener(QAccessible::UpdateHandler listener) {
    installSettler();
    g_listener = listener;
}

void setPopupWindow(QWidget* popup, QLabel* title) {
    if (!popup) return;
    mark(popup, kWindow, true);
    setTitleLabel(popup, title);
}

}  // namespace ViewAccessibility

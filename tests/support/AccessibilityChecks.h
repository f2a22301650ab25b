#pragma once
// What an assistive technology finds in the shown windows: the interactive elements of their
// accessibility trees (QAccessible) that it could not name, names made of signs or counts or
// carrying invisible characters or a count-down, unnamed progress bars, drop-downs named by their value, controls that hide their state, sheets without a name; and what a keyboard
// user meets: Tab stops that show nothing (scroll areas) and a Tab order that jumps against the
// layout.
#include "AppStyle/KeyboardFocusRing.h"
#include "Extensions/Typography.h"
#include "Extensions/ViewAccessibility.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <dlfcn.h>
#include <functional>

namespace AccessibilityChecks {

inline bool isInteractive(QAccessibleInterface* iface) {
    switch (iface->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default: break;
    }
    // Whatever its role, a widget the Tab key stops at is a control.
    auto* widget = qobject_cast<QWidget*>(iface->object());
    return widget && (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractScrollArea*>(widget);
}

// The name a screen reader speaks.
inline QString nameOf(QAccessibleInterface* iface) { return iface->text(QAccessible::Name).trimmed(); }

// A drop-down named by what it shows ("English", "Female") rather than by its caption: the listener
// hears the value without knowing what it is the value of.
inline bool namedByItsValue(QAccessibleInterface* iface) {
    auto* menu = qobject_cast<QComboBox*>(iface->object());
    return menu && !menu->currentText().trimmed().isEmpty() && nameOf(iface) == menu->currentText().trimmed();
}

// A name that is only a count-down of seconds ("57s"): it says nothing of what the control does.
inline bool isCount(const QString& name) {
    static const QRegularExpression count(QStringLiteral("^\\d+\\s*s$"));
    return count.match(name).hasMatch();
}

// A name that carries a count-down after its words ("Install Now(2s)"): it changes every second
// and is read anew each time; the seconds belong in the description.
inline bool carriesCount(const QString& name) {
    static const QRegularExpression count(QStringLiteral("\\(\\s*\\d+\\s*s\\s*\\)\\s*$"));
    return count.match(name).hasMatch();
}

inline QString describe(QAccessibleInterface* iface) {
    QObject* object = iface->object();
    return QStringLiteral("%1 '%2' (role %3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             object ? object->objectName() : QString())
        .arg(int(iface->role()));
}

// A name of signs only ("▸", "…", "×") tells a listener nothing.
inline bool isGlyph(const QString& name) {
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Invisible characters (zero-width break hints and other format characters) that a name read
// aloud or shown on a braille line must not carry: the name is the text as read.
inline bool hasInvisibleCharacters(const QString& name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Format; });
}

// A drop-down's list marks the entry shown as chosen selected.
inline bool exposesCurrentEntry(QAccessibleInterface* iface) {
    auto* menu = qobject_cast<QComboBox*>(iface->object());
    if (!menu || menu->currentIndex() < 0) return true;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* list = iface->child(i);
        if (!list || list->role() != QAccessible::List) continue;
        for (int row = 0; row < list->childCount(); ++row) {
            QAccessibleInterface* entry = list->child(row);
            if (entry && entry->state().selected && entry->text(QAccessible::Name) == menu->currentText()) return true;
        }
    }
    return false;
}

// What a control of this role must say of its state: a switch, a check box or one of several
// modes whether it is checked, a tab or a list's row whether it is selected, a progress bar its value.
inline QString missingState(QAccessibleInterface* iface) {
    const QAccessible::State state = iface->state();
    switch (iface->role()) {
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
        return state.checkable ? QString() : QStringLiteral("not checkable");
    case QAccessible::PageTab:
    case QAccessible::ListItem:
        return state.selectable ? QString() : QStringLiteral("not selectable");
    case QAccessible::ProgressBar:
        return iface->valueInterface() ? QString() : QStringLiteral("no value");
    case QAccessible::ComboBox:
        return exposesCurrentEntry(iface) ? QString() : QStringLiteral("its list does not mark the chosen entry");
    default:
        break;
    }
    // A button that stays down reads as a check box, checked or not, or as a row that opens, open or not.
    auto* button = qobject_cast<QAbstractButton*>(iface->object());
    if (button && button->isCheckable() && !state.checkable && !state.expandable) {
        return QStringLiteral("a button that stays down without its state");
    }
    return {};
}

// A window or a popup on the window's dimming mask: a screen reader announces it by its name.
inline bool isSheet(QAccessibleInterface* iface) {
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (!widget) return false;
    if (widget->isWindow()) return true;
    return iface->role() == QAccessible::Dialog;
}

// A description that says again what the name says: a field named "Password" and described
// "Password", a "Delete: R480012345" described "Delete".
inline bool describedByItsName(QAccessibleInterface* iface) {
    const QString description = iface->text(QAccessible::Description).trimmed();
    const QString name = nameOf(iface);
    return !description.isEmpty() && !name.isEmpty() && name.contains(description, Qt::CaseInsensitive);
}

// A text under a control that reads the control's name again (a row holding the label it is named
// by, a tab its caption): a flat review reads it twice.
inline QAccessibleInterface* childReadingItsName(QAccessibleInterface* iface, const QString& name, int depth = 0) {
    if (!iface || depth > 20) return nullptr;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || !child->isValid() || child->state().invisible) continue;
        if (child->role() == QAccessible::StaticText && nameOf(child).compare(name, Qt::CaseInsensitive) == 0) return child;
        if (QAccessibleInterface* deeper = childReadingItsName(child, name, depth + 1)) return deeper;
    }
    return nullptr;
}

// Calls `found` with each element below `iface` a screen reader user would miss and the rule it breaks.
inline void visitProblems(QAccessibleInterface* iface, const std::function<void(QAccessibleInterface*, const QString&)>& found, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 80) return;
    if (iface->state().invisible) return;
    const QString name = nameOf(iface);
    if (isInteractive(iface) || isSheet(iface)) {
        if (name.isEmpty()) found(iface, QStringLiteral("no name"));
        else if (isGlyph(name)) found(iface, QStringLiteral("a sign for a name (\"%1\")").arg(name));
        else if (isCount(name)) found(iface, QStringLiteral("a count for a name (\"%1\")").arg(name));
        else if (carriesCount(name)) found(iface, QStringLiteral("a count-down in the name (\"%1\")").arg(name));
    }
    // A progress bar is read by what is in progress.
    if (iface->role() == QAccessible::ProgressBar && name.isEmpty()) found(iface, QStringLiteral("a progress bar without a name"));
    if (namedByItsValue(iface)) found(iface, QStringLiteral("a chooser named by its value (\"%1\")").arg(name));
    if (describedByItsName(iface)) {
        found(iface, QStringLiteral("read twice: described by its name (\"%1\")").arg(iface->text(QAccessible::Description).trimmed()));
    }
    if ((isInteractive(iface) || iface->role() == QAccessible::AlertMessage) && !name.isEmpty() && iface->role() != QAccessible::ComboBox) {
        if (QAccessibleInterface* again = childReadingItsName(iface, name)) {
            found(iface, QStringLiteral("read twice: holds a text of its own name (%1)").arg(describe(again)));
        }
    }
    if (hasInvisibleCharacters(iface->text(QAccessible::Name))) found(iface, QStringLiteral("invisible characters in the name"));
    if (const QString missing = missingState(iface); !missing.isEmpty()) found(iface, missing);
    if (iface->role() == QAccessible::ComboBox) return;
    for (int i = 0; i < iface->childCount(); ++i) visitProblems(iface->child(i), found, depth + 1);
}

inline void collectProblems(QAccessibleInterface* iface, QStringList& found, int depth = 0) {
    visitProblems(iface, [&found](QAccessibleInterface* at, const QString& rule) { found << rule + QStringLiteral(": ") + describe(at); }, depth);
}

// What reads as where the keyboard is without being it: a part that hands the focus on to the
// control holding it (a scroll area's inner area, a text view's) and has no name of its own. A
// screen reader would land on it and read nothing.
inline void collectFocusedElsewhere(QAccessibleInterface* iface, QStringList& found, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 80 || iface->state().invisible) return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget && iface->state().focused && widget != QApplication::focusWidget() && nameOf(iface).isEmpty()) found << describe(iface);
    if (iface->role() == QAccessible::ComboBox) return;
    for (int i = 0; i < iface->childCount(); ++i) collectFocusedElsewhere(iface->child(i), found, depth + 1);
}

inline QStringList focusedElsewhere() {
    QStringList found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) collectFocusedElsewhere(QAccessible::queryAccessibleInterface(window), found);
    }
    return found;
}

// Popups that hold controls and that a screen reader cannot find: shown as windows of their own
// but not among the application's windows (a drop-down's list is found through its drop-down).
inline QStringList unlistedPopups() {
    QStringList found;
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() != Qt::Popup || window->inherits("QComboBoxPrivateContainer")) continue;
        const bool controls = std::any_of(window->findChildren<QWidget*>().begin(), window->findChildren<QWidget*>().end(),
                                          [](QWidget* w) { return w->isVisible() && (w->focusPolicy() & Qt::TabFocus); });
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
        if (controls && app && iface && app->indexOfChild(iface) < 0) found << describe(iface);
    }
    return found;
}

// The popups shown on a dimming mask in the visible windows that no screen reader could name: none
// of the widgets on the mask is a named dialog.
inline QStringList unnamedPopups() {
    QStringList found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QWidget* mask : window->findChildren<QWidget*>()) {
            if (!mask->inherits("MaskView") || !mask->isVisible()) continue;
            bool named = false;
            bool anything = false;
            for (QWidget* w : mask->findChildren<QWidget*>()) {
                if (!w->isVisible() || w->isWindow()) continue;
                anything = true;
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
                named = named || (iface && (iface->role() == QAccessible::Dialog || iface->role() == QAccessible::AlertMessage) &&
                                  !nameOf(iface).isEmpty());
            }
            if (anything && !named) found << describe(QAccessible::queryAccessibleInterface(mask));
        }
    }
    return found;
}

// Everything a screen reader user would miss in the visible windows: the keyboard on an element
// without a name, a control read twice (described by its name, or holding a text of its name), a control or a sheet (its own
// window or a popup on the mask) without a name or named by a sign or a count or carrying a
// count-down, a progress bar without a name, a drop-down named by
// its value, an unnamed part read as where the keyboard is, a popup window with controls missing
// from the application's windows, a name carrying invisible characters, a switch, mode, tab or list
// row that does not say its state, a progress bar without its value.
// Where the keyboard is, when a screen reader could not name it: a filler or a mask holding it.
inline QStringList unnamedFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible()) return {};
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focus);
    if (!iface || !nameOf(iface).isEmpty()) return {};
    return {describe(iface)};
}

inline QStringList problems() {
    QStringList found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        collectProblems(QAccessible::queryAccessibleInterface(window), found);
    }
    for (const QString& popup : unnamedPopups()) found << QStringLiteral("a popup without a named dialog: ") + popup;
    for (const QString& part : focusedElsewhere()) found << QStringLiteral("an unnamed part read as focused: ") + part;
    for (const QString& popup : unlistedPopups()) found << QStringLiteral("a popup window missing from the application: ") + popup;
    for (const QString& focus : unnamedFocus()) found << QStringLiteral("the keyboard on an element without a name: ") + focus;
    return found;
}

// The window's Tab stops, in Tab order.
inline QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> stops;
    int guard = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisibleTo(window)) stops << w;
    }
    return stops;
}

// Tab stops of the window that are a scroll area or a scroll area's viewport: the focus would sit
// on them with nothing to show.
inline QStringList scrollAreaStops(QWidget* window) {
    QStringList found;
    for (QWidget* w : tabStops(window)) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (qobject_cast<QScrollArea*>(w) || (area && area->viewport() == w)) found << describe(QAccessible::queryAccessibleInterface(w));
    }
    return found;
}

// Steps of a Tab walk that go against the reading order of what the user sees: to a control wholly
// above the one left, or to one on the same line to its left.
inline QStringList stepsAgainstLayout(const QList<QWidget*>& walk) {
    QStringList steps;
    for (qsizetype i = 1; i < walk.size(); ++i) {
        const QWidget* from = walk[i - 1];
        const QWidget* to = walk[i];
        // A control laid over the one that holds it reads with it.
        if (from->isAncestorOf(to) || to->isAncestorOf(from)) continue;
        auto against = [](const QWidget* x, const QWidget* y) {
            const QRect a(x->mapToGlobal(QPoint(0, 0)), x->size());
            const QRect b(y->mapToGlobal(QPoint(0, 0)), y->size());
            const bool above = b.bottom() < a.top();
            const bool sameLine = b.top() <= a.bottom() && b.bottom() >= a.top();
            return above || (sameLine && b.right() < a.left());
        };
        // A step up is read in order where the two branches it joins read in order where they
        // part: from the foot of one card to the top of the card beside it.
        const QWidget* partFrom = from;
        const QWidget* partTo = to;
        while (partFrom->parentWidget() && !partFrom->parentWidget()->isAncestorOf(to)) partFrom = partFrom->parentWidget();
        while (partTo->parentWidget() && partTo->parentWidget() != partFrom->parentWidget()) partTo = partTo->parentWidget();
        if (against(from, to) && against(partFrom, partTo)) {
            const QRect a(from->mapToGlobal(QPoint(0, 0)), from->size());
            const QRect b(to->mapToGlobal(QPoint(0, 0)), to->size());
            auto where = [](const QWidget* w, QRect r) {
                return QStringLiteral("%1 '%2' \"%3\" at %4,%5")
                    .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->accessibleName())
                    .arg(r.x())
                    .arg(r.y());
            };
            steps << where(from, a) + QStringLiteral(" -> ") + where(to, b);
        }
    }
    return steps;
}

// What a flat review of a shown part reads: the name and the value of every object of its
// accessibility tree on screen, in tree order.
inline void collectReadTexts(QAccessibleInterface* iface, QList<QPair<QAccessibleInterface*, QString>>& read, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible) return;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value}) {
        const QString text = iface->text(t).trimmed();
        if (!text.isEmpty()) read.append({iface, text});
    }
    for (int i = 0; i < iface->childCount(); ++i) collectReadTexts(iface->child(i), read, depth + 1);
}

inline QList<QPair<QAccessibleInterface*, QString>> readTexts(QObject* root) {
    QList<QPair<QAccessibleInterface*, QString>> read;
    collectReadTexts(QAccessible::queryAccessibleInterface(root), read);
    return read;
}

// The objects a flat review of `root` reads `caption` with: named by it, or by it after their own
// words joined as the language joins a caption ("Learn more: Regulatory certification documents").
inline QList<QObject*> readersOf(QObject* root, const QString& caption) {
    QList<QObject*> readers;
    for (const auto& [iface, text] : readTexts(root)) {
        if (text == caption || text.endsWith(captioned(QString(), caption))) readers << iface->object();
    }
    return readers;
}

// Pictures shown under `iface` that a screen reader meets without a name (an image read as ''): a
// picture is named by what it shows or left out of the tree.
inline void collectUnnamedPictures(QAccessibleInterface* iface, QStringList& found, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 80 || iface->state().invisible) return;
    if (iface->role() == QAccessible::Graphic && nameOf(iface).isEmpty()) found << describe(iface);
    if (iface->role() == QAccessible::ComboBox) return;
    for (int i = 0; i < iface->childCount(); ++i) collectUnnamedPictures(iface->child(i), found, depth + 1);
}

inline QStringList unnamedPictures(QObject* root) {
    QStringList found;
    collectUnnamedPictures(QAccessible::queryAccessibleInterface(root), found);
    return found;
}

// The control the keyboard is on shows it: the application's ring is round it, or it is a button
// drawing its own ring for the keys.
inline bool showsFocusRing(QWidget* control) {
    return control && (KeyboardFocusRing::ringedControl() == control || control->property("keyboardFocus").toBool());
}

// ------------------------------------------------------------------ what a screen reader is told

// Qt tells assistive technologies anything only while one listens (a screen reader on the
// desktop's accessibility bus turns the listening on). The test platform has no such bus: this turns
// the listening on and off as that bus would, through the platform's accessibility of Qt's own
// platform layer. False where that layer is not found.
inline bool setListening(bool on) {
    using Integration = void*;
    using AccessibilityOf = void* (*)(const void*);
    using SetActive = void (*)(void*, bool);
    auto* integration = static_cast<Integration*>(dlsym(RTLD_DEFAULT, "_ZN22QGuiApplicationPrivate20platform_integrationE"));
    auto accessibilityOf = reinterpret_cast<AccessibilityOf>(dlsym(RTLD_DEFAULT, "_ZNK20QPlatformIntegration13accessibilityEv"));
    auto setActive = reinterpret_cast<SetActive>(dlsym(RTLD_DEFAULT, "_ZN22QPlatformAccessibility9setActiveEb"));
    if (!integration || !*integration || !accessibilityOf || !setActive) return false;
    void* accessibility = accessibilityOf(*integration);
    if (!accessibility) return false;
    setActive(accessibility, on);
    return QAccessible::isActive() == on;
}

// The state flags a listener hears change and compares: available or not, checked, selected, open;
// a bit each.
inline unsigned heardFlags(const QAccessible::State& s) {
    return (s.disabled ? 1u : 0u) | (s.checked ? 2u : 0u) | (s.selected ? 4u : 0u) | (s.expanded ? 8u : 0u);
}

// A name as it compares with what is shown: its runs of ordinary spaces one, its no-break spaces kept.
inline QString asRead(const QString& text) { return ViewAccessibility::readAsOneLine(text); }
inline QString withPlainSpaces(QString text) {
    for (QChar& c : text) {
        if (c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007)) c = QLatin1Char(' ');
    }
    return text.simplified();
}

// The text a label or a button shows, as plain text.
inline QString shownText(QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            // As the words show: the document's raw text keeps the no-break spaces its plain text
            // turns into spaces.
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toRawText();
            for (QChar& c : text) {
                if (c == QChar(0xFDD0) || c == QChar(0xFDD1)) c = QLatin1Char(' ');
            }
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text().remove(QLatin1Char('&'));
    }
    return asRead(text);
}

// Names read from a shown text that lost the text's no-break spaces ("Lancer la mise à jour ?"
// read with a plain space before its question mark): each name of an object shown in the visible
// windows that reads as one of the texts shown there, but for the kind of its spaces.
inline QStringList namesWithoutTheirSpaces() {
    QStringList found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        QHash<QString, QString> shown;  // text with plain spaces -> as shown
        QList<QWidget*> all = window->findChildren<QWidget*>();
        all.prepend(window);
        for (QWidget* w : all) {
            if (!w->isVisible()) continue;
            const QString text = shownText(w);
            if (text.contains(QChar(0x00A0)) || text.contains(QChar(0x202F)) || text.contains(QChar(0x2007))) shown.insert(withPlainSpaces(text), text);
        }
        if (shown.isEmpty()) continue;
        for (QWidget* w : all) {
            QAccessibleInterface* iface = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
            if (!iface || !iface->isValid()) continue;
            const QString name = asRead(iface->text(QAccessible::Name));
            const auto text = shown.constFind(withPlainSpaces(name));
            if (text != shown.cend() && name != *text) {
                found << QStringLiteral("the name \"%1\" of %2 reads \"%3\" without its no-break spaces").arg(name, describe(iface), *text);
            }
        }
    }
    return found;
}

// What assistive technologies are told while it lives, as the desktop's accessibility bus gets it,
// checked against what shows: no focus told on an object not shown (a closed drop-down's entry, a
// list hidden), every change of the role, name or state of a shown control told (the first one
// too), and the keyboard told once per press, where it rests (no control on the way to it read
// first). The shown controls are looked at whenever the application is idle; a change seen between
// two looks must have been told in between.
class ToldEvents : public QObject {
public:
    ToldEvents() {
        listening = setListening(true);
        current() = this;
        ViewAccessibility::setListener(&ToldEvents::hear);
        look();
        qApp->installEventFilter(this);
        // Often enough to see each change of what the walk does, seldom enough to cost little.
        idle.setInterval(40);
        QObject::connect(&idle, &QTimer::timeout, this, [this] { look(); });
        idle.start();
    }
    ~ToldEvents() override {
        idle.stop();
        qApp->removeEventFilter(this);
        ViewAccessibility::setListener(nullptr);
        if (current() == this) current() = nullptr;
        setListening(false);
    }
    ToldEvents(const ToldEvents&) = delete;
    ToldEvents& operator=(const ToldEvents&) = delete;

    bool isListening() const { return listening; }
    // Everything found so far, each finding once; `look()` first, so what has just changed is
    // compared too.
    QStringList problems() {
        look();
        endPress();
        return found;
    }
    // Something the user did not do themselves happens now (the test, as the device, starts an
    // update): the keyboard may be told again for it.
    void newMoment() {
        look();
        endPress();
    }
    // Every event heard, for a finding's context.
    QStringList heard() const { return log; }
    // The names of what was spoken as an alert, in the order heard.
    QStringList alertsHeard() const { return alerts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            // A press: the keyboard told so far ends the press before it.
            newMoment();
        }
        // The control clicked takes the keyboard as the mouse goes down: told for the click, and
        // not a move on the way to where the click then takes it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->type() == QEvent::MouseButtonPress && (!clicked || !widget->isAncestorOf(clicked))) clicked = widget;
        return false;
    }

private:
    struct Seen {
        QPointer<QObject> object;
        QAccessible::Role role;
        QString name;
        unsigned flags;
    };
    struct Event {
        QPointer<QObject> object;
        QAccessible::Event type;
        unsigned changed;
    };
    static ToldEvents*& current() {
        static ToldEvents* recorder = nullptr;
        return recorder;
    }
    static void hear(QAccessibleEvent* event) {
        if (ToldEvents* recorder = current()) recorder->record(event);
    }
    static bool shown(QObject* object) {
        auto* widget = qobject_cast<QWidget*>(object);
        return !widget || widget->isVisible();
    }
    static QString describeObject(QObject* object) {
        QAccessibleInterface* iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        return iface ? QStringLiteral("%1 \"%2\"").arg(describe(iface), iface->text(QAccessible::Name)) : QStringLiteral("?");
    }
    void record(QAccessibleEvent* event) {
        QObject* object = event->object();
        if (event->type() == QAccessible::ObjectDestroyed) {
            // An object on its way out is not asked about.
            log << QStringLiteral("%1 (gone)").arg(int(event->type()), 0, 16);
            return;
        }
        QAccessibleInterface* target = event->accessibleInterface();
        const QString what = target && target->isValid() ? QStringLiteral("\"%1\" (%2)").arg(target->text(QAccessible::Name), describeObject(object))
                                                          : describeObject(object);
        log << QStringLiteral("%1 %2").arg(int(event->type()), 0, 16).arg(what);
        if (event->type() == QAccessible::Alert && target && target->isValid()) alerts << target->text(QAccessible::Name);
        unsigned changed = 0;
        if (event->type() == QAccessible::StateChanged) changed = heardFlags(static_cast<QAccessibleStateChangeEvent*>(event)->changedStates());
        events.append({QPointer<QObject>(object), event->type(), changed});
        if (event->type() != QAccessible::Focus) return;
        const bool hiddenEntry = target && target->isValid() && target->state().invisible;
        if (!shown(object) || hiddenEntry) note(QStringLiteral("focus told on an object not shown: ") + what);
        auto* focused = qobject_cast<QWidget*>(object);
        if (clicked && focused && (focused == clicked || focused->isAncestorOf(clicked))) {
            clicked = nullptr;
            return;
        }
        focusThisPress << what;
    }
    void note(const QString& finding) {
        if (!found.contains(finding)) found << finding;
    }
    void endPress() {
        if (focusThisPress.size() > 1) {
            note(QStringLiteral("the keyboard told %1 times for one press: %2").arg(focusThisPress.size()).arg(focusThisPress.join(QStringLiteral(" -> "))));
        }
        focusThisPress.clear();
    }
    void collect(QAccessibleInterface* iface, QHash<QObject*, Seen>& into, int depth = 0) {
        if (!iface || !iface->isValid() || depth > 80 || iface->state().invisible) return;
        QObject* object = iface->object();
        if (object && object->isWidgetType() && (isInteractive(iface) || isSheet(iface))) {
            into.insert(object, {QPointer<QObject>(object), iface->role(), iface->text(QAccessible::Name), heardFlags(iface->state())});
        }
        if (iface->role() == QAccessible::ComboBox) return;
        for (int i = 0; i < iface->childCount(); ++i) collect(iface->child(i), into, depth + 1);
    }
    bool told(QObject* object, std::initializer_list<QAccessible::Event> types, unsigned flags = 0) const {
        return std::any_of(events.begin(), events.end(), [&](const Event& e) {
            if (e.object != object || std::find(types.begin(), types.end(), e.type) == types.end()) return false;
            return e.type != QAccessible::StateChanged || (e.changed & flags) == flags;
        });
    }
    void look() {
        if (looking) return;
        looking = true;
        QHash<QObject*, Seen> now;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) collect(QAccessible::queryAccessibleInterface(window), now);
        }
        for (auto at = now.cbegin(); at != now.cend(); ++at) {
            const auto before = seen.constFind(at.key());
            if (before == seen.cend() || !before->object || before->object != at->object) continue;
            QObject* object = at.key();
            const QString who = describeObject(object);
            // A control made anew is read anew.
            if (told(object, {QAccessible::ObjectCreated, QAccessible::ObjectShow})) continue;
            if (before->role != at->role) {
                note(QStringLiteral("role %1 -> %2 untold: %3").arg(int(before->role)).arg(int(at->role)).arg(who));
            }
            if (before->name != at->name && !told(object, {QAccessible::NameChanged})) {
                note(QStringLiteral("name \"%1\" -> \"%2\" untold: %3").arg(before->name, at->name, who));
            }
            const unsigned changed = before->flags ^ at->flags;
            if (changed && !told(object, {QAccessible::StateChanged}, changed)) {
                note(QStringLiteral("state change untold (flags %1 -> %2): %3").arg(before->flags, 0, 16).arg(at->flags, 0, 16).arg(who));
            }
        }
        seen = now;
        events.clear();
        looking = false;
    }

    bool listening = false;
    bool looking = false;
    QTimer idle;
    QHash<QObject*, Seen> seen;
    QList<Event> events;
    QStringList focusThisPress;
    QPointer<QWidget> clicked;
    QStringList found;
    QStringList log;
    QStringList alerts;
};

}  // namespace AccessibilityChecks

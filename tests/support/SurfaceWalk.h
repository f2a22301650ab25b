#pragma once
// A walk over everything a user can open in the application's window, found by pressing what the
// window shows rather than from a list: from a screen, every control that can be pressed is
// pressed (Space on a Tab stop, a click on what Tab never reaches), and every sheet, popup, list or
// screen that appears is checked, walked in turn, then left with Escape (else its Cancel or close),
// after which the walk goes on from the control that opened it.
//
// On every screen reached: what a screen reader reads (AccessibilityChecks), a sheet named by its
// title, every Tab stop shown (inside the window and inside every scroll area holding it) with its
// ring, every control that can be pressed reached with Tab, Escape closing what it opened and the
// keyboard back on the control that opened it. A finding names the screen by the presses that
// reached it, in words that do not depend on the language shown.
//
// Every sheet and popup opened is also taken down and brought back once with its window, as the
// window system minimises and restores it; it must still be up over the window as it was, and
// the walk then goes on on it.
//
// The presses that commit a sheet (its default button: sign out, delete, start an update, send; a
// found device picked to pair) are not made while walking; they are kept and made last, each on its
// own way back to its sheet, and a sheet still working after its press is let end by what it did.
//
// Given what reached the backend and the devices (`sentSoFar`, `deviceCommandsSoFar`) and no held
// backend, every control pressed with Return that goes with its press (deleted or hidden, its sheet
// or screen closed, its page replaced) and opens no sheet in its place meets a second Return: where
// the keyboard went, that must start nothing (no request, no device command, no sheet, no page).
// That Return is pressed only once the work before it has ended (no device command awaiting its
// answer, no report of the simulated devices on its way, no request or queued task under way, no
// slide running, no timer of the fake clock due while it is judged), and only what came from the
// moment of that Return is counted; work that never ends is a finding of its own.
//
// The simulated devices answer every command: one that never had its answer and ended by its
// time-out is a finding of the press under way, wherever the walk lets the time pass.
//
// Given `succeeding`, every sheet, question and popup that can end by what it did is let do so:
// each kept press is made with its form filled in as a user would (`typeInto`), and whatever
// follows it (the next sheet of its flow, a result to acknowledge) is answered once the screen
// stands still, until nothing is left over the window; a sheet opened from a page with nothing to
// press but its way out (a second device awaited) is given time on the clock to end by itself.
// Then the sheet is gone, the keyboard is where the sheet's end lands it (nearest the control it
// came from, where Return and Space start nothing, never on that control), and a Return there
// starts nothing.
//
// Given `choiceOfItsOwn` too, a drop-down it picks on a form whose Save waits (one whose change
// installs something on a device) is moved to another choice as a commit of its own: kept, made
// last by itself (Save pressed after it, the question that follows answered, the work let run to
// its end), and left as it is by the form's other commits.
//
// Given a backend it can hold (`holdBackend`, `sentSoFar`), the walk makes every press of a button
// with every answer kept back, the empty fields of its form filled in as a user would
// (`typeInto`) and its form's boxes ticked: a press that sent a request is pressed again while it
// waits, and the button must wait as one rule says: it keeps the keyboard and its name and reads
// as unavailable, the second press sends nothing, and its form stays open with what was typed.
#include "AppStyle/KeyboardFocusRing.h"
#include "Components/RecordListView.h"
#include "Extensions/ArrowKeyList.h"
#include "Extensions/TabOrder.h"
#include "Controller/Main/MenuCellView.h"
#include "common/View/MaskView.h"
#include "common/View/NoticeKeys.h"
#include "common/View/SheetKeys.h"
#include "support/AccessibilityChecks.h"
#include "support/AnimationWait.h"
#include "support/FakeScheduler.h"
#include "support/SimHidBackend.h"
#include "support/TestUtil.h"
#include "support/WindowMinimise.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace SurfaceWalk {

// What the walk found wrong: where (the presses that reached the screen), on what, by which rule.
struct Finding {
    QString path;
    QString object;
    QString rule;
    QString detail;
    QString line() const {
        return path + QStringLiteral(" :: ") + object + QStringLiteral(" :: ") + rule +
               (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
    }
};

// A finding known and expected for now: the path contains `path`, the object `object`, the rule is `rule`.
struct Allowed {
    const char* path;
    const char* object;
    const char* rule;
};

inline bool allows(const Allowed& allowed, const Finding& finding) {
    return finding.path.contains(QLatin1String(allowed.path)) && finding.object.contains(QLatin1String(allowed.object)) &&
           finding.rule == QLatin1String(allowed.rule);
}

// The rules a finding is made under.
namespace Rule {
inline const QString unreached = QStringLiteral("can be pressed but Tab never reaches it");
inline const QString outOfWindow = QStringLiteral("Tab stop outside the window");
inline const QString outOfView = QStringLiteral("Tab stop outside its scroll area's view");
inline const QString notDrawn = QStringLiteral("Tab stop not drawn");
inline const QString noRing = QStringLiteral("Tab stop without its ring");
inline const QString sheetName = QStringLiteral("sheet not named by its title");
inline const QString escapeKeeps = QStringLiteral("Escape does not close it");
inline const QString noWayOut = QStringLiteral("neither Escape nor a Cancel or close control closes it");
inline const QString focusNotBack = QStringLiteral("keyboard not back on its opener");
inline const QString returnIgnored = QStringLiteral("Return does not press it");
inline const QString minimiseEnds = QStringLiteral("gone after its window was minimised and restored");
inline const QString noAnswer = QStringLiteral("a request the press made was never answered");
// A device command never answered, so ended by its time-out (the simulated devices answer all).
inline const QString deviceNoAnswer = QStringLiteral("a device command was never answered and ended by its time-out");
inline const QString wayGone = QStringLiteral("the way the walk took to it is gone");
inline const QString unnamedFocus = QStringLiteral("the keyboard on an element without a name");
// A button whose request is kept back, pressed again.
inline const QString sentTwice = QStringLiteral("a press while its request waits sent it again");
inline const QString waitKeyboard = QStringLiteral("the keyboard left the button while its request waits");
inline const QString waitName = QStringLiteral("the button lost its name while its request waits");
inline const QString waitReads = QStringLiteral("the button reads as available while its request waits");
inline const QString waitForm = QStringLiteral("the form closed or lost what was typed while its request waits");
// A control gone with its press, Return pressed again where the keyboard went.
inline const QString startedAfterGone = QStringLiteral("a second Return after the control went with its press started something");
// The work before a second Return (the first press's, or a device's or page's own) never ended.
inline const QString workNeverEnded = QStringLiteral("the work before a second Return never ended, so the Return was not judged");
// A sheet let end by what it did (its commit pressed, or its work let run on the clock).
inline const QString successStays = QStringLiteral("the sheet stayed up once its work was done");
inline const QString successNowhere = QStringLiteral("the keyboard landed nowhere after the sheet ended by what it did");
inline const QString successOnOpener = QStringLiteral("the keyboard went back onto the control that opened the sheet ended by what it did");
inline const QString successStarts = QStringLiteral("the keyboard landed where Return or Space starts something after the sheet ended by what it did");
inline const QString successNotNearest = QStringLiteral("the keyboard landed away from the place nearest the sheet's opener");
inline const QString startedAfterSuccess = QStringLiteral("Return after the sheet ended by what it did started something");
inline const QString successNeverPressed = QStringLiteral("a sheet's commit found on the way never came back to be pressed");
inline bool aboutSuccess(const QString& rule) {
    return rule == successStays || rule == successNowhere || rule == successOnOpener || rule == successStarts || rule == successNotNearest ||
           rule == startedAfterSuccess || rule == successNeverPressed;
}
inline bool aboutWaiting(const QString& rule) {
    return rule == sentTwice || rule == waitKeyboard || rule == waitName || rule == waitReads || rule == waitForm;
}
}  // namespace Rule

// Classes that only hold others: a control is named by the nearest holder of another class.
inline bool isPlainHolder(const QWidget* w) {
    static const QSet<QByteArray> plain{"QWidget", "QFrame", "QScrollArea", "QStackedWidget", "QLabel", "QSplitter",
                                        "QGroupBox", "MaskView", "QAbstractScrollArea", "QScrollBar"};
    return plain.contains(QByteArray(w->metaObject()->className())) || w->objectName() == QLatin1String("qt_scrollarea_viewport");
}

// A control in words that do not depend on the language shown: its holder's class, its own object
// name (or class).
inline QString baseKey(const QWidget* w) {
    QString holder;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!isPlainHolder(p)) {
            holder = QString::fromLatin1(p->metaObject()->className());
            break;
        }
    }
    const QString own = w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))
                            ? QString::fromLatin1(w->metaObject()->className()) + (w->objectName().isEmpty() ? QString() : QLatin1Char('.') + w->objectName())
                            : w->objectName();
    return holder + QLatin1Char('/') + own;
}

// What the user sees of a control: its accessible name, else its text.
inline QString shownName(QWidget* w) {
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w)) {
        const QString name = AccessibilityChecks::nameOf(iface);
        if (!name.isEmpty()) return name;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return {};
}

inline bool takesText(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w); text && !qobject_cast<const QTextBrowser*>(w)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// A text whose links are Tab stops of their own.
inline QTextBrowser* linkText(QWidget* w) {
    auto* text = qobject_cast<QTextBrowser*>(w);
    return text && (text->textInteractionFlags() & Qt::LinksAccessibleByKeyboard) ? text : nullptr;
}

inline bool inComboList(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->inherits("QComboBoxPrivateContainer")) return true;
    }
    return false;
}

// A control a user presses to have something happen: a button (one that acts: a state shown as a
// button reads as text with nothing to press), a drop-down, or what shows the pointing hand.
inline bool pressable(QWidget* w) {
    if (!w->isVisible() || !w->isEnabled() || w->isWindow() || qobject_cast<MenuCellView*>(w) || inComboList(w)) return false;
    if (takesText(w) || qobject_cast<QAbstractScrollArea*>(w)) return false;
    if (qobject_cast<QComboBox*>(w)) return true;
    if (qobject_cast<QAbstractButton*>(w)) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return !iface || !iface->actionInterface() || !iface->actionInterface()->actionNames().isEmpty();
    }
    if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor) {
        // A holder whose buttons are the controls is not one itself.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->isVisible()) return false;
        }
        return true;
    }
    return false;
}

inline bool tabStop(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// Drawn at all: none of it or its holders is see-through.
inline bool drawn(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (!w->isVisible()) return false;
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()); fade && fade->isEnabled() && fade->opacity() < 0.5)
            return false;
    }
    return true;
}

// `inner` lies inside `outer` in each direction where it is no larger, and covers it where it is.
inline bool shownIn(const QRect& inner, const QRect& outer) {
    auto fits = [](int a0, int a1, int b0, int b1) { return a1 - a0 <= b1 - b0 ? (a0 >= b0 && a1 <= b1) : (a0 <= b0 && a1 >= b1); };
    return fits(inner.left(), inner.right(), outer.left(), outer.right()) && fits(inner.top(), inner.bottom(), outer.top(), outer.bottom());
}

// The title a sheet shows: its topmost text (the largest at that height).
inline QString titleOf(QWidget* sheet) {
    QLabel* best = nullptr;
    int bestY = 0;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText) continue;
        bool onInnerMask = false;
        for (QWidget* p = label->parentWidget(); p && p != sheet; p = p->parentWidget()) onInnerMask = onInnerMask || qobject_cast<MaskView*>(p);
        if (onInnerMask) continue;
        const int y = label->mapTo(sheet, QPoint(0, 0)).y();
        if (!best || y < bestY - 2 || (std::abs(y - bestY) <= 2 && label->font().pointSizeF() > best->font().pointSizeF())) {
            best = label;
            bestY = y;
        }
    }
    return best ? best->text().simplified() : QString();
}

// The sheet's heading: its text in the largest letters (the topmost of those).
inline QString headingOf(QWidget* sheet) {
    QLabel* best = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText) continue;
        const QFontInfo size(label->font());
        if (!best || size.pixelSize() > QFontInfo(best->font()).pixelSize()) best = label;
    }
    return best ? best->text().simplified() : QString();
}

// What the window system shows now: its windows and the popups on dimming masks in them, and
// every control shown.
struct Snapshot {
    QList<QPointer<QWidget>> windows;
    QList<QPointer<QWidget>> masks;
    QSet<QWidget*> controls;
    QSet<QWidget*> shown;

    static Snapshot take() {
        Snapshot s;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->windowType() == Qt::ToolTip) continue;
            s.windows << window;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisible()) continue;
                s.shown.insert(w);
                if (auto* mask = qobject_cast<MaskView*>(w); mask && !mask->findChildren<QWidget*>().isEmpty()) s.masks << mask;
                if (pressable(w) || tabStop(w)) s.controls.insert(w);
            }
        }
        return s;
    }
    bool has(const QList<QPointer<QWidget>>& list, QWidget* w) const { return std::any_of(list.begin(), list.end(), [w](const auto& p) { return p == w; }); }
    // What shows now and did not in `before`.
    QList<QWidget*> newWindows(const Snapshot& before) const {
        QList<QWidget*> out;
        for (const auto& w : windows) if (w && !before.has(before.windows, w)) out << w;
        return out;
    }
    QList<QWidget*> newMasks(const Snapshot& before) const {
        QList<QWidget*> out;
        for (const auto& w : masks) if (w && !before.has(before.masks, w)) out << w;
        return out;
    }
    // The same windows, popups and controls show as in `other`.
    bool sameAs(const Snapshot& other) const {
        return controls == other.controls && newWindows(other).isEmpty() && other.newWindows(*this).isEmpty() && newMasks(other).isEmpty() &&
               other.newMasks(*this).isEmpty();
    }
    int newControls(const Snapshot& before) const {
        int n = 0;
        for (QWidget* w : controls) n += !before.controls.contains(w);
        return n;
    }
};

// The walk itself. The test gives it the fake clock and the main window.
class Walker {
public:
    std::function<void(double)> advance;
    QPointer<QWidget> mainWindow;
    // Surfaces this deep are checked and walked with Tab; nothing on them is pressed.
    int pressDepth = 2;
    QList<Finding> findings;
    QStringList log;

    // A screen: what the keys go to (a window, or a popup's mask in one) and the presses that reached it.
    struct Surface {
        QPointer<QWidget> root;
        QString path;
        int depth = 0;
        bool isSheet = false;  // a window of its own or a popup on a mask: it has a name and a way out
    };
    struct Step {
        QString key;
        int index = 0;  // among the controls of that key, in reading order
        bool keyboard = true;
    };
    // A press kept for the end: the steps that reach its screen, and itself.
    struct Kept {
        QString page;
        QList<Step> steps;
        QString path;
        // Found too deep to press while walking: a way gone by the end (a headset the walk
        // disconnected) is logged, not found wrong.
        bool deep = false;
        // A row picked to set its sheet's work going (a device paired): it changes what the other
        // ways lead through, so it is made after them.
        bool endsWork = false;
        // A default button that waits for its form (unavailable until something is typed or chosen,
        // as a settings page's Save): its form is filled in before it is looked for.
        bool fillFirst = false;
        // A drop-down on the same screen moved to another choice before the press, and nothing else
        // filled in (a change that is a commit of its own).
        std::optional<Step> choice;
    };
    QList<Kept> kept;
    // The backend held: every answer kept back (true), or all of them given and none kept back
    // any more (false). With it, every press of a button is judged as one that may wait.
    std::function<void(bool)> holdBackend;
    // The requests kept back are refused: a judged press then changes nothing
    // (no account deleted, nobody signed out) and the walk goes on with the presses kept.
    std::function<void()> failHeld;
    // The paths of the requests that have reached the backend so far, in order.
    std::function<QStringList()> sentSoFar;
    // The commands the simulated devices received so far, each by its kind (in any order).
    std::function<QStringList()> deviceCommandsSoFar;
    // What a user types into an empty field of a form, by what the field asks for.
    std::function<QString(QWidget*)> typeInto;
    // How many presses sent a request and were judged while it waited.
    int judgedPresses = 0;
    // How long, in real time, a wait for the work before a second Return lets it run before it
    // gives up and says what was left.
    int patienceMs = TestUtil::kPatienceMs;
    // Every sheet let end by what it did (see above); `succeeded` names those that did, by the
    // presses that reached them.
    bool succeeding = false;
    QStringList succeeded;
    // The drop-downs whose change is a commit of its own (see above); none when unset.
    std::function<bool(QComboBox*)> choiceOfItsOwn;
    // How a walk gets back to its first screen (a sidebar row clicked, for instance).
    QString page;
    std::function<void()> reopenPage;

    void report(const QString& path, QWidget* w, const QString& rule, const QString& detail = {}) {
        report(Finding{path, w ? keyOf(w) : QString(), rule, detail});
    }
    void report(const Finding& f) {
        if (std::none_of(findings.begin(), findings.end(), [&f](const Finding& g) { return g.line() == f.line(); })) findings << f;
    }

    // Lets `rounds` tenths of a second pass on the fake clock for the fades and short delays a press
    // starts, and waits for whatever it asked the backend: the answers handled, and as much time on
    // the clock again after the last of them for what they show. What a press opened is judged
    // only then, however slowly the answers come.
    void settle(int rounds = 5) {
        // Each step of the clock watches the device commands under way, so one it lets time out is
        // found, however soon its queue lets it go.
        const auto step = [this](double seconds) {
            advance(seconds);
            SimHidBackend::watchCommands();
        };
        if (holding) {
            // The answers are kept back on purpose: only the clock and the work not waiting for them.
            for (int i = 0; i < rounds; ++i) {
                TestUtil::waitForRealWork();
                step(0.1);
                TestUtil::processEvents();
            }
            reportUnansweredDeviceCommands();
            return;
        }
        if (!TestUtil::settleOnClock(step, 0.1 * rounds, 0.1)) report(pressing, nullptr, Rule::noAnswer);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestUtil::processEvents();
        reportUnansweredDeviceCommands();
        letNoticesSettle();
    }

    // A sheet that opened by itself while the clock ran (a failure the device answered) takes no
    // key before it has shown for its settling time: the walk's next key is a deliberate one.
    void letNoticesSettle() {
        const QWidgetList widgets = QApplication::allWidgets();
        if (std::none_of(widgets.begin(), widgets.end(), [](QWidget* w) { return w->isVisible() && NoticeKeys::isNotice(w); })) return;
        advance(NoticeKeys::kSettleMs / 1000.0);
        TestUtil::processEvents();
    }

    static QWidget* typedInto(QWidget* fallback) {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
        return fallback;
    }
    QWidget* focus() const {
        QWidget* top = typedInto(mainWindow);
        return top ? top->focusWidget() : nullptr;
    }
    void key(Qt::Key k) {
        QWidget* top = typedInto(mainWindow);
        if (!top) return;
        if (!top->windowHandle()) top->winId();
        QTest::keyClick(top->windowHandle(), k);
        TestUtil::processEvents();
    }
    // The window system makes `window` the active one. A popup is never made so: it takes the keys
    // while the window it opened over stays active, and that window has them back once it closes.
    static void activate(QWidget* window) {
        if (!window || !window->isVisible() || window->windowType() == Qt::Popup) return;
        window->activateWindow();
        QApplication::setActiveWindow(window);
        TestUtil::processEvents();
    }

    // The controls of a surface (not on a popup shown over it), shown now, in reading order.
    static QList<QWidget*> controlsOf(QWidget* root) {
        QList<QWidget*> out;
        if (!root) return out;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(pressable(w) || tabStop(w))) continue;
            bool covered = false;
            for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) covered = covered || qobject_cast<MaskView*>(p) || p->isWindow();
            if (!covered) out << w;
        }
        std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapToGlobal(QPoint(0, 0));
            const QPoint pb = b->mapToGlobal(QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    }
    // The surface a control is on: the popup's mask it sits on, else its window.
    static QWidget* rootOf(QWidget* w) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (qobject_cast<MaskView*>(p) || p->isWindow()) return p;
        }
        return w->window();
    }
    // A control's key with its place among the controls of the same key on its surface.
    static Step stepFor(QWidget* w, bool keyboard) {
        Step step{baseKey(w), 0, keyboard};
        for (QWidget* other : controlsOf(rootOf(w))) {
            if (other == w) break;
            step.index += baseKey(other) == step.key;
        }
        return step;
    }
    static QString keyOf(QWidget* w) {
        const Step s = stepFor(w, true);
        return s.index ? s.key + QStringLiteral("[%1]").arg(s.index) : s.key;
    }
    static QWidget* find(QWidget* root, const Step& step) {
        int index = 0;
        for (QWidget* w : controlsOf(root)) {
            if (baseKey(w) != step.key) continue;
            if (index++ == step.index) return w;
        }
        return nullptr;
    }

    // What a screen reader and a keyboard user meet on `surface` as it shows now.
    void check(const Surface& surface) {
        QWidget* root = surface.root;
        if (!root || !root->isVisible()) return;
        AccessibilityChecks::visitProblems(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* iface, const QString& rule) {
            auto* w = qobject_cast<QWidget*>(iface->object());
            if (w && w->inherits("QComboBoxPrivateContainer")) return;  // the list's own window: its entries are read
            Finding f{surface.path, w ? keyOf(w) : AccessibilityChecks::describe(iface), rule, nameOfIface(iface)};
            f.object += QStringLiteral(" role %1").arg(int(iface->role()));
            report(f);
        });
        // Nothing a screen reader cannot name holds the keyboard.
        if (QWidget* focus = QApplication::focusWidget(); focus && (focus == root || rootOf(focus) == root)) {
            for (const QString& unnamed : AccessibilityChecks::unnamedFocus()) {
                report(Finding{surface.path, keyOf(focus), Rule::unnamedFocus, unnamed});
            }
        }
        if (!surface.isSheet) return;
        // The sheet's name: the dialog a screen reader announces for it.
        QWidget* dialog = sheetDialog(root);
        const QString title = titleOf(root);
        const QString heading = headingOf(root);
        QAccessibleInterface* iface = dialog ? QAccessible::queryAccessibleInterface(dialog) : nullptr;
        const QString name = iface ? AccessibilityChecks::nameOf(iface) : QString();
        if (!iface || name.isEmpty()) {
            report(surface.path, dialog ? dialog : root, QStringLiteral("no name"), QStringLiteral("title \"%1\"").arg(title));
        } else if (!title.isEmpty() && !names(name, title) && !names(name, heading)) {
            report(surface.path, dialog, Rule::sheetName, QStringLiteral("named \"%1\", titled \"%2\"").arg(name, title));
        }
    }
    static bool names(const QString& name, const QString& title) {
        const QString n = name.simplified();
        return !title.isEmpty() && (n.contains(title, Qt::CaseInsensitive) || title.contains(n, Qt::CaseInsensitive));
    }
    static QString nameOfIface(QAccessibleInterface* iface) { return QStringLiteral("\"%1\"").arg(iface->text(QAccessible::Name)); }
    // The widget read as the sheet: the window itself, or the dialog on a mask.
    static QWidget* sheetDialog(QWidget* root) {
        if (!qobject_cast<MaskView*>(root)) return root;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || rootOf(w) != root) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            if (iface && iface->role() == QAccessible::Dialog) return w;
        }
        for (QWidget* w : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible()) return w;
        }
        return nullptr;
    }

    // The Tab stop the keyboard is on: shown inside its window and every scroll area holding it,
    // drawn, with its ring.
    void checkStop(const Surface& surface, QWidget* stop) {
        // A row sliding into or out of its list (a found headset arriving in the scan list, a
        // deleted entry leaving a history) is judged where it comes to rest, once the clock has run
        // its slide.
        auto* records = qobject_cast<RecordListView*>(stop);
        for (int round = 0; records && records->sliding() && round < 10; ++round) settle(1);
        if (!drawn(stop)) report(surface.path, stop, Rule::notDrawn, shownName(stop));
        QWidget* window = stop->window();
        const QRect inWindow(stop->mapTo(window, QPoint(0, 0)), stop->size());
        if (!shownIn(inWindow, window->rect())) report(surface.path, stop, Rule::outOfWindow, shownName(stop));
        for (QWidget* p = stop->parentWidget(); p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (!area || area->viewport() != p) continue;
            const QRect inViewport(stop->mapTo(p, QPoint(0, 0)), stop->size());
            if (!shownIn(inViewport, p->rect())) {
                report(surface.path, stop, Rule::outOfView, shownName(stop));
                break;
            }
        }
        const bool ringed = AccessibilityChecks::showsFocusRing(stop) || qobject_cast<MenuCellView*>(stop) ||
                            stop->property("drawsOwnFocusRing").toBool();
        if (!ringed) report(surface.path, stop, Rule::noRing, shownName(stop));
    }

    // Which stop the keyboard is on: a text's links are stops of their own.
    static QString stopId(QWidget* w) {
        QString id = keyOf(w);
        if (QTextBrowser* text = linkText(w)) id += QStringLiteral("#%1").arg(text->textCursor().selectionStart());
        return id;
    }

    // Walks `surface`: Tab round it, checking each stop and pressing each control once; then
    // clicks what Tab did not reach.
    void walk(const Surface& surface, const QList<Step>& steps) {
        if (!surface.root) return;
        check(surface);
        // Popups' lists and menus are left with Escape; their entries choose, they open nothing. A
        // popup asking a question (delete this device?) is walked as a sheet.
        if (listsChoices(surface.root)) return;
        QSet<QString> met;
        QList<QPointer<QWidget>> metWidgets;
        QString first;
        int quietRun = 0;
        int outside = 0;
        for (int i = 0; i < 160; ++i) {
            key(Qt::Key_Tab);
            QWidget* now = focus();
            if (!now || !surface.root || !surface.root->isVisible()) break;
            if (!inSurface(surface, now)) {
                // A part of a screen is left once Tab has gone through it.
                if (!met.isEmpty() || ++outside > 40) break;
                continue;
            }
            const QString id = stopId(now);
            if (met.contains(id)) {
                if (id == first || ++quietRun > met.size() + 2) break;
                continue;
            }
            quietRun = 0;
            if (first.isEmpty()) first = id;
            met.insert(id);
            metWidgets << now;
            checkStop(surface, now);
            // Too deep to press while walking, a sheet's commit is still kept for the end.
            if (surface.depth >= pressDepth) {
                if (commits(surface, now) && !isWayOut(surface, now)) keep(surface, steps, now, true, true);
                continue;
            }
            QPointer<QWidget> opener = now;
            // A sheet's row picked to end its work (a found device paired) is made last, as a commit.
            if (endsItsSheet(surface, now)) keep(surface, steps, now, true, false, true);
            if (isWayOut(surface, now) || choosesOnly(now)) continue;
            if (const Qt::Key k = stepKey(now); k != Qt::Key_unknown) pressAndFollow(surface, steps, now, k);
            if (!surface.root || !surface.root->isVisible()) break;
            if (opener && focus() != opener && opener->isVisible()) opener->setFocus(Qt::TabFocusReason);
        }
        if (!surface.root || !surface.root->isVisible()) return;
        if (succeeding && surface.depth >= 1 && surface.depth < pressDepth) keepWaitingCommits(surface, steps);
        // What can be pressed but Tab never reached: found, and pressed with the pointer.
        QList<QPointer<QWidget>> rest;
        for (QWidget* w : controlsOf(surface.root)) rest << w;
        for (const QPointer<QWidget>& w : rest) {
            if (!surface.root || !surface.root->isVisible()) return;
            if (!w || !w->isVisible() || !pressable(w) || metWidgets.contains(w)) continue;
            bool held = false;
            for (const QPointer<QWidget>& m : metWidgets) held = held || (m && m->isAncestorOf(w) && (linkText(m) || qobject_cast<QComboBox*>(m)));
            // A text whose links are stops of their own, laid over its words, is reached through them.
            for (const QPointer<QWidget>& m : metWidgets) {
                QAccessibleInterface* link = m ? QAccessible::queryAccessibleInterface(m) : nullptr;
                held = held || (link && link->role() == QAccessible::Link && m->parentWidget() && m->parentWidget()->isAncestorOf(w));
            }
            if (held || rowOfArrowList(w, metWidgets)) continue;
            // Found when pressing it does something (a picture that opens nothing is no control).
            acted = true;
            if (surface.depth < pressDepth && !isWayOut(surface, w) && !choosesOnly(w)) pressAndFollow(surface, steps, w, Qt::Key_unknown);
            if (acted) report(surface.path, w, Rule::unreached, shownName(w));
        }
    }

    // The key the walk presses `control` with, and its way back presses it with again: Return on a
    // link, Space on a button, a list's current record's own action (a product's Delete) by its key;
    // none for what nothing presses.
    static Qt::Key stepKey(QWidget* control) {
        if (linkText(control)) return Qt::Key_Return;
        if (pressable(control)) return Qt::Key_Space;
        return itemActionKey(control);
    }
    // The key of the first action of the current item of an item view that is one Tab stop (other
    // than ticking it); none when the item has no such action.
    static Qt::Key itemActionKey(QWidget* w) {
        // A list of records with actions says each record's own keys.
        if (auto* records = qobject_cast<RecordListView*>(w); records && records->currentIndex().isValid()) {
            if (const int key = records->firstActionKey(records->currentIndex())) return Qt::Key(key);
        }
        auto* view = qobject_cast<QAbstractItemView*>(w);
        QAccessibleInterface* list = view ? QAccessible::queryAccessibleInterface(view) : nullptr;
        QAccessibleInterface* item = list && view->currentIndex().isValid() ? list->focusChild() : nullptr;
        QAccessibleActionInterface* actions = item ? item->actionInterface() : nullptr;
        if (!actions) return Qt::Key_unknown;
        for (const QString& name : actions->actionNames()) {
            if (name == QAccessibleActionInterface::toggleAction()) continue;
            for (const QString& binding : actions->keyBindingsForAction(name)) {
                const QKeySequence sequence = QKeySequence::fromString(binding, QKeySequence::NativeText);
                if (!sequence.isEmpty()) return sequence[0].key();
            }
        }
        return Qt::Key_unknown;
    }

    // A popup that only lists choices: a drop-down's list, a menu.
    static bool listsChoices(const QWidget* root) {
        return root->isWindow() && root->windowType() == Qt::Popup && (root->inherits("QComboBoxPrivateContainer") || qobject_cast<const QMenu*>(root));
    }

    // A row of a list that is one Tab stop, reached with the arrow keys from the row Tab reached.
    static bool rowOfArrowList(QWidget* w, const QList<QPointer<QWidget>>& met) {
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(w);
        if (own && (own->role() == QAccessible::PageTab || own->role() == QAccessible::ListItem || own->role() == QAccessible::RadioButton)) {
            for (const QPointer<QWidget>& m : met) {
                QAccessibleInterface* other = m ? QAccessible::queryAccessibleInterface(m) : nullptr;
                if (other && other->role() == own->role() && m->parentWidget() == w->parentWidget()) return true;
            }
        }
        for (ArrowKeyList* list : w->window()->findChildren<ArrowKeyList*>()) {
            QWidget* current = list->current();
            if (current && met.contains(current) && current->parentWidget() == w->parentWidget() &&
                QByteArray(current->metaObject()->className()) == w->metaObject()->className())
                return true;
        }
        return false;
    }

    bool inSurface(const Surface& surface, QWidget* w) const {
        if (!surface.root) return false;
        if (surface.root == w) return false;
        if (!surface.root->isAncestorOf(w)) return false;
        // Not on a popup shown over the surface.
        for (QWidget* p = w->parentWidget(); p && p != surface.root; p = p->parentWidget()) {
            if (qobject_cast<MaskView*>(p) || p->isWindow()) return false;
        }
        return true;
    }

    // A sheet's way out (Cancel, close, back): pressed only to leave it.
    bool isWayOut(const Surface& surface, QWidget* control) const {
        if (surface.depth < 1 || !qobject_cast<QAbstractButton*>(control)) return false;
        if (SheetKeys::cancelButton(rootOf(control)) == control) return true;
        if (!surface.isSheet) return false;
        const QString n = shownName(control);
        return n == localized("Cancel") || n == localized("Close") || n == localized("Back") || n == QStringLiteral("×");
    }

    // One of several choices (a language, a mode, a found device): picking it opens nothing.
    static bool choosesOnly(QWidget* control) {
        QAccessibleInterface* iface = heldRecord(control);
        return iface && (iface->role() == QAccessible::RadioButton || iface->role() == QAccessible::ListItem);
    }

    // A row of a list on a sheet of its own window whose press sets the sheet's work going and ends
    // it when done (a found device picked to pair): the sheet is let end by what it did.
    static bool endsItsSheet(const Surface& surface, QWidget* control) {
        if (surface.depth < 1 || !surface.isSheet || !surface.root || !surface.root->isWindow() || surface.root->windowType() == Qt::Popup)
            return false;
        QAccessibleInterface* iface = heldRecord(control);
        return iface && iface->role() == QAccessible::ListItem;
    }
    // What the keyboard is on: a list that picks its records is one stop, read as the record it is on.
    static QAccessibleInterface* heldRecord(QWidget* control) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        auto* records = qobject_cast<RecordListView*>(control);
        QAccessibleInterface* record = iface && records && records->picks() ? iface->focusChild() : nullptr;
        return record ? record : iface;
    }

    // A press that commits a sheet: its default button (sign out, delete, start the update, send).
    bool commits(const Surface& surface, QWidget* control) const {
        auto* button = qobject_cast<QPushButton*>(control);
        if (surface.depth < 1 || !button) return false;
        const QString n = shownName(control);
        return button->isDefault() || n == localized("Confirm") || n == localized("Delete") || n == localized("Update now");
    }

    static void ensureShown(QWidget* w) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 2, 2);
        }
        TestUtil::processEvents();
    }
    static void clickOn(QWidget* w) {
        ensureShown(w);
        QWidget* window = w->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(window, w->rect().center()));
        TestUtil::processEvents();
    }

    // Menus and the desktop's file chooser run a loop of their own while they are open: they are
    // checked (a menu) or left alone (the chooser is the desktop's) and closed from inside it.
    void watchOwnLoops() {
        loopWatch = std::make_unique<QTimer>();
        loopWatch->setInterval(20);
        QObject::connect(loopWatch.get(), &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
                    log << QStringLiteral("the file chooser opened from %1 and was closed").arg(pressing);
                    QWidget* owner = chooser->parentWidget() ? chooser->parentWidget()->window() : nullptr;
                    chooser->reject();
                    // The window manager gives the window the chooser belonged to its keyboard back.
                    activate(owner);
                } else if (auto* menu = qobject_cast<QMenu*>(w)) {
                    log << QStringLiteral("menu: %1").arg(pressing);
                    check({menu, pressing, 2, false});
                    menu->close();
                }
            }
        });
        loopWatch->start();
    }

    // Presses `control` (with `k` while the keyboard is on it, else with a click) and follows
    // whatever it opens.
    void pressAndFollow(const Surface& surface, const QList<Step>& steps, QWidget* control, Qt::Key k) {
        const bool keyboard = k != Qt::Key_unknown;
        const Step step = stepFor(control, keyboard);
        QString id = step.key + QStringLiteral("[%1]").arg(step.index);
        if (QTextBrowser* text = linkText(control)) id += QStringLiteral("#%1").arg(text->textCursor().selectionStart());
        const QString name = shownName(control);
        const QString here = surface.path + QStringLiteral(" > ") + keyOf(control);
        QList<Step> next = steps;
        next << step;
        if (commits(surface, control)) {
            keep(surface, steps, control, keyboard);
            return;
        }
        if (pressed.contains(id)) return;
        pressed.insert(id);
        QPointer<QWidget> opener = control;
        pressing = here;
        const Snapshot before = Snapshot::take();
        auto* toggle = qobject_cast<QAbstractButton*>(control);
        const bool checkable = toggle && toggle->isCheckable() && !toggle->autoExclusive();
        const bool wasChecked = checkable && toggle->isChecked();
        if (holdBackend && toggle && !checkable) {
            pressHeld(here, control, keyboard);
        } else if (keyboard && k == Qt::Key_Space && !checkable && !qobject_cast<QComboBox*>(control)) {
            // A button is pressed with Return as with Space: Return first, Space where it did nothing.
            key(Qt::Key_Return);
            settle();
            if (!changedSince(before, opener)) {
                key(Qt::Key_Space);
                settle();
                if (changedSince(before, opener)) report(surface.path, opener, Rule::returnIgnored, name);
            } else {
                returnAgainIfGone(here, opener, surface.root, name, before);
            }
        } else if (keyboard) {
            key(k);
            settle();
        } else {
            clickOn(control);
            settle();
        }
        acted = changedSince(before, opener);
        follow(surface, next, here, name, before, opener, keyboard);
        // A sheet whose content a press changed is named after what it shows now.
        if (surface.isSheet && surface.root && surface.root->isVisible()) check(surface);
        // A switch that opened nothing is put back as it was.
        if (checkable && opener && opener->isVisible() && toggle->isChecked() != wasChecked && Snapshot::take().newWindows(before).isEmpty()) {
            if (keyboard && focus() == opener) key(Qt::Key_Space);
            else clickOn(opener);
            settle();
        }
    }

    // A sheet's commit kept for the end. Each way to it is kept: one that is gone at the end leaves
    // the others.
    void keep(const Surface& surface, const QList<Step>& steps, QWidget* control, bool keyboard, bool deep = false, bool endsWork = false,
              bool fillFirst = false) {
        const QString here = surface.path + QStringLiteral(" > ") + keyOf(control);
        if (std::any_of(kept.begin(), kept.end(), [&here](const Kept& k) { return k.path == here; })) return;
        QList<Step> next = steps;
        next << stepFor(control, keyboard);
        kept << Kept{page, next, here, deep, endsWork, fillFirst, std::nullopt};
        log << QStringLiteral("kept for the end: %1 \"%2\"").arg(here, shownName(control));
    }

    // Something opened or showed since `before`, or the screen the opener is on went.
    static bool changedSince(const Snapshot& before, const QPointer<QWidget>& opener) {
        const Snapshot now = Snapshot::take();
        return !now.newWindows(before).isEmpty() || !now.newMasks(before).isEmpty() || now.newControls(before) > 0 || !opener ||
               !opener->isVisible();
    }

    // After a press: what appeared is walked and left.
    void follow(const Surface& surface, const QList<Step>& steps, const QString& here, const QString& name, const Snapshot& before,
                const QPointer<QWidget>& opener, bool keyboard) {
        const Snapshot after = Snapshot::take();
        QList<QWidget*> opened = after.newWindows(before);
        for (QWidget* mask : after.newMasks(before)) opened << mask;
        const bool left = opener && !opener->isVisible();
        if (opened.isEmpty() && !left) {
            if (after.newControls(before) == 0) return;
            // Shown in place: a part that took the keyboard (a picker, a calendar) is walked and
            // left as a popup is; what only showed (a question's answer) is checked where it is.
            QWidget* panel = focus();
            if (panel && !before.shown.contains(panel)) {
                while (panel->parentWidget() && !panel->isWindow() && !before.shown.contains(panel->parentWidget())) panel = panel->parentWidget();
            } else {
                panel = nullptr;
            }
            if (!panel || panel->isWindow() || !surface.root || !surface.root->isAncestorOf(panel)) {
                log << QStringLiteral("shown in place: %1 \"%2\"").arg(here, name);
                check(surface);
                return;
            }
            log << QStringLiteral("%1 in place: %2 \"%3\"").arg(QString::fromLatin1(panel->metaObject()->className()), here, name);
            Surface part{panel, here, surface.depth + 1, false};
            walk(part, steps);
            QPointer<QWidget> p = panel;
            leave(part, opener, keyboard, [p] { return !p || !p->isVisible(); }, true);
            return;
        }
        if (opened.isEmpty()) {
            // Another screen in the same window (a device's page): walked, then left with Escape.
            log << QStringLiteral("screen: %1 \"%2\"").arg(here, name);
            Surface screen{surface.root, here, surface.depth + 1, surface.isSheet};
            walk(screen, steps);
            QPointer<QWidget> root = surface.root;
            leave(screen, opener, keyboard, [&] { return (opener && opener->isVisible()) || !root || !root->isVisible(); });
            return;
        }
        // The topmost of what opened: the last window, else the last mask.
        QWidget* top = opened.back();
        for (QWidget* w : opened) if (w->isWindow()) top = w;
        Surface sheet{top, here, surface.depth + 1, !top->inherits("QComboBoxPrivateContainer")};
        log << QStringLiteral("%1: %2 \"%3\"").arg(QString::fromLatin1(top->metaObject()->className()), here, name);
        if (top->isWindow()) activate(top);
        QPointer<QWidget> root = top;
        if (!survivesMinimise(sheet)) return;
        if (succeeding && surface.depth == 0 && endsOnItsOwn(sheet, opener, name)) return;
        walk(sheet, steps);
        leave(sheet, opener, keyboard, [root] { return !root || !root->isVisible(); });
        // Whatever else opened with it goes too.
        for (QWidget* w : Snapshot::take().newWindows(before)) closeHard(w);
        for (QWidget* m : Snapshot::take().newMasks(before)) closeHard(m);
        // The window the walk goes on in is the active one again, as the window manager makes it.
        if (surface.root) activate(surface.root->window());
    }

    // The main window minimised and restored by the window system while `opened` is up: it is
    // still up (a sheet still window-modal over the window, a popup still on its mask holding the
    // keyboard), and its window is the active one again. False (reported) when it went.
    bool survivesMinimise(const Surface& opened) {
        QPointer<QWidget> root = opened.root;
        if (!root || !mainWindow || (root->isWindow() && root->windowType() == Qt::Popup)) return true;
        const Qt::WindowModality modality = root->windowModality();
        QPointer<QWidget> keyboard = focus();
        WindowMinimise::minimiseAndRestore(mainWindow);
        settle(1);
        if (!root || !root->isVisible() || root->isMinimized()) {
            report(opened.path, root ? sheetDialog(root) : nullptr, Rule::minimiseEnds);
            return false;
        }
        if (root->isWindow()) {
            if (root->windowModality() != modality)
                report(opened.path, sheetDialog(root), Rule::minimiseEnds, QStringLiteral("no longer modal"));
            activate(root);
        } else {
            activate(mainWindow);
        }
        if (keyboard && keyboard->isVisible() && focus() != keyboard) {
            QWidget* at = focus();
            report(opened.path, keyboard, Rule::minimiseEnds,
                   QStringLiteral("keyboard moved to ") + (at ? keyOf(at) : QStringLiteral("nowhere")));
        }
        return true;
    }

    // Leaves what opened: Escape, else its Cancel or close control; checks where the keyboard lands.
    void leave(const Surface& opened, const QPointer<QWidget>& opener, bool keyboard, const std::function<bool()>& closed,
               bool tookKeyboard = false) {
        QPointer<QWidget> root = opened.root;
        if (root && root->isWindow() && root->isVisible() && root->windowType() != Qt::Popup) activate(root);
        key(Qt::Key_Escape);
        settle();
        if (closed()) {
            const bool isList = root && root->isWindow() && root->windowType() == Qt::Popup;
            if (keyboard && opener && opener->isVisible() && !isList) {
                if (!QApplication::activeWindow() || QApplication::activeWindow()->isHidden()) activate(opener->window());
                if (opener->window()->focusWidget() != opener) {
                    QWidget* at = opener->window()->focusWidget();
                    report(opened.path, opener, Rule::focusNotBack, at ? QStringLiteral("on ") + keyOf(at) : QStringLiteral("nowhere"));
                }
            }
            return;
        }
        // Its way out: Cancel, close or back. Escape must press it where the sheet marks one.
        QWidget* way = root ? SheetKeys::cancelButton(root) : nullptr;
        if (opened.isSheet || way || tookKeyboard)
            report(opened.path, opened.isSheet ? (root ? sheetDialog(root) : nullptr) : (tookKeyboard ? root.data() : opener.data()), Rule::escapeKeeps);
        if (!way && root) {
            const Surface asSheet{root, opened.path, opened.depth, true};
            for (QWidget* w : controlsOf(root)) {
                if (isWayOut(asSheet, w)) way = w;
            }
        }
        if (way) {
            clickOn(way);
            settle();
        } else if (!opened.isSheet && opener && opener->isVisible()) {
            return;  // what showed in place stays, as on a click
        }
        if (closed()) return;
        if (!opened.isSheet && reopenPage) {
            reopenPage();
            return;
        }
        report(opened.path, root ? sheetDialog(root) : nullptr, Rule::noWayOut);
        if (root) closeHard(root);
    }
    std::function<QString(const char*)> localized = [](const char* key) { return QString::fromUtf8(key); };

    void closeHard(QWidget* w) {
        if (!w || !w->isVisible()) return;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else if (qobject_cast<MaskView*>(w)) w->hide();
        else w->close();
        settle();
    }

    // The presses kept for the end, each made after its way back to its sheet; whatever each
    // shows meanwhile is checked. Before any is made, each way is taken again up to its control,
    // which must be there as the walk found it (a way gone then is a finding). The scene may end
    // with one (signed out): those after it whose way it took away are logged and left.
    std::function<void(const QString& page)> openPage;
    void runKept(double secondsAfter) {
        QList<Kept> todo = kept;
        std::reverse(todo.begin(), todo.end());
        std::stable_partition(todo.begin(), todo.end(), [](const Kept& k) { return !k.endsWork; });
        for (const Kept& k : todo) {
            QString path;
            if (reach(k, int(k.steps.size()) - 1, path) && (k.fillFirst || awaitControl(k.steps.back()))) continue;
            if (k.deep) log << QStringLiteral("not run, its way is gone: %1").arg(k.path);
            else report(Finding{k.path, QString(), Rule::wayGone, QStringLiteral("reached only ") + path});
        }
        QSet<QString> run;
        QStringList ran;
        for (const Kept& k : todo) {
            // Made once for each control that asked it: one way to each question (a row's delete,
            // a page's "Sign in"), not every way to it.
            QString last;
            for (qsizetype i = std::max<qsizetype>(0, k.steps.size() - 2); i < k.steps.size(); ++i)
                last += k.steps[i].key + QStringLiteral("[%1]").arg(k.steps[i].index);
            if (k.choice) last += QStringLiteral(" after ") + k.choice->key + QStringLiteral("[%1]").arg(k.choice->index);
            if (run.contains(last)) continue;
            QString path;
            // The way back stops short of the press, made as the walk makes it (held, or twice where it goes).
            if (!reach(k, int(k.steps.size()) - 1, path)) {
                log << QStringLiteral("not run, its way is gone at step %1 after %3: %2")
                           .arg(path.count(QStringLiteral(" > ")) + 1)
                           .arg(k.path, ran.join(QStringLiteral(", ")));
                continue;
            }
            log << QStringLiteral("run last: %1").arg(k.path);
            run.insert(last);
            if (k.choice) moveChoice(*k.choice);
            else if (k.fillFirst) fillWaitingForm(k.steps.back());
            if (k.fillFirst && !awaitControl(k.steps.back())) {
                log << QStringLiteral("not run, still unavailable once its form was filled in: %1").arg(k.path);
                continue;
            }
            QWidget* control = awaitControl(k.steps.back());
            if (!control && !k.choice && !k.fillFirst) {
                // Found available once the walk had filled in its form (a product row ticked): the
                // way back leaves the form as it shows, so it is filled in again.
                fillWaitingForm(k.steps.back());
                control = awaitControl(k.steps.back());
            }
            if (!control) {
                log << QStringLiteral("not run, its control never came: %1").arg(k.path);
                // Letting sheets end by what they did, every commit the walk found is pressed.
                if (succeeding) report(Finding{k.path, QString(), Rule::successNeverPressed, QString()});
            } else if (holdBackend) {
                if (qobject_cast<QAbstractButton*>(control)) pressHeld(k.path, control, k.steps.back().keyboard && tabStop(control), true);
            } else {
                const bool keyboard = k.steps.back().keyboard && tabStop(control);
                if (succeeding) pressToSucceed(k.path, control, keyboard, !k.choice);
                else pressLast(k.path, control, keyboard);
            }
            ran << k.path;
            // Everything that shows while it works is checked as it shows.
            for (double t = 0; t < secondsAfter; t += 0.5) {
                settle(5);
                if (QWidget* top = topSurface(); top && top != mainWindow) {
                    Surface s{top, k.path, 2, true};
                    check(s);
                }
            }
        }
        closeEverything();
    }
    // Takes `k`'s way from its page, pressing its first `count` steps; `path` names the controls
    // pressed. False where the control of a step never comes.
    bool reach(const Kept& k, int count, QString& path) {
        closeEverything();
        openPage(k.page);
        path = k.page;
        reached.clear();
        for (int i = 0; i < count; ++i) {
            QWidget* control = awaitControl(k.steps[i]);
            if (!control) return false;
            // A list's record pressed on the way is gone with the records (signed out: no products).
            if (auto* records = qobject_cast<QAbstractItemView*>(control); records && (!records->model() || records->model()->rowCount() == 0))
                return false;
            reached << control;
            path += QStringLiteral(" > ") + keyOf(control);
            if (k.steps[i].keyboard && tabStop(control)) {
                control->setFocus(Qt::TabFocusReason);
                // A list loaded again has no record current yet: Home picks the first, as a user would.
                if (auto* records = qobject_cast<QAbstractItemView*>(control);
                    records && !records->currentIndex().isValid() && records->model() && records->model()->rowCount() > 0) {
                    key(Qt::Key_Home);
                    settle();
                }
                const Qt::Key k = stepKey(control);
                key(k == Qt::Key_unknown ? Qt::Key_Space : k);
            } else {
                clickOn(control);
            }
            settle();
            if (QWidget* t = topSurface(); t && t->isWindow()) activate(t);
        }
        return true;
    }
    // The control of `step` on the topmost surface. It may come a moment later (an offer the
    // backend answers, a sheet after its fade): it is given up on only once the screen has had ten
    // seconds on the clock, has stood still over the last of them with every answer in, and still
    // does not show it.
    QWidget* awaitControl(const Step& step) {
        QDeadlineTimer deadline(TestUtil::kPatienceMs);
        for (int round = 0;; ++round) {
            QWidget* top = topSurface();
            if (top && top->isWindow()) activate(top);
            if (QWidget* control = top ? find(top, step) : nullptr) return control;
            const Snapshot before = Snapshot::take();
            settle();
            const bool still = !TestUtil::animating() && !TestUtil::answersPending() && Snapshot::take().sameAs(before);
            if ((round >= 20 && still) || deadline.hasExpired()) return nullptr;
        }
    }
    // What the keys go to now: the topmost window or popup.
    QWidget* topSurface() const {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
        const Snapshot s = Snapshot::take();
        for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
            if (*it && *it != mainWindow && (*it)->windowType() != Qt::Popup && (*it)->isModal()) return *it;
        }
        for (auto it = s.masks.rbegin(); it != s.masks.rend(); ++it) {
            if (*it && (*it)->window() == mainWindow) return *it;
        }
        return mainWindow;
    }
    void closeEverything() {
        for (int i = 0; i < 6; ++i) {
            QWidget* top = topSurface();
            if (!top || top == mainWindow) break;
            if (top->isWindow()) activate(top);
            key(Qt::Key_Escape);
            settle();
            if (topSurface() == top) closeHard(top);
        }
        activate(mainWindow);
    }

    // The form `control` is on filled in as a user would before sending it: each empty field typed
    // into, each box ticked (an agreement), the keyboard then back where it was.
    void fillIn(QWidget* control) {
        QWidget* form = succeeding ? formOf(control) : rootOf(control);
        if (!typeInto || !form || form == mainWindow) return;
        fillForm(form, control, false);
    }
    // With `choose`, a drop-down of the form is moved to its next choice too (a setting changed).
    void fillForm(QWidget* form, QWidget* control, bool choose) {
        QPointer<QWidget> was = focus();
        for (QWidget* w : controlsOf(form)) {
            auto* box = qobject_cast<QAbstractButton*>(w);
            if (box && box->isCheckable() && !box->autoExclusive() && !box->isChecked() && box != control) {
                clickOn(box);
                continue;
            }
            if (auto* choices = qobject_cast<QComboBox*>(w); choices && choose && choices->isEnabled() && choices->count() > 1) {
                if (!isChoiceOfItsOwn(choices)) moveToAnother(choices);
                continue;
            }
            if (!takesText(w) || !w->isEnabled()) continue;
            const bool empty = qobject_cast<QLineEdit*>(w)       ? qobject_cast<QLineEdit*>(w)->text().isEmpty()
                               : qobject_cast<QPlainTextEdit*>(w) ? qobject_cast<QPlainTextEdit*>(w)->toPlainText().isEmpty()
                               : qobject_cast<QTextEdit*>(w)      ? qobject_cast<QTextEdit*>(w)->toPlainText().isEmpty()
                                                                  : false;
            const QString text = empty ? typeInto(w) : QString();
            if (text.isEmpty()) continue;
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(w, text);
            TestUtil::processEvents();
        }
        if (was) was->setFocus(Qt::TabFocusReason);
        TestUtil::processEvents();
    }
    static QString typedText(QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
        if (auto* text = qobject_cast<QTextEdit*>(w)) return text->toPlainText();
        return {};
    }
    // A kept press made last, its form filled in: Return with the keyboard on it (Space where Return
    // did nothing), else a click; where it went with the press, Return again.
    void pressLast(const QString& path, QWidget* control, bool keyboard) {
        QPointer<QWidget> pressedOne = control;
        QPointer<QWidget> surface = rootOf(control);
        const QString name = shownName(control);
        fillIn(control);
        if (!pressedOne || !pressedOne->isVisible()) return;
        const Snapshot before = Snapshot::take();
        if (!keyboard) {
            clickOn(control);
            settle();
            return;
        }
        const bool picksRow = choosesOnly(control);
        control->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        settle();
        // A row picked on its sheet sets the sheet's work going (a device pairing): the sheet is let
        // end by what it did, for up to twenty seconds on the clock.
        if (picksRow) {
            for (int round = 0; round < 40 && surface && surface->isVisible() && surface != mainWindow; ++round) settle();
        }
        if (changedSince(before, pressedOne)) {
            returnAgainIfGone(path, pressedOne, surface, name, before);
        } else if (pressedOne && pressedOne->isVisible()) {
            key(Qt::Key_Space);
            settle();
        }
    }
    // Where a press's form lies: the sheet or popup it is on; on a screen of the window itself, the
    // smallest part of it that holds a field or a drop-down.
    QWidget* formOf(QWidget* control) const {
        QWidget* root = rootOf(control);
        if (root != mainWindow) return root;
        for (QWidget* p = control->parentWidget(); p && p != mainWindow; p = p->parentWidget()) {
            for (QWidget* w : controlsOf(p)) {
                if (takesText(w) || qobject_cast<QComboBox*>(w)) return p;
            }
        }
        return nullptr;
    }
    // A drop-down moved to its next choice (its previous one at the end of its list) with the keyboard.
    void moveToAnother(QComboBox* choices) {
        choices->setFocus(Qt::TabFocusReason);
        key(choices->currentIndex() + 1 < choices->count() ? Qt::Key_Down : Qt::Key_Up);
        settle(1);
    }
    bool isChoiceOfItsOwn(QComboBox* choices) const {
        return choiceOfItsOwn && choices->isEnabled() && choices->count() > 1 && choiceOfItsOwn(choices);
    }
    // The drop-down of `step` on the topmost surface, once it offers its choices (they may come a
    // moment later, from the backend or the device), moved to another choice.
    void moveChoice(const Step& step) {
        QPointer<QComboBox> choices = qobject_cast<QComboBox*>(awaitControl(step));
        for (int round = 0; round < 20 && choices && !isChoiceOfItsOwn(choices); ++round) settle();
        if (!choices || !isChoiceOfItsOwn(choices)) {
            QStringList offered;
            for (int i = 0; choices && i < choices->count(); ++i) offered << choices->itemText(i);
            log << QStringLiteral("its choices never came: %1 (%2, %3)").arg(step.key, choices ? (choices->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")) : QStringLiteral("not found"), offered.join(QLatin1Char(',')));
            return;
        }
        moveToAnother(choices);
    }
    // The default buttons of `surface` that wait for their form (shown, unavailable): kept for the
    // end, their form filled in first; and once more after each drop-down of their form whose change
    // is a commit of its own, moved alone.
    void keepWaitingCommits(const Surface& surface, const QList<Step>& steps) {
        for (QPushButton* button : surface.root->findChildren<QPushButton*>()) {
            if (!button->isDefault() || !button->isVisible() || button->isEnabled() || !inSurface(surface, button)) continue;
            QWidget* form = formOf(button);
            if (!form) continue;
            // The form's Save with everything changed is kept first, so the choices of their own are
            // made before it (which may change what they depend on: another prompt type).
            keep(surface, steps, button, true, false, false, true);
            for (QWidget* w : controlsOf(form)) {
                auto* choices = qobject_cast<QComboBox*>(w);
                if (!choices || !isChoiceOfItsOwn(choices)) continue;
                const QString here = surface.path + QStringLiteral(" > ") + keyOf(choices) + QStringLiteral(" > ") + keyOf(button);
                if (std::any_of(kept.begin(), kept.end(), [&here](const Kept& k) { return k.path == here; })) continue;
                QList<Step> next = steps;
                next << stepFor(button, true);
                kept << Kept{page, next, here, false, false, true, stepFor(choices, true)};
                log << QStringLiteral("kept for the end, a choice of its own: %1 \"%2\"").arg(here, shownName(choices));
            }
        }
    }
    // The form of the unavailable control of `step` on the topmost surface, filled in.
    void fillWaitingForm(const Step& step) {
        // The form as its answers left it (the products an autofill found replace the serial number
        // typed before they came): filled in once every answer is in and the screen stands still.
        QDeadlineTimer deadline(TestUtil::kPatienceMs);
        while (TestUtil::answersPending() && !deadline.hasExpired()) settle();
        standStill(Snapshot::take());
        QWidget* top = topSurface();
        for (QWidget* w : top ? top->findChildren<QWidget*>() : QList<QWidget*>()) {
            if (!w->isVisible() || w->isEnabled() || baseKey(w) != step.key) continue;
            if (QWidget* form = formOf(w)) fillForm(form, w, true);
            return;
        }
    }

    // The controls the last way taken (reach) pressed, in order.
    QList<QPointer<QWidget>> reached;
    // What answers a sheet that waits for the user once its work is done: its commit, else its one
    // button besides its way out (a question's "Change"), else its one button (an "OK"); its way
    // out only with `wayOutToo`.
    QWidget* answerOf(QWidget* top, bool wayOutToo) const {
        const Surface s{top, QString(), 1, true};
        QList<QWidget*> buttons;
        QList<QWidget*> answers;
        for (QWidget* w : controlsOf(top)) {
            if (!qobject_cast<QPushButton*>(w) || !pressable(w)) continue;
            if (commits(s, w) && !isWayOut(s, w)) return w;
            buttons << w;
            if (!isWayOut(s, w)) answers << w;
        }
        if (answers.size() == 1 && buttons.size() == 2) return answers.front();
        if (buttons.size() != 1 || (isWayOut(s, buttons.front()) && !wayOutToo)) return nullptr;
        return buttons.front();
    }

    // What a control sits on: the view on a popup's mask (a form, or a picker shown in its place),
    // else its window.
    static QWidget* sheetOf(QWidget* control) {
        QWidget* sheet = control;
        while (sheet->parentWidget() && !qobject_cast<MaskView*>(sheet->parentWidget()) && !sheet->isWindow()) sheet = sheet->parentWidget();
        return sheet;
    }
    // A sheet with nothing on it but `control` (a notice's "OK"): leaving it is its way out, not work done.
    static bool onlyControlOf(QWidget* control) {
        const QList<QWidget*> controls = controlsOf(rootOf(control));
        return std::none_of(controls.begin(), controls.end(), [control](QWidget* w) { return w != control && (pressable(w) || takesText(w)); });
    }

    // A kept press made last, its form filled in (with `fill`; a choice of its own is made alone), and let succeed: Return with the keyboard on it
    // (Space where Return did nothing), else a click. Whatever follows it is answered once the
    // screen has stood still three seconds on the clock (a result's or a done sheet's only way out
    // after ten, so that a sheet at work is never cancelled), until the sheet the press was on has
    // gone and nothing it opened is left, or two minutes have passed; then where the keyboard
    // landed is judged against the control the sheet was opened from.
    void pressToSucceed(const QString& path, QWidget* control, bool keyboard, bool fill = true) {
        QPointer<QWidget> pressedOne = control;
        QPointer<QWidget> sheet = sheetOf(control);
        const QString name = shownName(control);
        // On a screen of the window itself (a device's settings), the part of it holding its form.
        if (sheet == mainWindow) sheet = formOf(control);
        if (!sheet) {
            log << QStringLiteral("not run, no form of its own: %1 \"%2\"").arg(path, name);
            return;
        }
        if (onlyControlOf(control)) {
            log << QStringLiteral("a notice, left by its only button: %1 \"%2\"").arg(path, name);
            return;
        }
        if (fill) fillIn(control);
        if (!pressedOne || !pressedOne->isVisible()) {
            log << QStringLiteral("not run, gone as its form was filled in: %1 \"%2\"").arg(path, name);
            return;
        }
        const Snapshot before = Snapshot::take();
        if (keyboard) {
            control->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Return);
            settle();
            if (!changedSince(before, pressedOne) && pressedOne && focus() == pressedOne) {
                key(Qt::Key_Space);
                settle();
            }
        } else {
            clickOn(control);
            settle();
        }
        // Done: the sheet gone, and on top only what was up under it before the press.
        const auto done = [&] {
            QWidget* top = topSurface();
            return (!sheet || !sheet->isVisible()) && (top == mainWindow || before.has(before.windows, top) || before.has(before.masks, top)) &&
                   (!top || !sheet || !top->isAncestorOf(sheet));
        };
        QPointer<QWidget> lastPressed = pressedOne;
        Snapshot pressedAt = before;
        std::optional<Snapshot> filledAt;
        Snapshot last = Snapshot::take();
        int answers = 0;
        for (int round = 0, stillFor = 0; round < 240 && !done(); ++round) {
            settle();
            const Snapshot now = Snapshot::take();
            stillFor = now.sameAs(last) && !TestUtil::answersPending() ? stillFor + 1 : 0;
            last = now;
            if (stillFor < 6 || done()) continue;
            QWidget* top = topSurface();
            QWidget* answer = top == mainWindow ? nullptr : answerOf(top, stillFor >= 20);
            if (!answer) {
                // A next step whose commit waits for its form (a code and a new password asked for):
                // its form filled in once as it shows.
                if (top != mainWindow && typeInto && (!filledAt || !filledAt->sameAs(now))) {
                    fillForm(top, nullptr, false);
                    filledAt = Snapshot::take();
                    stillFor = 0;
                }
                continue;
            }
            // The same press again on the same screen: its sheet waits for what the press could not
            // give it. A sheet's next step (a code asked for after the address) is filled in and sent.
            if ((answer == lastPressed && now.sameAs(pressedAt)) || answers >= 6) break;
            QPointer<QWidget> next = answer;
            fillIn(answer);
            if (!next || !next->isVisible()) continue;
            log << QStringLiteral("answered as it waits after the press: %1 > %2 \"%3\"").arg(path, keyOf(next), shownName(next));
            lastPressed = next;
            pressedAt = Snapshot::take();
            ++answers;
            stillFor = 0;
            next->setFocus(Qt::TabFocusReason);
            key(Qt::Key_Return);
            settle();
        }
        if (!done()) {
            QWidget* top = topSurface();
            QString what = sheet && sheet->isVisible() ? QStringLiteral(": its sheet ") + QString::fromLatin1(sheet->metaObject()->className())
                                                       : QStringLiteral(": then ") + QString::fromLatin1(sheetDialog(top)->metaObject()->className());
            // What it says now that it did not before the press (why it waits).
            for (QLabel* said : top->findChildren<QLabel*>()) {
                if (said->isVisible() && !said->text().trimmed().isEmpty() && !before.shown.contains(said)) what += QStringLiteral(", \"") + said->text().simplified() + QLatin1Char('"');
            }
            report(path, nullptr, Rule::successStays, name + what);
            return;
        }
        // The sheet was opened from the last control the way pressed that is still there.
        QPointer<QWidget> from;
        for (auto it = reached.rbegin(); it != reached.rend() && !from; ++it) {
            if (*it && (*it)->isVisible()) from = *it;
        }
        landedAfterSuccess(path, name, from);
    }

    // A sheet opened from a page with nothing on it to press but its way out, that may end by what
    // it does (a second device awaited): the clock runs fifteen seconds on it. True when it ended
    // meanwhile; where the keyboard went is judged then.
    bool endsOnItsOwn(const Surface& sheet, const QPointer<QWidget>& opener, const QString& name) {
        QPointer<QWidget> root = sheet.root;
        if (!sheet.isSheet || !root || listsChoices(root)) return false;
        for (QWidget* w : controlsOf(root)) {
            if (takesText(w) || (pressable(w) && !isWayOut(sheet, w))) return false;
        }
        for (int round = 0; round < 30 && root && root->isVisible(); ++round) settle();
        if (root && root->isVisible()) return false;
        landedAfterSuccess(sheet.path, name, opener);
        return true;
    }

    // A sheet has ended by what it did, opened from `from` (null when that is gone): the keyboard
    // is where Return and Space start nothing, nearest `from` where it is still shown, never on it,
    // and Return there starts nothing.
    void landedAfterSuccess(const QString& path, const QString& name, const QPointer<QWidget>& from) {
        // The window system makes the window active again once its sheet has gone.
        if (!QApplication::activeWindow() || QApplication::activeWindow()->isHidden()) activate(mainWindow);
        const Snapshot last = standStill(Snapshot::take());
        succeeded << path;
        QWidget* at = focus();
        const QString where = at ? keyOf(at) + QStringLiteral(" \"") + shownName(at) + QLatin1Char('"') : QStringLiteral("nowhere");
        log << QStringLiteral("ended by what it did, the keyboard on %1: %2 \"%3\"").arg(where, path, name);
        if (!at) {
            report(path, nullptr, Rule::successNowhere, name);
        } else if (at == from && !qobject_cast<QAbstractItemView*>(at)) {
            // A list that is one stop is the place of its records: after its record's own action
            // (a product deleted) the keyboard rests on the record that took its place, and the
            // rules below judge that it starts nothing.
            report(path, at, Rule::successOnOpener, name);
        } else if (!TabOrder::startsNothing(at)) {
            report(path, at, Rule::successStarts, name + QStringLiteral(", on ") + where);
        } else if (from && from->isVisible() && from->window() == at->window() && !TabOrder::startsNothing(from)) {
            QWidget* nearest = TabOrder::landingFor(from);
            if (nearest && nearest != at)
                report(path, at, Rule::successNotNearest, name + QStringLiteral(", on ") + where + QStringLiteral(", not on ") + keyOf(nearest));
        }
        returnStartsNothing(path, name, last, Rule::startedAfterSuccess, QStringLiteral("ended by what it did"));
    }

    // Kinds in `now` more often than in `then`.
    static QStringList added(const QStringList& then, const QStringList& now) {
        QHash<QString, int> count;
        for (const QString& kind : then) ++count[kind];
        QStringList out;
        for (const QString& kind : now) {
            if (--count[kind] < 0 && !out.contains(kind)) out << kind;
        }
        return out;
    }
    // `control` on `surface` was pressed with Return (`before` shown before it). Where the press made
    // it go (it or its surface deleted or hidden) and opened no sheet or popup in its place, Return is
    // pressed again where the keyboard went, once the screen stands still: it must start nothing. What
    // a device keeps doing on its own (its polls) is told from what the press started by a moment as
    // long without a press.
    void returnAgainIfGone(const QString& path, const QPointer<QWidget>& control, const QPointer<QWidget>& surface, const QString& name,
                           const Snapshot& before) {
        if (!sentSoFar || holdBackend) return;
        const bool gone = !control || !control->isVisible() || !surface || !surface->isVisible();
        if (!gone) return;
        const Snapshot after = Snapshot::take();
        if (!after.newWindows(before).isEmpty() || !after.newMasks(before).isEmpty()) return;
        const Snapshot last = standStill(after);
        // A sheet that came meanwhile of its own has the keyboard now, not the place it was handed to.
        if (!last.newWindows(after).isEmpty() || !last.newMasks(after).isEmpty()) {
            log << QStringLiteral("gone with its press, a sheet came meanwhile: %1 \"%2\"").arg(path, name);
            return;
        }
        returnStartsNothing(path, name, last, Rule::startedAfterGone, QStringLiteral("gone with its press"));
    }
    // What a press set going ends first (a device restarting, reconnecting and offering what it
    // offers): the screen has stood still for two seconds on the clock, or fifteen have passed. What
    // shows then.
    Snapshot standStill(const Snapshot& from) {
        Snapshot last = from;
        for (int stillFor = 0, round = 0; stillFor < 4 && round < 30; ++round) {
            settle();
            const Snapshot now = Snapshot::take();
            stillFor = now.sameAs(last) ? stillFor + 1 : 0;
            last = now;
        }
        return last;
    }
    // Return where the keyboard is, the screen standing still as `last` shows it: it must start
    // nothing (no request, no device command, no sheet, no page), else a finding by `rule`. What a
    // device keeps doing on its own (its polls) is told from what the press started by a moment as
    // long without a press. What it opened is closed again.
    void returnStartsNothing(const QString& path, const QString& name, const Snapshot& last, const QString& rule, const QString& why) {
        // Judged from a standstill: what the press before it started, and any timer that would fall
        // due while the quiet moment and the Return are judged, has run to its end.
        QString left;
        if (!workEnded(2 * kJudgedSeconds + 0.5, left)) {
            report(path, nullptr, Rule::workNeverEnded, name + QStringLiteral(", ") + why + QStringLiteral(": ") + left);
            return;
        }
        const QStringList commandsThen = deviceCommandsSoFar ? deviceCommandsSoFar() : QStringList();
        settle();
        const QStringList commandsQuiet = deviceCommandsSoFar ? deviceCommandsSoFar() : QStringList();
        const QStringList ownWork = added(commandsThen, commandsQuiet);
        const Snapshot still = Snapshot::take();
        const bool moving = !still.sameAs(last);
        QWidget* at = focus();
        const QString where = at ? keyOf(at) + QStringLiteral(" \"") + shownName(at) + QLatin1Char('"') : QStringLiteral("nowhere");
        const qsizetype sent = sentSoFar ? sentSoFar().size() : 0;
        log << QStringLiteral("%1, Return again on %2: %3 \"%4\"").arg(why, where, path, name);
        key(Qt::Key_Return);
        settle();
        QStringList started;
        if (sentSoFar) {
            for (const QString& request : sentSoFar().mid(sent)) started << QStringLiteral("request ") + request;
        }
        if (deviceCommandsSoFar) {
            for (const QString& kind : added(commandsQuiet, deviceCommandsSoFar())) {
                if (!ownWork.contains(kind)) started << QStringLiteral("device command ") + kind;
            }
        }
        const Snapshot now = Snapshot::take();
        const QList<QWidget*> windows = now.newWindows(still);
        const QList<QWidget*> masks = now.newMasks(still);
        if (!windows.isEmpty() || !masks.isEmpty()) started << QStringLiteral("a sheet");
        else if (!moving && now.newControls(still) > 0) started << QStringLiteral("a page");
        if (!started.isEmpty())
            report(path, nullptr, rule, name + QStringLiteral(", the keyboard on ") + where + QStringLiteral(": ") + started.join(QStringLiteral(", ")));
        // What the second press opened is closed again.
        for (QWidget* w : windows) closeHard(w);
        for (QWidget* m : masks) closeHard(m);
    }

    // The fake clock's seconds a press is judged over (settle's five tenths).
    static constexpr double kJudgedSeconds = 0.5;
    // Seconds on the clock a wait runs timers that keep falling due soon (something ticking on its
    // own, which the quiet moment before a Return tells from what the Return starts) before it
    // leaves them ticking.
    static constexpr double kTickingSeconds = 5.0;
    // Waits until the work under way has ended: no device command awaiting its answer and no report
    // of the simulated devices on its way (SimHidBackend::deviceWorkUnderWay), no request and no
    // task on a serial queue (TestUtil::realWorkPending), no slide or fade running, and no timer of
    // the fake clock due within `horizon` seconds (a page's refresh cycle, a command's time-out, a
    // device's restart), each run on the clock and what it set going let end in turn. The clock
    // moves in tenths of a second for the devices and the timers; requests, queued tasks and slides
    // are waited for in real time. False after the patience in real time, with what was still under
    // way in `left`.
    bool workEnded(double horizon, QString& left) {
        auto* clock = dynamic_cast<FakeScheduler*>(&Platform::Scheduler::instance());
        QDeadlineTimer deadline(patienceMs);
        double ticked = 0;
        for (;;) {
            const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
            if (TestUtil::animating()) TestUtil::waitForAnimations(remaining());
            if (TestUtil::realWorkPending()) TestUtil::waitForRealWork(remaining());
            const bool devices = SimHidBackend::deviceWorkUnderWay();
            const std::optional<std::chrono::milliseconds> next = clock ? clock->untilNextTimer() : std::nullopt;
            const bool timerDue = next && *next <= Platform::seconds(horizon) && ticked < kTickingSeconds;
            if (!devices && !timerDue && !TestUtil::animating() && !TestUtil::realWorkPending()) {
                // What the last of it handed to the main thread has run, and started nothing more.
                TestUtil::processEvents();
                reportUnansweredDeviceCommands();
                if (!SimHidBackend::deviceWorkUnderWay() && !TestUtil::realWorkPending() && !TestUtil::animating()) return true;
            } else {
                settle(1);
                if (!devices && timerDue) {
                    ticked += 0.1;
                    if (ticked >= kTickingSeconds) log << QStringLiteral("timers kept falling due within %1 s; left ticking: %2").arg(horizon).arg(pressing);
                }
            }
            // Every way round the loop meets the patience: work that keeps coming back as it is let
            // end (what the main thread ran starting more) gives up too, saying what was left.
            if (deadline.hasExpired()) {
                left = SimHidBackend::deviceWorkDescription();
                if (TestUtil::realWorkPending()) left += QStringLiteral(", a request or a queued task under way");
                if (TestUtil::animating()) left += QStringLiteral(", a slide running");
                const std::optional<std::chrono::milliseconds> due = clock ? clock->untilNextTimer() : std::nullopt;
                if (due && *due <= Platform::seconds(horizon) && ticked < kTickingSeconds) left += QStringLiteral(", a timer due in %1 ms").arg(due->count());
                return false;
            }
        }
    }

    // A device command whose answer never came, ended by its time-out, is a finding of the press
    // under way: the simulated devices answer everything the application asks.
    void reportUnansweredDeviceCommands() {
        const QStringList timedOut = SimHidBackend::takeTimedOutCommands();
        if (!timedOut.isEmpty()) report(pressing, nullptr, Rule::deviceNoAnswer, timedOut.join(QStringLiteral(", ")));
    }

    // Presses `control` with the backend holding every answer (Return, else Space, with the keyboard
    // on it; else a click) and, when that sent a request, presses it again and judges the wait.
    void pressHeld(const QString& path, QWidget* control, bool keyboard, bool commit = false) {
        QPointer<QWidget> button = control;
        const bool isButton = qobject_cast<QAbstractButton*>(control) != nullptr;
        QPointer<QWidget> form = rootOf(control);
        fillIn(control);
        if (!button || !button->isVisible()) return;
        QList<QPair<QPointer<QWidget>, QString>> typed;
        for (QWidget* w : controlsOf(form)) {
            if (takesText(w)) typed << qMakePair(QPointer<QWidget>(w), typedText(w));
        }
        const QString name = shownName(button);
        const qsizetype before = sentSoFar().size();
        const qsizetype found = findings.size();
        bool judged = false;
        holding = true;
        holdBackend(true);
        auto press = [&] {
            if (!button) return;
            if (keyboard) {
                button->setFocus(Qt::TabFocusReason);
                key(Qt::Key_Return);
            } else {
                clickOn(button);
            }
            settle();
        };
        const Snapshot shown = Snapshot::take();
        press();
        if (keyboard && sentSoFar().size() == before && !changedSince(shown, button) && button && focus() == button) {
            key(Qt::Key_Space);
            settle();
        }
        const QStringList first = sentSoFar().mid(before);
        // A press that opened something (a sheet, a popup) is followed as the walk follows it.
        const Snapshot now = Snapshot::take();
        if (!first.isEmpty() && now.newWindows(shown).isEmpty() && now.newMasks(shown).isEmpty()) {
            ++judgedPresses;
            judged = true;
            log << QStringLiteral("sent %1 and pressed again while waiting: %2 \"%3\"").arg(first.join(QLatin1Char(',')), path, name);
            auto judge = [&](const QString& when) {
                if (!button || !button->isVisible() || !form || !form->isVisible()) {
                    report(path, nullptr, Rule::waitForm, name + when);
                    return;
                }
                if (keyboard && focus() != button)
                    report(path, button, Rule::waitKeyboard, name + when + (focus() ? QStringLiteral(", on ") + keyOf(focus()) : QString()));
                if (shownName(button) != name) report(path, button, Rule::waitName, name + when);
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
                if (!iface || !iface->state().disabled) report(path, button, Rule::waitReads, name + when);
                for (const auto& [field, text] : typed) {
                    if (!field || typedText(field) != text) report(path, button, Rule::waitForm, name + when + QStringLiteral(": a field lost \"") + text + QLatin1Char('"'));
                }
            };
            judge(QStringLiteral(" (after the first press)"));
            const qsizetype afterFirst = sentSoFar().size();
            if (button && button->isVisible()) {
                if (keyboard) key(Qt::Key_Return);
                else clickOn(button);
                settle();
                if (keyboard && button && focus() == button) {
                    key(Qt::Key_Space);
                    settle();
                }
            }
            for (const QString& again : sentSoFar().mid(afterFirst)) {
                if (first.contains(again)) report(path, button, Rule::sentTwice, name + QStringLiteral(": ") + again);
            }
            judge(QStringLiteral(" (after the second press)"));
        }
        // A sheet's commit is refused, so it changes nothing and the presses kept after it still
        // find their way; what any other press asked is answered.
        if (judged && commit && failHeld) failHeld();
        holdBackend(false);
        holding = false;
        const qsizetype logged = log.size();
        settle();
        // A link in a text that only asks where to go and hands the address to the browser submits
        // nothing; a button that does so waits for its answer as every button that sends does.
        if (!first.isEmpty() && !isButton && std::any_of(log.begin() + logged, log.end(), [](const QString& line) { return line.startsWith(QLatin1String("address handed")); })) {
            findings.erase(std::remove_if(findings.begin() + found, findings.end(), [](const Finding& f) { return Rule::aboutWaiting(f.rule); }), findings.end());
            log << QStringLiteral("a link, not judged: %1 \"%2\"").arg(path, name);
        }
    }

private:
    bool holding = false;
    QSet<QString> pressed;
    QString pressing;
    bool acted = false;
    std::unique_ptr<QTimer> loopWatch;
};

}  // namespace SurfaceWalk

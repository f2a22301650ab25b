#include "common/ViewController/WindowSheet.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "Extensions/TabOrder.h"
#include "Platform/NotificationCenter.h"
#include "Extensions/ViewAccessibility.h"
#include "common/View/MaskView.h"
#include "common/View/NoticeKeys.h"
#include "common/View/SheetKeys.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace {
const char* const kFollowerName = "tarvoSheetFollower";
const char* const kLifeName = "tarvoSheetLife";
const char* const kLandingName = "tarvoSheetLanding";
const char* const kWorkDone = "tarvoSheetWorkDone";
int g_shown = 0;

// Announces its sheet's coming up and its end, once each, whichever way it ends. Only the
// application shows and ends a sheet: the window system's hide (the window minimised, the desktop
// shown) and its show on the way back are not the sheet's end and beginning.
class SheetLife : public QObject {
public:
    explicit SheetLife(QDialog* sheet) : QObject(sheet) {
        setObjectName(QLatin1String(kLifeName));
        sheet->installEventFilter(this);
    }
    ~SheetLife() override { end(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->spontaneous()) return false;
        if (event->type() == QEvent::Show) begin(static_cast<QWidget*>(watched)->parentWidget());
        else if (event->type() == QEvent::Hide) end();
        return false;
    }

private:
    void begin(QWidget* window) {
        if (m_up) return;
        m_up = true;
        m_window = window;
        ++g_shown;
        Platform::NotificationCenter::defaultCenter().post(QLatin1String(WindowSheet::kWillBeginSheet), m_window);
    }
    void end() {
        if (!m_up) return;
        m_up = false;
        --g_shown;
        Platform::NotificationCenter::defaultCenter().post(QLatin1String(WindowSheet::kDidEndSheet), m_window);
    }
    bool m_up = false;
    QPointer<QWidget> m_window;
};

// Where the keyboard goes when its sheet ends. Left by its way out (Escape, its Cancel, close or
// back pressed, its window closed), the window gives the keyboard back to the control it was on, as
// the window system does. Closed by what it did (paired, sent, installed) or on its own, the keyboard
// lands nearest that control where Return and Space start nothing (TabOrder::landingFor), so a
// second Return starts nothing. The move is made from the event loop, once the window has taken
// the keyboard back, and only where it left it: a control the application gave the keyboard
// meanwhile, the next sheet of a flow or a popup over the window keeps it.
class SheetLanding : public QObject {
public:
    SheetLanding(QDialog* sheet, QWidget* window) : QObject(sheet), m_sheet(sheet), m_window(window) {
        setObjectName(QLatin1String(kLandingName));
        m_from = window->focusWidget();
        // A control on a popup: that popup gives the keyboard back by its own rule if it goes first.
        bool onPopup = false;
        for (QWidget* up = m_from ? m_from->parentWidget() : nullptr; up && up != window; up = up->parentWidget()) {
            m_fromHolders << up;
            onPopup = onPopup || qobject_cast<MaskView*>(up);
        }
        m_hadFrom = m_from && !onPopup;
        m_byKeyboard = KeyboardFocusRing::lastMoveByKeyboard();
        qApp->installEventFilter(this);
    }
    ~SheetLanding() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease && type != QEvent::Hide && type != QEvent::Close)
            return false;
        if (!m_sheet || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_sheet && !m_sheet->isAncestorOf(widget)) return false;
        if (type == QEvent::KeyPress) {
            // The last press on the sheet tells how it is left: Escape, or its way out pressed.
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool presses = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
            m_wayOut = key == Qt::Key_Escape || (presses && SheetKeys::isCancelButton(widget));
        } else if (type == QEvent::MouseButtonRelease) {
            m_wayOut = SheetKeys::isCancelButton(widget);
        } else if (type == QEvent::Close && widget == m_sheet && event->spontaneous()) {
            m_wayOut = true;  // its window closed by the desktop
        } else if (type == QEvent::Hide && widget == m_sheet && !event->spontaneous() && (!m_wayOut || m_sheet->property(kWorkDone).toBool())) {
            landLater();
        }
        return false;
    }

private:
    void landLater() {
        QWidget* window = m_window;
        if (!window) return;
        QPointer<QDialog> sheet = m_sheet;
        QPointer<QWidget> from = m_from;
        const bool hadFrom = m_hadFrom;
        const QList<QPointer<QWidget>> holders = m_fromHolders;
        const bool byKeyboard = m_byKeyboard;
        QMetaObject::invokeMethod(window, [window, sheet, from, hadFrom, holders, byKeyboard] {
            if (!window->isVisible() || MaskView::holdsKeyboard(window)) return;
            // The next sheet of the flow is up: it ends by its own rule.
            for (auto* other : window->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (other != sheet && other->isVisible() && other->isModal()) return;
            }
            // Given elsewhere meanwhile (a page closing with the sheet gave it back to its opener).
            // Passed on by the window itself while the sheet held the keys (the control it came
            // from deleted by what the sheet did, or still shown where it was), it is no place
            // given: on a control that starts something there, the keyboard lands by the rule.
            QWidget* focus = window->focusWidget();
            const bool shown = from && from->isVisible() && from->window() == window;
            const bool movedByWindow = (shown || (hadFrom && !from)) && !TabOrder::startsNothing(focus);
            if (focus && focus != from && !movedByWindow) return;
            // Nearest the control it came from; that control gone with a popup closing under the
            // sheet, that popup gives the keyboard back by its own rule.
            QWidget* to = nullptr;
            if (from) to = shown && TabOrder::startsNothing(from) ? from.data() : TabOrder::landingFor(from);
            // Gone: in the smallest holder of it still shown (the list its card was in, its page).
            for (const QPointer<QWidget>& holder : holders) {
                if (to || from || !hadFrom) break;
                if (holder && holder->isVisible() && holder->window() == window) to = TabOrder::landingIn(holder);
            }
            if (!to && (shown || (!from && !focus && byKeyboard))) to = TabOrder::landingIn(window);
            if (to && to != focus) to->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::PopupFocusReason);
        }, Qt::QueuedConnection);
    }

    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_from;
    // It came from a control of the window itself (not of a popup on it).
    bool m_hadFrom = false;
    // What held the control it came from, the nearest first.
    QList<QPointer<QWidget>> m_fromHolders;
    bool m_byKeyboard = false;
    bool m_wayOut = false;
};

// Where a presented sheet belongs: at the top centre of its window, inside it.
QPoint placeOf(const QDialog* sheet, const QWidget* window) {
    const int x = std::max(0, (window->width() - sheet->width()) / 2);
    return window->mapToGlobal(QPoint(x, 0));
}

// Keeps its sheet at the top of the window it sits on: when the window moves or changes size, and
// when the desktop moves the sheet itself (a window manager putting it where it chose as it maps
// it, or back where it once stood) or the sheet changes size.
class SheetFollower : public QObject {
public:
    SheetFollower(QDialog* sheet, QWidget* window) : QObject(sheet), m_sheet(sheet), m_window(window) {
        setObjectName(QLatin1String(kFollowerName));
        window->installEventFilter(this);
        sheet->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Escape that no control of the sheet took: the sheet's way-out button when it has one it
        // can press now, else the dialog's own rejection.
        // (The sheet is this object's parent: compared as a plain object, as it may be mid-destruction.)
        if (watched == parent()) {
            followRestore(event);
            followDesktop(event);
            if (event->type() != QEvent::KeyPress) return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                return SheetKeys::pressCancel(static_cast<QWidget*>(watched));
            return false;
        }
        if (watched == m_window && m_sheet && m_sheet->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            m_refusedAt.reset();
            WindowSheet::place(m_sheet);
        }
        return false;
    }
    // The window back from a minimise: the sheet comes back over it, where the window is now.
    void followRestore(QEvent* event) {
        if (event->type() == QEvent::Show && event->spontaneous() && m_sheet && m_sheet->isVisible()) {
            m_refusedAt.reset();
            WindowSheet::place(m_sheet);
        }
    }
    QWidget* window() const { return m_window; }

private:
    // The sheet moved or changed size away from its place: it goes back once the event loop runs
    // again (the desktop's moves and the sheet's own settle first, and a burst of them is answered
    // once). Its own placement arrives where it belongs and asks nothing more. A desktop that puts
    // it back on the very spot it chose before (one that keeps windows off a panel, or holds the
    // sheet while it maps it) keeps it there until the window moves or the sheet shows again:
    // the two never take turns.
    void followDesktop(QEvent* event) {
        if (event->type() == QEvent::Show && !event->spontaneous()) m_refusedAt.reset();
        if ((event->type() != QEvent::Move && event->type() != QEvent::Resize) || !m_sheet || !m_sheet->isVisible() || m_checking) return;
        m_checking = true;
        QMetaObject::invokeMethod(this, [this] {
            m_checking = false;
            QWidget* window = m_sheet ? m_sheet->parentWidget() : nullptr;
            if (!window || !m_sheet->isVisible()) return;
            const QPoint at = m_sheet->pos();
            const QSize size = m_sheet->size();
            if (at == placeOf(m_sheet, window)) return;
            // Only a move refuses a place: a sheet of another size has a place of its own.
            if (size != m_refusedSize) m_refusedAt.reset();
            if (m_refusedAt == at) return;
            m_refusedAt = at;
            m_refusedSize = size;
            WindowSheet::place(m_sheet);
        }, Qt::QueuedConnection);
    }

    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_window;
    bool m_checking = false;
    // Where the desktop put the sheet the last time it was placed again, and the sheet's size then.
    std::optional<QPoint> m_refusedAt;
    QSize m_refusedSize;
};

// A sheet opened from the keyboard: once its window is active, its first control takes the focus as
// the keys move it, so its focus ring shows (a window's activation hands it over without one).
class KeyboardFirstFocus : public QObject {
public:
    explicit KeyboardFirstFocus(QDialog* sheet) : QObject(sheet), m_sheet(sheet) {
        // Its window's own activation (not only the window under it being active) hands it the
        // focus: the keys' hand-over waits for it, so the focus arrives once.
        if (QApplication::activeWindow() == sheet) QMetaObject::invokeMethod(this, [this] { handOver(); }, Qt::QueuedConnection);
        else sheet->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The activation gives the focus after this event: the keys' hand-over comes after it. A
        // sheet closed first keeps its next opening to itself; one only minimised with its window
        // still waits for its activation.
        if (event->type() == QEvent::WindowActivate) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] { handOver(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    void handOver() {
        if (m_sheet && m_sheet->isVisible()) {
            QWidget* first = m_sheet->focusWidget();
            if (!first) first = TabOrder::stopsIn(m_sheet, true).value(0);
            if (first && first != m_sheet) {
                // Already given it by the activation, it keeps it and shows it as the keys give it:
                // taken and given again, it would be announced twice.
                if (first->hasFocus()) KeyboardFocusRing::showAround(first);
                else first->setFocus(Qt::TabFocusReason);
            }
        }
        deleteLater();
    }
    QPointer<QDialog> m_sheet;
};

// Qt's dialog, as it shows, tells its focus control it has the focus before its window has it; the
// window's activation gives it the focus a moment later, and it would be announced twice. The
// first word, to a control that has no focus, is kept from it while the sheet opens.
class EarlyFocusWord : public QObject {
public:
    // Ahead of every other listener of the application, which would hear it first otherwise.
    explicit EarlyFocusWord(QWidget* control) : m_control(control) { qApp->installEventFilter(this); }
    ~EarlyFocusWord() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        return watched == m_control && event->type() == QEvent::FocusIn && !m_control->hasFocus();
    }

private:
    QPointer<QWidget> m_control;
};
}

namespace WindowSheet {

bool present(QDialog* sheet, QWidget* presenter) {
    if (!sheet || !presenter) return false;
    QWidget* window = presenter->window();
    const Qt::WindowFlags flags = Qt::Sheet | Qt::FramelessWindowHint;
    if (sheet->parentWidget() != window || (sheet->windowFlags() & flags) != flags) sheet->setParent(window, flags);
    sheet->setWindowModality(Qt::WindowModal);
    auto* follower = static_cast<SheetFollower*>(sheet->findChild<QObject*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly));
    if (follower && follower->window() != window) {
        delete follower;
        follower = nullptr;
    }
    if (!follower) new SheetFollower(sheet, window);
    if (!sheet->findChild<QObject*>(QLatin1String(kLifeName), Qt::FindDirectChildrenOnly)) new SheetLife(sheet);
    const bool byKeyboard = KeyboardFocusRing::lastMoveByKeyboard();
    // Where the keyboard is now: it comes back there, or lands nearest it, when the sheet ends.
    delete sheet->findChild<QObject*>(QLatin1String(kLandingName), Qt::FindDirectChildrenOnly);
    sheet->setProperty(kWorkDone, false);
    new SheetLanding(sheet, window);
    ViewAccessibility::nameAsSheet(sheet);
    // The keyboard goes straight to the sheet's default button as its window takes it, never first
    // to the sheet itself (read as its title) nor to another control on the way.
    if (!sheet->focusWidget()) {
        for (auto* button : sheet->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisibleTo(sheet) && (button->focusPolicy() & Qt::TabFocus)) {
                button->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // Opened by itself, it is a notice: the keys on their way as it opens are not its.
    NoticeKeys::applyRule(sheet);
    {
        EarlyFocusWord early(sheet->focusWidget() ? sheet->focusWidget() : sheet);
        sheet->open();
    }
    place(sheet);
    if (byKeyboard) new KeyboardFirstFocus(sheet);
    return true;
}

int shownCount() { return g_shown; }

void markWorkDone(QDialog* sheet) {
    if (sheet) sheet->setProperty(kWorkDone, true);
}

void place(QDialog* sheet) {
    QWidget* window = sheet ? sheet->parentWidget() : nullptr;
    if (!window) return;
    sheet->move(placeOf(sheet, window));
}

} // namespace WindowSheet

#include "AppStyle/KeyboardUse.h"

#include "Extensions/TabOrder.h"
#include "common/View/InputAwareApplication.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

namespace {

// Room left round a control scrolled into view, so its ring shows whole.
constexpr int kScrollMargin = 8;

bool byKeys(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

bool isReturn(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier);
}

// Controls whose Return means something of its own: the text fields (a line's Return confirms the
// popup it is on), the choosers, and the lists and text views.
bool keepsItsReturn(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w);
}

class Keys : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return key(widget, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn: focusIn(widget, static_cast<QFocusEvent*>(event)->reason()); break;
        case QEvent::FocusOut:
            // Disabled while it had the keyboard: the window passes the keyboard on along its whole
            // Tab order; once that is done it goes where it belongs.
            if (!widget->isEnabled() && !widget->isWindow() && m_keyboardUse) passOnLater(widget, QApplication::focusWidget());
            break;
        case QEvent::Hide:
            // Hidden with the keyboard on it (also with the holder it lies in): the window is still
            // hiding and passing the keyboard on, so it goes where it belongs once that is done.
            if (widget == QApplication::focusWidget() && !widget->isWindow() && !event->spontaneous() && m_keyboardUse) {
                passOnLater(widget, passedTo(widget));
            }
            break;
        case QEvent::Show:
        case QEvent::EnabledChange:
            if (widget == m_away) {
                QMetaObject::invokeMethod(this, [this] { comeBack(); }, Qt::QueuedConnection);
            }
            break;
        case QEvent::MouseButtonPress: forget(); break;
        default: break;
        }
        return false;
    }

private:
    // ------------------------------------------------------------- Return presses as Space does

    bool key(QWidget* widget, QKeyEvent* key) {
        if (key == m_space) {
            // The Space sent for a Return went past the control it was for: that control takes no
            // Space, and nothing round it acts on this one.
            if (widget != m_spaceFor) {
                m_spaceRefused = true;
                return true;
            }
            return false;
        }
        // Where the keyboard landed when its control went, the keys that press start nothing, there
        // or round it (a sheet's default button); the control gone still takes the keyboard back when it
        // comes back.
        if (TabOrder::isLanding(widget) && widget == QApplication::focusWidget() && !(key->modifiers() & ~Qt::KeypadModifier) &&
            (isReturn(key) || key->key() == Qt::Key_Space || key->key() == Qt::Key_Select)) {
            key->accept();
            return true;
        }
        if (key->type() == QEvent::KeyPress && widget == m_standIn && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            forget();  // the user acts where the keyboard is now
        }
        if (!isReturn(key) || widget != QApplication::focusWidget() || keepsItsReturn(widget)) return false;
        if (key->type() == QEvent::KeyRelease || InputAwareApplication::isRepeat(key)) return widget == m_pressed;
        m_pressed = nullptr;
        // Pressed as by Space: down, then up, with what either does.
        QPointer<QWidget> pressed = widget;
        if (!sendSpace(widget, QEvent::KeyPress)) return false;
        if (pressed) sendSpace(pressed, QEvent::KeyRelease);
        m_pressed = pressed;
        return true;
    }

    // Sends `widget` a Space of `type`; false when it does not take it.
    bool sendSpace(QWidget* widget, QEvent::Type type) {
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent* outer = m_space;
        QPointer<QWidget> outerFor = m_spaceFor;
        const bool outerRefused = m_spaceRefused;
        m_space = &space;
        m_spaceFor = widget;
        m_spaceRefused = false;
        QCoreApplication::sendEvent(widget, &space);
        const bool taken = !m_spaceRefused && space.isAccepted();
        m_space = outer;
        m_spaceFor = outerFor;
        m_spaceRefused = outerRefused;
        return taken;
    }

    // ------------------------------------------------------------- scrolled into view

    void focusIn(QWidget* widget, Qt::FocusReason reason) {
        if (widget->isWindow()) return;
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_keyboardUse = byKeys(reason);
            if (!m_moving && !m_passing && widget != m_away) forget();
        }
        if (!byKeys(reason)) return;
        // Innermost first: each scroll area round the control shows it.
        for (QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(w);
            if (area && area->widget() && area->widget()->isAncestorOf(widget)) area->ensureWidgetVisible(widget, kScrollMargin, kScrollMargin);
        }
    }

    // ------------------------------------------------------------- a control going away

    // Nothing moves the keyboard while the window is still hiding, disabling or passing it on: the
    // widgets being walked then must stay as they are. The move is made from the event loop, once
    // the window has passed the keyboard on to `windowsPick` (the next control of its Tab order,
    // which may go away in turn); a control the application gave the keyboard meanwhile keeps it.
    void passOnLater(QWidget* gone, QWidget* windowsPick) {
        ++m_passing;
        if (windowsPick) m_windowsPicks << windowsPick;
        QMetaObject::invokeMethod(this, [this, gone = QPointer(gone)] {
            QWidget* focus = QApplication::focusWidget();
            const bool leftByWindow = !focus || focus == gone || m_windowsPicks.contains(focus);
            if (--m_passing == 0) m_windowsPicks.clear();
            if (gone && leftByWindow) wentAway(gone);
        }, Qt::QueuedConnection);
    }

    // Where the window passes the keyboard on from `gone`, hidden under it: the next control of its
    // Tab order that is shown, enabled and takes Tab.
    static QWidget* passedTo(QWidget* gone) {
        QWidget* top = gone->window();
        int guard = 0;
        for (QWidget* w = gone->nextInFocusChain(); w && w != gone && guard < 100000; w = w->nextInFocusChain(), ++guard) {
            if (w->window() == top && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisibleTo(top))
                return w;
        }
        return nullptr;
    }

    void wentAway(QWidget* gone) {
        if (gone->isVisible() && gone->isEnabled()) return;  // back already
        QWidget* focus = QApplication::focusWidget();
        // Moved on elsewhere already (not by the window passing it along): nothing to do.
        if (focus && focus != gone && focus->window() != gone->window()) return;
        QWidget* to = TabOrder::landingFor(gone);
        // A stand-in leaving in turn: the control pressed, still away, is the one to come back to.
        if (!m_away || !(m_away->isHidden() || !m_away->isVisible() || !m_away->isEnabled())) m_away = gone;
        m_standIn = to;
        if (!to || to == focus) return;
        m_moving = true;
        to->setFocus(Qt::TabFocusReason);
        m_moving = false;
    }

    void comeBack() {
        QWidget* back = m_away;
        if (!back || !back->isVisible() || !back->isEnabled() || !(back->focusPolicy() & Qt::TabFocus)) return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != m_standIn && focus != back) return;
        forget();
        if (focus == back) return;
        m_moving = true;
        back->setFocus(Qt::TabFocusReason);
        m_moving = false;
    }

    void forget() {
        m_away = nullptr;
        m_standIn = nullptr;
    }

    QKeyEvent* m_space = nullptr;
    QPointer<QWidget> m_spaceFor;
    bool m_spaceRefused = false;
    QPointer<QWidget> m_pressed;
    // The control that went away under the keyboard and the one holding the keyboard meanwhile.
    QPointer<QWidget> m_away;
    QPointer<QWidget> m_standIn;
    bool m_moving = false;
    // Controls gone from under the keyboard that it is still to be moved on from, and where the
    // window passed it on meanwhile.
    int m_passing = 0;
    QList<QPointer<QWidget>> m_windowsPicks;
    // Whether the keyboard last moved by the keys (a control the pointer left the keyboard on is
    // left to the window when it goes).
    bool m_keyboardUse = false;
};

}  // namespace

void KeyboardUse::install() {
    static QPointer<Keys> keys;
    if (keys || !qApp) return;
    keys = new Keys;
    keys->setParent(qApp);
    qApp->installEventFilter(keys);
}

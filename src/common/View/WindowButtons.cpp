#include "common/View/WindowButtons.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace {
const char* const kDisabled = "tarvoWindowButtonsDisabled";
// How many popups up on the window hold both buttons off.
const char* const kHolds = "tarvoWindowButtonHolds";
const char* const kHoldName = "tarvoWindowButtonHold";
const char* const kMinimiseDisabled = "tarvoMinimiseButtonDisabled";
const char* const kCloseDisabled = "tarvoCloseButtonDisabled";
// The window's own flags, kept while buttons are switched off.
const char* const kOwnFlags = "tarvoWindowOwnFlags";

bool bothRefused(const QWidget* window) {
    return window->property(kDisabled).toBool() || window->property(kHolds).toInt() > 0;
}
bool closeRefused(const QWidget* window) {
    return bothRefused(window) || window->property(kCloseDisabled).toBool();
}
bool minimiseRefused(const QWidget* window) {
    return bothRefused(window) || window->property(kMinimiseDisabled).toBool();
}

// Gives the native window the flags that offer the buttons switched on now. The flags change on
// the existing window (no hide and show, position and size kept); with every button on, the
// window's own flags come back unchanged.
void offerButtons(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    const bool minimise = !minimiseRefused(window);
    const bool close = !closeRefused(window);
    const QVariant own = window->property(kOwnFlags);
    if (minimise && close) {
        if (own.isValid()) {
            window->setProperty(kOwnFlags, QVariant());
            handle->setFlags(Qt::WindowFlags::fromInt(own.toInt()));
        }
        return;
    }
    const Qt::WindowFlags ownFlags = own.isValid() ? Qt::WindowFlags::fromInt(own.toInt()) : handle->flags();
    // A frameless window (a sheet) has no buttons to take away.
    if (ownFlags & Qt::FramelessWindowHint) return;
    if (!own.isValid()) window->setProperty(kOwnFlags, ownFlags.toInt());
    Qt::WindowFlags offered = ownFlags;
    // Without the customise hint the window manager is given the buttons of the window's type:
    // the ones kept are named one by one.
    if (!(offered & Qt::CustomizeWindowHint)) {
        offered |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (handle->type() == Qt::Window) offered |= Qt::WindowMinMaxButtonsHint;
    }
    offered.setFlag(Qt::WindowMinimizeButtonHint, minimise && offered.testFlag(Qt::WindowMinimizeButtonHint));
    offered.setFlag(Qt::WindowCloseButtonHint, close && offered.testFlag(Qt::WindowCloseButtonHint));
    if (handle->flags() != offered) handle->setFlags(offered);
}

class WindowButtonGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window) return false;
        // A native window made after the buttons were switched takes them as they are, once the
        // window has shown it: new flags given while it shows would make it anew under the show.
        if (event->type() == QEvent::Show) {
            QMetaObject::invokeMethod(this, [window = QPointer(window)] { if (window) offerButtons(window); }, Qt::QueuedConnection);
        }
        if (event->type() == QEvent::Close && event->spontaneous() && closeRefused(window)) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::WindowStateChange && (window->windowState() & Qt::WindowMinimized) &&
            minimiseRefused(window)) {
            // Refused: the window comes back from the event loop (not from inside the change of
            // state it is still taking), if it is then still minimised and still refuses.
            QMetaObject::invokeMethod(this, [window = QPointer(window)] {
                if (window && (window->windowState() & Qt::WindowMinimized) && minimiseRefused(window))
                    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }
};

QWidget* guarded(QWidget* window) {
    window = window->window();
    if (!window->findChild<QObject*>(QStringLiteral("tarvoWindowButtonGuard"), Qt::FindDirectChildrenOnly)) {
        auto* guard = new WindowButtonGuard(window);
        guard->setObjectName(QStringLiteral("tarvoWindowButtonGuard"));
        window->installEventFilter(guard);
    }
    return window;
}

void setRefused(QWidget* window, const char* name, bool refused) {
    if (!window) return;
    window = guarded(window);
    window->setProperty(name, refused);
    offerButtons(window);
}

// One popup's hold on its window's buttons, given back when it goes (or its owner does).
class ButtonHold : public QObject {
public:
    ButtonHold(QWidget* window, QObject* owner) : QObject(owner), m_window(guarded(window)) {
        setObjectName(QLatin1String(kHoldName));
        m_window->setProperty(kHolds, m_window->property(kHolds).toInt() + 1);
        offerButtons(m_window);
    }
    ~ButtonHold() override {
        if (!m_window) return;
        m_window->setProperty(kHolds, std::max(0, m_window->property(kHolds).toInt() - 1));
        // Gone with its owner, maybe with the window itself: the buttons are offered again once
        // this event is over, if the window is still there.
        QPointer<QWidget> window = m_window;
        QMetaObject::invokeMethod(qApp, [window] { if (window) offerButtons(window); }, Qt::QueuedConnection);
    }
    // Given back by its popup: the buttons come back at once when it was the last hold.
    void giveBack() {
        QWidget* window = m_window;
        m_window = nullptr;
        if (!window) return;
        window->setProperty(kHolds, std::max(0, window->property(kHolds).toInt() - 1));
        offerButtons(window);
    }
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

ButtonHold* holdOf(const QObject* owner) {
    return owner ? owner->findChild<ButtonHold*>(QLatin1String(kHoldName), Qt::FindDirectChildrenOnly) : nullptr;
}
}

void WindowButtons::hold(QWidget* window, QObject* owner) {
    if (!window || !owner) return;
    window = window->window();
    ButtonHold* held = holdOf(owner);
    if (held && held->window() == window) return;
    delete held;
    new ButtonHold(window, owner);
}

void WindowButtons::release(QObject* owner) {
    if (ButtonHold* held = holdOf(owner)) {
        held->giveBack();
        delete held;
    }
}

void WindowButtons::setEnabled(QWidget* window, bool enabled) { setRefused(window, kDisabled, !enabled); }

bool WindowButtons::isEnabled(const QWidget* window) {
    return !window || (!closeRefused(window->window()) && !minimiseRefused(window->window()));
}

void WindowButtons::setMinimiseEnabled(QWidget* window, bool enabled) { setRefused(window, kMinimiseDisabled, !enabled); }

bool WindowButtons::isMinimiseEnabled(const QWidget* window) { return !window || !minimiseRefused(window->window()); }

void WindowButtons::setCloseEnabled(QWidget* window, bool enabled) { setRefused(window, kCloseDisabled, !enabled); }

bool WindowButtons::isCloseEnabled(const QWidget* window) { return !window || !closeRefused(window->window()); }

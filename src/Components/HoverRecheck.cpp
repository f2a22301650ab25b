/*
 * Folds bursts of move, resize, show and hide events on watched widgets into one deferred
 * callback, and can send a window a synthetic pointer move. The filter only asks; a pending flag
 * keeps a single call queued until the event loop runs it.
 */
#include "Components/HoverRecheck.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

HoverRecheck::HoverRecheck(QObject* parent, std::function<void()> check) : QObject(parent), m_check(std::move(check)) {}

void HoverRecheck::watch(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
}

void HoverRecheck::request() {
    if (m_pending) return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the check runs, so a request made from inside it queues another pass
            // instead of being dropped.
            m_pending = false;
            if (m_check) m_check();
        },
        Qt::QueuedConnection);
}

bool HoverRecheck::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: request(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void HoverRecheck::replayPointer(const QWidget* inWindow) {
    if (!inWindow) return;
    const QWidget* window = inWindow->window();
    QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible()) return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget()) return;
    const QPoint global = QCursor::pos();
    const QPoint local = handle->mapFromGlobal(global);
    // The far edge is outside: in a window 200 wide, x = 199 passes and x = 200 does not.
    if (!QRect(QPoint(0, 0), handle->size()).contains(local)) return;
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::NoButton, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(handle, &move);
}

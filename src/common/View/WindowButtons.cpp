#include "common/View/WindowButtons.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {
const char* const kDisabled = "tarvoWindowButtonsDisabled";

class WindowButtonGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->property(kDisabled).toBool()) return false;
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::WindowStateChange && (window->windowState() & Qt::WindowMinimized)) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            return true;
        }
        return false;
    }
};
}

void WindowButtons::setEnabled(QWidget* window, bool enabled) {
    if (!window) return;
    window = window->window();
    if (!window->findChild<QObject*>(QStringLiteral("tarvoWindowButtonGuard"), Qt::FindDirectChildrenOnly)) {
        auto* guard = new WindowButtonGuard(window);
        guard->setObjectName(QStringLiteral("tarvoWindowButtonGuard"));
        window->installEventFilter(guard);
    }
    window->setProperty(kDisabled, !enabled);
}

bool WindowButtons::isEnabled(const QWidget* window) {
    if (!window) return true;
    return !window->window()->property(kDisabled).toBool();
}

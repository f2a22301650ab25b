#include "common/View/WindowButtons.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {
const char* const kDisabled = "tarvoWindowButtonsDisabled";
const char* const kMinimiseDisabled = "tarvoMinimiseButtonDisabled";

bool closeRefused(const QWidget* window) { return window->property(kDisabled).toBool(); }
bool minimiseRefused(const QWidget* window) {
    return window->property(kDisabled).toBool() || window->property(kMinimiseDisabled).toBool();
}

class WindowButtonGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window) return false;
        if (event->type() == QEvent::Close && event->spontaneous() && closeRefused(window)) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::WindowStateChange && (window->windowState() & Qt::WindowMinimized) &&
            minimiseRefused(window)) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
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
}

void WindowButtons::setEnabled(QWidget* window, bool enabled) {
    if (window) guarded(window)->setProperty(kDisabled, !enabled);
}

bool WindowButtons::isEnabled(const QWidget* window) {
    return !window || (!closeRefused(window->window()) && !minimiseRefused(window->window()));
}

void WindowButtons::setMinimiseEnabled(QWidget* window, bool enabled) {
    if (window) guarded(window)->setProperty(kMinimiseDisabled, !enabled);
}

bool WindowButtons::isMinimiseEnabled(const QWidget* window) { return !window || !minimiseRefused(window->window()); }

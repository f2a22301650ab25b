/*
 * Gives each message a window of its own, which a delayed call hides and then deletes.
 */
#include "Components/AlertManager.h"

#include "Components/NetworkAlertWindow.h"
#include "Platform/Dispatch.h"

#include <QPointer>

AlertManager& AlertManager::shared() {
    static AlertManager* manager = new AlertManager();
    return *manager;
}

void AlertManager::showAlert(const QString& message) {
    auto* window = new NetworkAlertWindow(message, QSize(300, 100));
    window->show(true);
    QPointer<NetworkAlertWindow> weak(window);
    Platform::Dispatch::main().after(std::chrono::seconds(2), [weak] {
        // The window can be destroyed during the wait or the hiding, hence the check in both.
        if (!weak) return;
        weak->hide(true, [weak] {
            if (weak) weak->deleteLater();
        });
    });
}

/*
 * Raises the local update notification, keeping one flag for devices and one for the application
 * so that each kind is raised once. sendUpdateNotification checks and sets the flag, then raise
 * asks for permission and posts the text if it is granted.
 */
#include "DeviceCenter/Device/UpdateNotification.h"

#include "Components/NotificationManager.h"
#include "Extensions/StringLocalizable.h"
#include "Stability/Logger.h"

UpdateNotification& UpdateNotification::shared() {
    // Created on first use and never deleted, so it stays valid while other static objects are
    // destroyed at exit.
    static UpdateNotification* instance = new UpdateNotification;
    return *instance;
}

void UpdateNotification::sendUpdateNotification(bool isDevice) {
    if (isDevice) {
        if (m_hadSendDeviceNotification) return;
        // Set before permission is asked, so a second call while the question is still open raises
        // nothing.
        m_hadSendDeviceNotification = true;
    } else {
        if (m_hadSendSoftwareNotification) return;
        m_hadSendSoftwareNotification = true;
    }
    raise(isDevice);
}

void UpdateNotification::raise(bool isDevice) {
    auto answer = [isDevice](bool granted) {
        if (!granted) {
            Logger::info(QStringLiteral("Notification permission denied."));
            return;
        }
        NotificationManager::shared().setNotificationDelegate();
        const QString text = isDevice ? QStringLiteral("There is an update available for your device")
                                      : QStringLiteral("There is an update available for Tarvo Studio");
        NotificationManager::shared().sendUpdateNotification(localizable(QStringLiteral("Updates")), localizable(text));
    };
    if (m_authorizer) {
        m_authorizer(std::move(answer));
    } else {
        NotificationManager::shared().requestAuthorization(std::move(answer));
    }
}


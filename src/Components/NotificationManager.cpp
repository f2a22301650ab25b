/*
 * Sends desktop notifications after a short delay, or hands them to m_sink when one is set. Each
 * request passes the settings check first, then waits on the main queue, and only there is the
 * receiver chosen. The identifier goes into the log line alone.
 */
#include "Components/NotificationManager.h"

#include "Platform/DesktopNotifications.h"
#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QUuid>

NotificationManager& NotificationManager::shared() {
    // Not deleted, so the delayed blocks that capture this stay valid.
    static NotificationManager* m = new NotificationManager;
    return *m;
}

void NotificationManager::requestAuthorization(std::function<void(bool)> completion) {
    if (m_sink) {
        // Queued rather than called directly, so the completion runs after this method has
        // returned.
        Platform::Dispatch::main().async([completion = std::move(completion)] {
            if (completion) completion(true);
        });
        return;
    }
    Platform::DesktopNotifications::checkAvailable(std::move(completion));
}

void NotificationManager::setNotificationDelegate() {}

void NotificationManager::sendUpdateNotification(const QString& title, const QString& text) {
    scheduleNotification(QUuid::createUuid().toString(QUuid::WithoutBraces), title, text);
}

void NotificationManager::scheduleNotification(const QString& identifier, const QString& title,
                                               const QString& text) {
    // The setting is read at the call, not when the second is over: switching notifications off in
    // between does not hold back one already waiting.
    if (Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_notification")) == 2) return;
    Platform::Dispatch::main().after(std::chrono::seconds(1), [this, identifier, title, text] {
        Logger::verbose(QStringLiteral("Notification ") + identifier + QStringLiteral(": ") + title);
        if (m_sink) {
            m_sink(title, text);
            return;
        }
        Platform::DesktopNotifications::show(QCoreApplication::applicationName(), title, text);
    });
}

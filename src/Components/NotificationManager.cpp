#include "Components/NotificationManager.h"

#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"

NotificationManager& NotificationManager::shared() {
    static NotificationManager* m = new NotificationManager;
    return *m;
}

void NotificationManager::requestAuthorization(std::function<void(bool)> completion) {
    Platform::Dispatch::main().async([completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

void NotificationManager::setNotificationDelegate() {}

void NotificationManager::sendUpdateNotification(const QString& title, const QString& text) {
    if (Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_notification")) == 2) return;
    if (m_sink) m_sink(title, text);
}

void NotificationManager::setSinkForTesting(Sink sink) { m_sink = std::move(sink); }

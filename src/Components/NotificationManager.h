#pragma once
#include <QString>
#include <functional>

// Posts local user notifications (freedesktop notifications over D-Bus). Nothing is posted while
// the integer user default "TARVO_notification" is 2 (switched off in the settings).
class NotificationManager {
public:
    static NotificationManager& shared();
    // Calls `completion` once, on the main queue, with true when notifications can be shown (the
    // desktop's notification service answers; the desktop asks the user nothing).
    void requestAuthorization(std::function<void(bool)> completion);
    // Desktop notifications show while the application is in front too: nothing to install.
    void setNotificationDelegate();
    // A notification with the title, the text and the default sound, one second from now, under a
    // fresh identifier (two calls, two notifications).
    void sendUpdateNotification(const QString& title, const QString& text);

private:
    // Tests show notifications elsewhere: then the permission is granted and the desktop is not asked.
    friend struct TestAccess;
    using Sink = std::function<void(const QString& title, const QString& text)>;

    NotificationManager() = default;
    void scheduleNotification(const QString& identifier, const QString& title, const QString& text);
    Sink m_sink;
};

#pragma once
#include <QString>
#include <functional>

namespace Platform {

// Desktop notifications over org.freedesktop.Notifications on the session bus. Without a
// session bus or a notification service, nothing is shown and a line is logged; nothing fails.
namespace DesktopNotifications {
// Calls `completion` once, on the main queue, with whether a notification service answers.
void checkAvailable(std::function<void(bool available)> completion);
// Shows one notification with the default message sound. Asynchronous; main thread.
void show(const QString& appName, const QString& title, const QString& body);
} // namespace DesktopNotifications

} // namespace Platform

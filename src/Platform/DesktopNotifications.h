#pragma once
#include <QString>
#include <functional>

namespace Platform {

// Desktop notifications over org.freedesktop.Notifications on the session bus. Without a
// session bus or a notification service, nothing is shown and a line is logged; nothing fails. The
// bus is reached off the main thread: a desktop that is slow to answer never holds the window.
namespace DesktopNotifications {
// Calls `completion` once, on the main queue, with whether a notification service answers.
void checkAvailable(std::function<void(bool available)> completion);
// Shows one notification with the default message sound. Returns at once; any thread.
void show(const QString& appName, const QString& title, const QString& body);
// Waits until the notifications asked for so far have been handed to the desktop (or given up).
void waitForPendingWork();
} // namespace DesktopNotifications

} // namespace Platform

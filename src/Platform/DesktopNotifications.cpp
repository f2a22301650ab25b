#include "Platform/DesktopNotifications.h"

#include "Platform/DBusBuses.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QVariantMap>
#include <optional>

namespace Platform::DesktopNotifications {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Desktop services answer at once or not at all.
constexpr int kCallTimeoutMs = 2000;

// Reaching the bus (its first connection included) and the service can each take as long as the
// desktop makes them wait, so every call runs on a queue of its own, never on the main thread;
// what the caller learns comes back on the main queue.
SerialQueue& queue() {
    static SerialQueue q(QStringLiteral("desktop.notifications.queue"));
    return q;
}

// The session bus, or none (logged) when there is none to reach. On the queue.
std::optional<QDBusConnection> sessionBus(const QString& what) {
    if (!QCoreApplication::instance()) return std::nullopt;
    QDBusConnection bus = DBusBuses::session();
    if (bus.isConnected()) return bus;
    Logger::warning(QStringLiteral("Desktop notifications: no session bus") + what);
    return std::nullopt;
}
} // namespace

void checkAvailable(std::function<void(bool)> completion) {
    queue().async([completion = std::move(completion)] {
        bool available = false;
        if (auto bus = sessionBus(QString())) {
            // Asking the service for its capabilities also starts it when it is bus-activated.
            const QDBusMessage reply = bus->call(
                QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")), QDBus::Block,
                kCallTimeoutMs);
            available = reply.type() == QDBusMessage::ReplyMessage;
            // The service's error by its name; its text is another program's.
            if (!available) Logger::warning(QStringLiteral("Desktop notifications unavailable: ") + reply.errorName());
        }
        Dispatch::main().async([completion, available] {
            if (completion) completion(available);
        });
    });
}

void show(const QString& appName, const QString& title, const QString& body) {
    queue().async([appName, title, body] {
        auto bus = sessionBus(QStringLiteral(", not shown: ") + title);
        if (!bus) return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
        call << appName << uint(0) << QString() << title << body << QStringList() << hints << int(-1);
        const QDBusMessage reply = bus->call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            Logger::warning(QStringLiteral("Desktop notification not shown (%1): %2").arg(title, reply.errorName()));
    });
}

void waitForPendingWork() { queue().sync([] {}); }

} // namespace Platform::DesktopNotifications

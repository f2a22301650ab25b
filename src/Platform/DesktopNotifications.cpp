#include "Platform/DesktopNotifications.h"

#include "Platform/DBusBuses.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace Platform::DesktopNotifications {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

// Watches one asynchronous call; `done` runs on the main thread with the reply (or error) message.
void watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(call, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, done = std::move(done)](QDBusPendingCallWatcher*) {
                         watcher->deleteLater();
                         if (done) done(watcher->reply());
                     });
}
} // namespace

void checkAvailable(std::function<void(bool)> completion) {
    auto finish = [completion = std::move(completion)](bool available) {
        Dispatch::main().async([completion, available] {
            if (completion) completion(available);
        });
    };
    QDBusConnection bus = DBusBuses::session();
    if (!bus.isConnected() || !QCoreApplication::instance()) {
        Logger::warning(QStringLiteral("Desktop notifications: no session bus"));
        finish(false);
        return;
    }
    // Asking the service for its capabilities also starts it when it is bus-activated.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    watch(bus.asyncCall(call, kCallTimeoutMs), [finish](const QDBusMessage& reply) {
        const bool ok = reply.type() == QDBusMessage::ReplyMessage;
        if (!ok) Logger::warning(QStringLiteral("Desktop notifications unavailable: ") + reply.errorMessage());
        finish(ok);
    });
}

void show(const QString& appName, const QString& title, const QString& body) {
    QDBusConnection bus = DBusBuses::session();
    if (!bus.isConnected() || !QCoreApplication::instance()) {
        Logger::warning(QStringLiteral("Desktop notifications: no session bus, not shown: ") + title);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    call << appName << uint(0) << QString() << title << body << QStringList() << hints << int(-1);
    watch(bus.asyncCall(call, kCallTimeoutMs), [title](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            Logger::warning(QStringLiteral("Desktop notification not shown (%1): %2").arg(title, reply.errorMessage()));
    });
}

} // namespace Platform::DesktopNotifications

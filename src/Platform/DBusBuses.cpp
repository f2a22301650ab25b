/*
 * Hands out the session and system bus connections: Qt's shared one while the matching address is
 * empty, otherwise a named connection to that address.
 */
#include "Platform/DBusBuses.h"

namespace Platform {

std::mutex DBusBuses::s_mutex;
QString DBusBuses::s_sessionAddress;
QString DBusBuses::s_systemAddress;
int DBusBuses::s_generation = 0;

QDBusConnection DBusBuses::connectTo(const QString& address, const char* kind) {
    // Generation 2 gives "tarvo-session-2"; Qt returns the existing connection for a name already
    // in use.
    const QString name = QStringLiteral("tarvo-%1-%2").arg(QLatin1String(kind)).arg(s_generation);
    return QDBusConnection::connectToBus(address, name);
}

QDBusConnection DBusBuses::session() {
    std::lock_guard lock(s_mutex);
    if (s_sessionAddress.isEmpty()) return QDBusConnection::sessionBus();
    return connectTo(s_sessionAddress, "session");
}

QDBusConnection DBusBuses::system() {
    std::lock_guard lock(s_mutex);
    if (s_systemAddress.isEmpty()) return QDBusConnection::systemBus();
    return connectTo(s_systemAddress, "system");
}

} // namespace Platform

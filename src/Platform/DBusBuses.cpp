#include "Platform/DBusBuses.h"

#include <QDBusConnection>
#include <mutex>

namespace Platform::DBusBuses {
namespace {
std::mutex g_mutex;
QString g_sessionAddress;
QString g_systemAddress;
int g_generation = 0;

QDBusConnection connectTo(const QString& address, const char* kind) {
    // One named connection per address and generation, so a test's new bus never reuses an old one.
    const QString name = QStringLiteral("tarvo-%1-%2").arg(QLatin1String(kind)).arg(g_generation);
    return QDBusConnection::connectToBus(address, name);
}
} // namespace

QDBusConnection session() {
    std::lock_guard lock(g_mutex);
    if (g_sessionAddress.isEmpty()) return QDBusConnection::sessionBus();
    return connectTo(g_sessionAddress, "session");
}

QDBusConnection system() {
    std::lock_guard lock(g_mutex);
    if (g_systemAddress.isEmpty()) return QDBusConnection::systemBus();
    return connectTo(g_systemAddress, "system");
}

void setSessionAddressForTesting(const QString& address) {
    std::lock_guard lock(g_mutex);
    g_sessionAddress = address;
    ++g_generation;
}

void setSystemAddressForTesting(const QString& address) {
    std::lock_guard lock(g_mutex);
    g_systemAddress = address;
    ++g_generation;
}
} // namespace Platform::DBusBuses

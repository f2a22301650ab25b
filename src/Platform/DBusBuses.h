#pragma once
#include <QDBusConnection>
#include <QString>

#include <mutex>

struct TestAccess;

namespace Platform {

// The buses the desktop services are reached on: the user's session bus and the system bus.
class DBusBuses {
public:
    static QDBusConnection session();
    static QDBusConnection system();

private:
    // Tests point the buses at a private bus daemon; an empty address is the user's bus.
    friend struct ::TestAccess;
    static QDBusConnection connectTo(const QString& address, const char* kind);

    static std::mutex s_mutex;
    static QString s_sessionAddress;
    static QString s_systemAddress;
    // One named connection per address given, so that a new bus never reuses an old one's.
    static int s_generation;
};

} // namespace Platform

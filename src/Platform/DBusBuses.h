#pragma once
#include <QDBusConnection>
#include <QString>

namespace Platform::DBusBuses {
// The buses the desktop services are reached on. Tests point them at a private bus daemon; an
// empty address restores the user's session bus and the system bus.
QDBusConnection session();
QDBusConnection system();
void setSessionAddressForTesting(const QString& address);
void setSystemAddressForTesting(const QString& address);
} // namespace Platform::DBusBuses

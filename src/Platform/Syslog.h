#pragma once
#include <QByteArray>

namespace Platform::Syslog {
enum class Priority { Debug, Info, Error, Fault };
// One line to the system log under the application's identifier. Any thread.
void write(Priority priority, const QByteArray& utf8Line);
}

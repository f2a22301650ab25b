#include "Platform/Syslog.h"

#include "Config/BuildInfo.h"

#include <mutex>
#include <syslog.h>

namespace Platform::Syslog {

void write(Priority priority, const QByteArray& utf8Line) {
    static std::once_flag once;
    std::call_once(once, [] { openlog(BuildInfo::kBundleId, LOG_PID, LOG_USER); });
    int p = LOG_DEBUG;
    switch (priority) {
    case Priority::Debug: p = LOG_DEBUG; break;
    case Priority::Info: p = LOG_INFO; break;
    case Priority::Error: p = LOG_ERR; break;
    case Priority::Fault: p = LOG_CRIT; break;
    }
    syslog(p, "%s", utf8Line.constData());
}

} // namespace Platform::Syslog

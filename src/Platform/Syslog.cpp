#include "Platform/Syslog.h"

#include "Config/BuildInfo.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <unistd.h>
#include <syslog.h>

namespace Platform::Syslog {

namespace {
// Without a log socket (containers, CI) glibc tries to connect on every call: look for it at
// most every few seconds instead, so logging stays cheap where nothing listens.
bool logSocketPresent() {
    using Clock = std::chrono::steady_clock;
    static std::atomic<Clock::rep> checkedAt{0};
    static std::atomic<bool> present{false};
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep last = checkedAt.load(std::memory_order_relaxed);
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(5)).count();
    if (last == 0 || now - last > interval) {
        if (checkedAt.compare_exchange_strong(last, now))
            present.store(::access("/dev/log", W_OK) == 0, std::memory_order_relaxed);
    }
    return present.load(std::memory_order_relaxed);
}
} // namespace

void write(Priority priority, const QByteArray& utf8Line) {
    if (!logSocketPresent()) return;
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

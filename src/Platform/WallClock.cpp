/*
 * Answers the current time from a replaceable source, or from the system clock in UTC, with one
 * mutex guarding the source.
 */
#include "Platform/WallClock.h"

#include <mutex>

namespace Platform {
namespace {
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime WallClock::now() {
    std::function<QDateTime()> s;
    {
        std::lock_guard lock(sourceMutex());
        // Copied so that it runs unlocked and may itself call setSource().
        s = source();
    }
    return s ? s() : QDateTime::currentDateTimeUtc();
}

void WallClock::setSource(std::function<QDateTime()> s) {
    std::lock_guard lock(sourceMutex());
    source() = std::move(s);
}

} // namespace Platform

#pragma once
#include <QDateTime>
#include <functional>

namespace Platform {

// The calendar time, for stored moments that must keep their meaning across a restart (the start
// of a resend count-down). The Scheduler's monotonic clock starts again with every run, so it cannot
// serve there. Tests install their own source to move time without waiting.
struct WallClock {
    static QDateTime now();
    // An empty source restores the system clock.
    static void setSource(std::function<QDateTime()> source);
};

} // namespace Platform

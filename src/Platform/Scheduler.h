#pragma once
#include <QtGlobal>
#include <chrono>
#include <cstddef>
#include <functional>

namespace Platform {

// The one source of time for timers, delays and time-outs. Production uses Qt timers on the main
// thread and the steady clock; tests install a fake clock (tests/support/FakeScheduler) so a 60 s
// time-out costs nothing. All timers fire on the main thread.
class Scheduler {
public:
    using TimerId = quint64;
    using Clock = std::chrono::steady_clock;

    virtual ~Scheduler() = default;

    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds now() const = 0;
    // Runs `fn` once on the main thread after `delay`. Callable from any thread. Never runs `fn`
    // inside the call, even with a zero delay.
    virtual TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // Cancels a timer that has not fired yet; harmless for unknown or fired ids. Any thread.
    virtual void cancel(TimerId id) = 0;

    // How many timers the scheduler still keeps records of (pending, or cancelled before they were
    // set up); zero once everything has fired or been cancelled.
    virtual std::size_t trackedTimers() const { return 0; }

    static Scheduler& instance();
    // Installs another scheduler (tests); nullptr restores the Qt scheduler. Not owned.
    static void setInstance(Scheduler* scheduler);
};

// Seconds as used by the callers' APIs (time-outs given as doubles).
inline std::chrono::milliseconds seconds(double s) {
    return std::chrono::milliseconds(static_cast<qint64>(s * 1000.0 + (s >= 0 ? 0.5 : -0.5)));
}

} // namespace Platform

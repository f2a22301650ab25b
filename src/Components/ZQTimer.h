#pragma once
#include "Platform/Scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A timer with a running state, so that it can be started, suspended and destroyed in any order.
// Ticks run on the main thread through the Scheduler. The first deadline is fixed when the timer
// is built (or rescheduled), not when it starts: started more than one interval late it ticks at
// once, and a repeating timer keeps its phase across suspend() and start(). Deadlines missed while
// suspended give one tick on start(), not one per interval.
class ZQTimer {
public:
    using Handler = std::function<void(ZQTimer&)>;

    // Built suspended: nothing ticks until start().
    ZQTimer(std::chrono::milliseconds interval, bool repeats, Handler handler);
    static std::unique_ptr<ZQTimer> repeaticTimer(std::chrono::milliseconds interval, bool isWallTime,
                                                  Handler handler);
    ~ZQTimer();
    ZQTimer(const ZQTimer&) = delete;
    ZQTimer& operator=(const ZQTimer&) = delete;

    bool isRunning() const;
    bool repeats() const;

    // The handler that fire() calls. Assigning it does not change what the ticks call;
    // rescheduleHandler() changes both.
    const Handler& handler() const;
    void setHandler(Handler handler);

    void start();
    void suspend();
    // Calls handler() at once, on the caller's thread; the running state does not change.
    void fire();
    // Repeating timers only: the next tick one new interval from now, then every new interval.
    void rescheduleRepeating(std::chrono::milliseconds interval);
    void rescheduleHandler(Handler handler);

    // Seconds as a whole number of milliseconds, truncated toward zero; none when not finite or
    // out of range.
    static std::optional<std::chrono::milliseconds> fromSeconds(double seconds);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

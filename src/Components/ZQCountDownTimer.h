#pragma once
#include "Components/ZQTimer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A count-down over a repeating ZQTimer: each tick lowers the ticks left by one and calls the
// handler with the new count (N - 1 ... 0, one interval apart); the tick after 0 suspends it.
// Built suspended; main thread.
class ZQCountDownTimer {
public:
    using Handler = std::function<void(ZQCountDownTimer&, int leftTimes)>;

    ZQCountDownTimer(std::chrono::milliseconds interval, int times, bool isWallTime, Handler handler);

    int leftTimes() const { return m_leftTimes; }
    void setLeftTimes(int value) { m_leftTimes = value; }
    int originalTimes() const { return m_originalTimes; }
    void setOriginalTimes(int value) { m_originalTimes = value; }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool isRunning() const { return m_timer->isRunning(); }

    void start() { m_timer->start(); }
    void suspend() { m_timer->suspend(); }
    // One counted tick at once, on the caller's thread.
    void fire() { m_timer->fire(); }
    // No value: back to originalTimes; a value: both counts become it. The running state stays.
    ZQCountDownTimer& reCountDown(std::optional<int> times);
    // Suspends, recounts, takes the new handler and interval; left suspended until start().
    ZQCountDownTimer& reSetConfig(std::optional<int> newTimes, std::chrono::milliseconds interval, Handler handler);

private:
    ZQTimer::Handler tick();

    int m_leftTimes;
    int m_originalTimes;
    Handler m_handler;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<ZQTimer> m_timer;
};

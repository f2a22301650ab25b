/*
 * Counts down on top of a repeating ZQTimer. Timer ticks and fire() run the same closure from
 * tick(), which lowers the count and then calls the current handler, so manual and timed ticks
 * share one count.
 */
#include "Components/ZQCountDownTimer.h"

ZQCountDownTimer::ZQCountDownTimer(std::chrono::milliseconds interval, int times, bool /*isWallTime*/,
                                   Handler handler)
    : m_leftTimes(times), m_originalTimes(times), m_handler(std::move(handler)) {
    m_timer = std::make_unique<ZQTimer>(interval, true, tick());
}

ZQTimer::Handler ZQCountDownTimer::tick() {
    // Holds the count-down weakly: the timer dies with it, and a handler may release it mid-tick.
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive](ZQTimer& timer) {
        if (alive.expired()) return;
        if (m_leftTimes <= 0) {
            // Reached one tick after the handler was given 0; the handler is not called again.
            timer.suspend();
            return;
        }
        --m_leftTimes;
        // Called through a copy, since the handler may replace m_handler or destroy this object
        // while it runs.
        Handler h = m_handler;
        if (h) h(*this, m_leftTimes);
    };
}

ZQCountDownTimer& ZQCountDownTimer::reCountDown(std::optional<int> times) {
    if (times) {
        m_originalTimes = *times;
        m_leftTimes = *times;
    } else {
        m_leftTimes = m_originalTimes;
    }
    return *this;
}

ZQCountDownTimer& ZQCountDownTimer::reSetConfig(std::optional<int> newTimes, std::chrono::milliseconds interval,
                                                Handler handler) {
    suspend();
    reCountDown(newTimes);
    m_handler = std::move(handler);
    m_timer->rescheduleRepeating(interval);
    m_timer->rescheduleHandler(tick());
    return *this;
}

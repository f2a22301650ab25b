/*
 * Implements a restartable timer on one-shot Scheduler entries. All data sits in a shared State:
 * start() arms an entry for the next deadline, and each tick moves the deadline, calls the handler
 * and arms again. The scheduled callback holds the State only weakly, and a running tick keeps it
 * alive, so a handler may suspend, reschedule or destroy its own timer.
 */
#include "Components/ZQTimer.h"

#include <cmath>
#include <limits>

using std::chrono::milliseconds;

struct ZQTimer::State : std::enable_shared_from_this<ZQTimer::State> {
    ZQTimer* owner = nullptr;
    milliseconds interval{0};
    bool repeats = false;
    bool running = false;
    std::optional<milliseconds> nextDue; // none: a one-shot timer that has fired
    Handler handler;                     // what fire() calls
    Handler tickHandler;                 // what the ticks call
    Platform::Scheduler::TimerId timer = 0;
    bool armed = false;

    void disarm() {
        if (armed) Platform::Scheduler::instance().cancel(timer);
        armed = false;
    }

    // Cancels an entry that is still pending first, so at most one is scheduled even when a
    // handler has already restarted the timer during its tick.
    void arm() {
        disarm();
        if (!running || !nextDue) return;
        Platform::Scheduler& scheduler = Platform::Scheduler::instance();
        // A deadline that has already passed gives a wait of zero instead of a negative one.
        const milliseconds wait = std::max(milliseconds(0), *nextDue - scheduler.now());
        std::weak_ptr<State> weak = weak_from_this();
        timer = scheduler.schedule(wait, [weak] {
            // The tick holds the timer weakly: a destroyed timer simply stops.
            if (auto self = weak.lock()) self->tick();
        });
        armed = true;
    }

    void tick() {
        armed = false;
        if (!running || !nextDue) return;
        const milliseconds now = Platform::Scheduler::instance().now();
        // Steps in whole intervals to stay in phase: with a deadline of 100, an interval of 100
        // and the time at 350, the next deadline is 400 and the missed ones give no extra ticks.
        // The test for a positive interval keeps the loop from running forever.
        if (repeats && interval.count() > 0) {
            while (*nextDue <= now) *nextDue += interval;
        } else if (repeats) {
            // A zero interval has no phase to keep; the next tick is due 1 ms from now.
            nextDue = now + milliseconds(1);
        } else {
            // Without a deadline arm() does nothing, so a one-shot timer cannot tick again,
            // although its running flag stays set until suspend().
            nextDue.reset();
        }
        auto keep = shared_from_this(); // the handler may destroy the timer
        ZQTimer* timerObject = owner;
        // Copied, because the handler may install another one while it runs.
        Handler h = tickHandler;
        if (h && timerObject) h(*timerObject);
        // The owner is null if the handler destroyed the timer. If it only suspended it, arm()
        // sees that and schedules nothing.
        if (keep->owner) keep->arm();
    }
};

ZQTimer::ZQTimer(milliseconds interval, bool repeats, Handler handler) : m_state(std::make_shared<State>()) {
    m_state->owner = this;
    m_state->interval = std::max(milliseconds(0), interval);
    m_state->repeats = repeats;
    m_state->handler = handler;
    m_state->tickHandler = std::move(handler);
    m_state->nextDue = Platform::Scheduler::instance().now() + m_state->interval;
}

std::unique_ptr<ZQTimer> ZQTimer::repeaticTimer(milliseconds interval, bool /*isWallTime*/, Handler handler) {
    return std::make_unique<ZQTimer>(interval, true, std::move(handler));
}

ZQTimer::~ZQTimer() {
    m_state->disarm();
    // A tick in progress may still hold the State; the null owner tells it not to touch the timer
    // again.
    m_state->owner = nullptr;
    m_state->running = false;
}

bool ZQTimer::isRunning() const { return m_state->running; }
bool ZQTimer::repeats() const { return m_state->repeats; }
const ZQTimer::Handler& ZQTimer::handler() const { return m_state->handler; }
void ZQTimer::setHandler(Handler handler) { m_state->handler = std::move(handler); }

void ZQTimer::start() {
    if (m_state->running) return;
    m_state->running = true;
    m_state->arm();
}

void ZQTimer::suspend() {
    if (!m_state->running) return;
    m_state->running = false;
    m_state->disarm();
}

void ZQTimer::fire() {
    Handler h = m_state->handler;
    if (h) h(*this);
}

void ZQTimer::rescheduleRepeating(milliseconds interval) {
    if (!m_state->repeats) return;
    m_state->interval = std::max(milliseconds(0), interval);
    m_state->nextDue = Platform::Scheduler::instance().now() + m_state->interval;
    // Replaces the pending entry, which still waits for the old deadline. A suspended timer picks
    // up the new one in start().
    if (m_state->running) m_state->arm();
}

void ZQTimer::rescheduleHandler(Handler handler) {
    m_state->handler = handler;
    m_state->tickHandler = std::move(handler);
}

std::optional<milliseconds> ZQTimer::fromSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double ms = std::trunc(seconds * 1000.0);
    // The largest qint64 is not exact as a double and rounds up to 2^63, which is already out of
    // range, so the upper test must be >=. The smallest, -2^63, is exact and allowed.
    if (ms < static_cast<double>(std::numeric_limits<qint64>::min()) ||
        ms >= static_cast<double>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return milliseconds(static_cast<qint64>(ms));
}

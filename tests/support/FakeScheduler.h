#pragma once
#include "Platform/Scheduler.h"

#include <map>
#include <mutex>
#include <optional>

// A fake clock for the Scheduler: time moves only when a test advances it. Creating one installs
// it; destroying it restores the real scheduler. Timers run on the test's (main) thread, in time
// order, with main-queue work processed before and after each, so chains of delays unfold as in
// production. Before the clock moves forward it waits, in real time, for the real work the
// application has under way (TestUtil::realWorkPending(): tasks on worker threads, requests on real
// sockets), so a time-out on the fake clock never overtakes work that a slow machine is still doing.
class FakeScheduler final : public Platform::Scheduler {
public:
    FakeScheduler();
    ~FakeScheduler() override;

    std::chrono::milliseconds now() const override;
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves the clock forward by `by`, running every timer that falls due on the way.
    void advance(std::chrono::milliseconds by);
    void advanceSeconds(double seconds) { advance(Platform::seconds(seconds)); }
    // The main thread busy for `by`: the clock moves on while nothing runs (no event, no timer); the
    // timers that fell due meanwhile run late, at the next advance or runPending.
    void passWhileBusy(std::chrono::milliseconds by);
    // Runs queued main-queue work and timers already due, without moving the clock.
    void runPending();
    std::size_t pendingTimers() const;
    // How long from now until the earliest timer falls due; none when no timer is pending.
    std::optional<std::chrono::milliseconds> untilNextTimer() const;

private:
    struct Timer {
        TimerId id;
        std::function<void()> fn;
    };
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_now{1'000'000};
    TimerId m_next = 0;
    // A wait for real work spent the whole patience (a failing test): the clock stops waiting.
    bool m_realWorkGaveUp = false;
    // (due time, id) -> timer: equal due times run in the order they were scheduled.
    std::map<std::pair<qint64, TimerId>, std::function<void()>> m_timers;
};

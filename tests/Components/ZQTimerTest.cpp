/*
 * Checks when ZQTimer and ZQCountDownTimer call their handlers, with a fake clock in place of real
 * waiting. Clock comes first in each test that needs time, so that the timers run on its scheduler
 * and are gone before it is. Handlers note the time or the count, and the test then moves the
 * clock and compares the list. Both timers are built suspended and need start() before they tick
 * by themselves, while fire() works without it.
 */
#include "Components/ZQCountDownTimer.h"
#include "Components/ZQTimer.h"
#include "support/FakeScheduler.h"

#include <gtest/gtest.h>

using std::chrono::milliseconds;

namespace {
struct Clock {
    FakeScheduler fake;
    // Taken once the scheduler exists, so fake has to be declared before it. Times in the tests
    // are then counted from 0 whatever the fake clock starts at.
    const qint64 origin = fake.now().count();
    qint64 t() const { return fake.now().count() - origin; }
    // Moves to a point in time, not by an amount: to(3500) at 2500 advances 1000 ms.
    void to(qint64 ms) { fake.advance(milliseconds(ms - t())); }
};
} // namespace

TEST(ZQTimer, BuiltSuspendedAndKeepsItsPhase) {
    Clock clock;
    std::vector<qint64> ticks;
    ZQTimer timer(milliseconds(1000), true, [&](ZQTimer&) { ticks.push_back(clock.t()); });
    EXPECT_FALSE(timer.isRunning());
    clock.to(2500);
    EXPECT_TRUE(ticks.empty());
    timer.start(); // deadlines at 1000 and 2000 passed while suspended: one tick at once
    clock.to(3500);
    timer.suspend();
    clock.to(5200);
    timer.start();
    clock.to(6100);
    // Deadlines stay on whole seconds from construction. Those at 4000 and 5000 fall into the
    // pause and merge into one tick at 5200, and the next comes at 6000, not at 6200.
    EXPECT_EQ(ticks, (std::vector<qint64>{2500, 3000, 5200, 6000}));
}

TEST(ZQTimer, StartAndSuspendAreBalancedByTheRunningState) {
    Clock clock;
    int ticks = 0;
    ZQTimer timer(milliseconds(100), true, [&](ZQTimer&) { ++ticks; });
    timer.start();
    timer.start();
    // One suspend undoes both starts: a repeated start is ignored and not counted.
    timer.suspend();
    EXPECT_FALSE(timer.isRunning());
    clock.to(1000);
    EXPECT_EQ(ticks, 0);
}

TEST(ZQTimer, OneShotFiresOnceAndStaysRunning) {
    Clock clock;
    int ticks = 0;
    ZQTimer timer(milliseconds(100), false, [&](ZQTimer&) { ++ticks; });
    timer.start();
    clock.to(1000);
    EXPECT_EQ(ticks, 1);
    // Running means not suspended, so it stays true after the only tick.
    EXPECT_TRUE(timer.isRunning());
}

TEST(ZQTimer, HandlerPropertyChangesFireButNotTicks) {
    Clock clock;
    std::vector<char> calls;
    ZQTimer timer(milliseconds(100), true, [&](ZQTimer&) { calls.push_back('a'); });
    timer.setHandler([&](ZQTimer&) { calls.push_back('b'); });
    timer.fire();
    timer.start();
    clock.to(100);
    timer.rescheduleHandler([&](ZQTimer&) { calls.push_back('c'); });
    clock.to(200);
    timer.fire();
    // setHandler changes only what fire() calls: the first fire gives b, while the tick at 100
    // still gives a. rescheduleHandler replaces both, so the tick at 200 and the last fire give c.
    EXPECT_EQ(calls, (std::vector<char>{'b', 'a', 'c', 'c'}));
}

TEST(ZQTimer, ReleasingInAnyStateIsSafe) {
    Clock clock;
    { ZQTimer never(milliseconds(10), true, [](ZQTimer&) {}); }
    {
        ZQTimer suspended(milliseconds(10), true, [](ZQTimer&) {});
        suspended.start();
        suspended.suspend();
    }
    int ticks = 0;
    {
        ZQTimer running(milliseconds(10), true, [&](ZQTimer&) { ++ticks; });
        running.start();
    }
    // Runs past ten deadlines of the destroyed timer; a tick left behind would show in the count.
    clock.to(100);
    EXPECT_EQ(ticks, 0);
}

TEST(ZQTimer, FromSecondsTruncates) {
    EXPECT_EQ(ZQTimer::fromSeconds(1.0009), milliseconds(1000));
    // Truncation goes towards zero: -1.9 ms becomes -1, not -2. Values that do not fit in
    // milliseconds give no result at all.
    EXPECT_EQ(ZQTimer::fromSeconds(-0.0019), milliseconds(-1));
    EXPECT_EQ(ZQTimer::fromSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ZQTimer::fromSeconds(std::nan("")), std::nullopt);
    EXPECT_EQ(ZQTimer::fromSeconds(1e300), std::nullopt);
}

TEST(ZQCountDownTimer, CountsDownThenSuspends) {
    Clock clock;
    std::vector<std::pair<int, qint64>> calls;
    ZQCountDownTimer countDown(milliseconds(1000), 3, false,
                               [&](ZQCountDownTimer&, int left) { calls.emplace_back(left, clock.t()); });
    countDown.start();
    clock.to(3500);
    // The call with 0 left came at 3000, but the timer runs on until the next tick at 4000, which
    // suspends it without calling the handler.
    EXPECT_TRUE(countDown.isRunning());
    clock.to(4000);
    EXPECT_FALSE(countDown.isRunning());
    clock.to(10000);
    EXPECT_EQ(calls, (std::vector<std::pair<int, qint64>>{{2, 1000}, {1, 2000}, {0, 3000}}));
}

TEST(ZQCountDownTimer, ReCountDownAfterZeroCountsAgain) {
    Clock clock;
    std::vector<int> calls;
    ZQCountDownTimer countDown(milliseconds(1000), 2, false, [&](ZQCountDownTimer&, int left) { calls.push_back(left); });
    countDown.start();
    clock.to(5000);
    // Without a number the count goes back to the original 2; it has to be started again because
    // it suspended itself after reaching zero.
    countDown.reCountDown(std::nullopt).start();
    clock.to(8000);
    EXPECT_EQ(calls, (std::vector<int>{1, 0, 1, 0}));
    countDown.reCountDown(5);
    EXPECT_EQ(countDown.originalTimes(), 5);
    EXPECT_EQ(countDown.leftTimes(), 5);
}

TEST(ZQCountDownTimer, FireCountsAtOnceAndZeroTimesNeverCalls) {
    Clock clock;
    std::vector<int> calls;
    ZQCountDownTimer five(milliseconds(1000), 5, false, [&](ZQCountDownTimer&, int left) { calls.push_back(left); });
    five.fire();
    EXPECT_EQ(calls, std::vector<int>{4});

    int zeroCalls = 0;
    ZQCountDownTimer zero(milliseconds(1000), 0, false, [&](ZQCountDownTimer&, int) { ++zeroCalls; });
    zero.start();
    // With nothing to count, the first tick only suspends the timer.
    clock.to(1000);
    EXPECT_EQ(zeroCalls, 0);
    EXPECT_FALSE(zero.isRunning());
}

TEST(ZQCountDownTimer, ReleasedByItsHandlerMidTick) {
    Clock clock;
    int calls = 0;
    auto* countDown = new ZQCountDownTimer(milliseconds(100), 3, false, [&](ZQCountDownTimer& self, int) {
        ++calls;
        // The handler destroys the timer that is calling it, so the timer must not touch its own
        // members after the handler returns. The two remaining counts are never delivered.
        delete &self;
    });
    countDown->start();
    clock.to(1000);
    EXPECT_EQ(calls, 1);
}

TEST(ZQCountDownTimer, ReSetConfigLeavesItSuspended) {
    Clock clock;
    std::vector<std::pair<int, qint64>> calls;
    ZQCountDownTimer countDown(milliseconds(1000), 3, false, [](ZQCountDownTimer&, int) {});
    countDown.start();
    clock.to(1500);
    countDown.reSetConfig(2, milliseconds(300), [&](ZQCountDownTimer&, int left) { calls.emplace_back(left, clock.t()); });
    EXPECT_FALSE(countDown.isRunning());
    clock.to(2000);
    countDown.start();
    clock.to(5000);
    // Rescheduled at 1500 with 300 ms: 1800 passes while suspended, so one tick at the start (2000), then 2100.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 1);
    EXPECT_EQ(calls[0].second, 2000);
    // The count of 2 is used up here; later ticks bring no further call.
    EXPECT_EQ(calls[1], (std::pair<int, qint64>{0, 2100}));
}

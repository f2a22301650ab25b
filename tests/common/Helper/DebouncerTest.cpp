/*
 * Checks that a debounced closure runs its action once, a full delay after the latest call and
 * with that call's argument. Time is driven by FakeScheduler, so the clock must exist before the
 * closures are made.
 */
#include "common/Helper/Debouncer.h"
#include "support/FakeScheduler.h"

#include <gtest/gtest.h>

TEST(Debouncer, BurstRunsOnceAfterTheLastCallWithItsArgument) {
    FakeScheduler clock;
    const qint64 origin = clock.now().count();
    std::vector<std::pair<int, qint64>> runs;
    auto debounced = Debouncer::debounce<int>(0.1, [&](int v) { runs.emplace_back(v, clock.now().count() - origin); });
    // Calls come at 0, 50 and so on to 450 ms, each within the 100 ms delay of the one before, so
    // each restarts the wait.
    for (int i = 1; i <= 10; ++i) {
        debounced(i);
        clock.advance(std::chrono::milliseconds(50));
    }
    clock.advanceSeconds(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 10);
    EXPECT_EQ(runs[0].second, 450 + 100); // the tenth call came at 450 ms
}

TEST(Debouncer, ClosuresFromOneActionAreIndependent) {
    FakeScheduler clock;
    int runs = 0;
    std::function<void()> action = [&] { ++runs; };
    // The pending run belongs to the closure, not to the action, so b() does not cancel a().
    auto a = Debouncer::debounce(0.1, action);
    auto b = Debouncer::debounce(0.1, action);
    a();
    b();
    clock.advanceSeconds(1);
    EXPECT_EQ(runs, 2);
}

TEST(Debouncer, ReleasingTheClosureKeepsTheScheduledRun) {
    FakeScheduler clock;
    int runs = 0;
    {
        // The closure is gone before its delay ends, so the scheduled run must keep the action
        // alive by itself.
        auto debounced = Debouncer::debounce(0.1, [&] { ++runs; });
        debounced();
    }
    clock.advanceSeconds(1);
    EXPECT_EQ(runs, 1);
}

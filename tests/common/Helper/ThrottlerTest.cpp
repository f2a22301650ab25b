/*
 * Checks that a throttled closure runs its action at once and drops calls until the delay has
 * passed, without making up for them later. The fake clock sets the exact moment of each call.
 */
#include "common/Helper/Throttler.h"
#include "support/FakeScheduler.h"

#include <gtest/gtest.h>

TEST(Throttler, LeadingEdgeDropsCallsWithinTheDelay) {
    FakeScheduler clock;
    const qint64 origin = clock.now().count();
    std::vector<qint64> runs;
    auto throttled = Throttler::throttle(1.0, [&] { runs.push_back(clock.now().count() - origin); });
    // The delay counts from the last run, not the last call: 1200 passes although 990 was dropped
    // just before.
    for (const qint64 at : {0, 500, 990, 1200}) {
        clock.advance(std::chrono::milliseconds(at - (clock.now().count() - origin)));
        throttled();
    }
    EXPECT_EQ(runs, (std::vector<qint64>{0, 1200}));
}

// The limit is inclusive: a call exactly 1 s later runs, and 3, at the same moment as 2, is
// dropped.
TEST(Throttler, ExactlyTheDelayLaterGoesThrough) {
    FakeScheduler clock;
    std::vector<int> runs;
    auto throttled = Throttler::throttle<int>(1.0, [&](int v) { runs.push_back(v); });
    throttled(1);
    clock.advanceSeconds(1.0);
    throttled(2);
    throttled(3);
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

/*
 * Checks the two retry schemes and the time-out wrapper of RetryHelper on a fake clock, so that
 * start and report times can be compared to the millisecond. The numeric arguments are the number
 * of attempts, the interval and the time limit, both in seconds. The auto scheme starts attempts
 * on a timer whether or not the last one has answered, while the control scheme waits for a
 * failure before it plans the next. In both, the completion is called once and later answers are
 * dropped.
 */
#include "common/Helper/RetryHelper.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <thread>

using std::chrono::milliseconds;

namespace {
struct Outcome {
    bool success;
    int attempts;
    qint64 at; // ms since the test started
};

// Records one run against the fake clock. The tasks hold references to it, so it has to outlive
// them; each test declares it first.
struct Timeline {
    // Must stay above origin, which is initialised from it, as members are set up in the order of
    // declaration.
    FakeScheduler clock;
    const qint64 origin = clock.now().count();
    std::vector<qint64> attemptStarts;
    // Callbacks kept by tests that answer late, out of order or not at all.
    std::vector<RetryHelper::AttemptCallback> pending;
    std::vector<Outcome> outcomes;

    qint64 t() const { return clock.now().count() - origin; }
    RetryHelper::Completion completion() {
        return [this](bool ok, int n) { outcomes.push_back({ok, n, t()}); };
    }
};
} // namespace

TEST(RetryType, FromRaw) {
    EXPECT_EQ(retryTypeFromRaw(0), RetryType::auto_);
    EXPECT_EQ(retryTypeFromRaw(1), RetryType::control);
    EXPECT_EQ(retryTypeFromRaw(2), std::nullopt);
}

// Starts fall at 0, 2 and 4 s. The failure is reported at 6 s, one interval after the last start,
// because the auto scheme decides on its timer and not when an attempt fails. No timer may be left
// running afterwards.
TEST(RetryHelperAuto, EveryAttemptFailsAtOnce) {
    Timeline tl;
    auto start = RetryHelper::createAutoRetryableTask(
        3, 2, 10,
        [&](RetryHelper::AttemptCallback cb) {
            tl.attemptStarts.push_back(tl.t());
            cb(false);
        },
        tl.completion());
    start();
    tl.clock.advanceSeconds(20);
    EXPECT_EQ(tl.attemptStarts, (std::vector<qint64>{0, 2000, 4000}));
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 3);
    EXPECT_EQ(tl.outcomes[0].at, 6000);
    EXPECT_EQ(tl.clock.pendingTimers(), 0u);
}

TEST(RetryHelperAuto, SecondAttemptSucceedsLate) {
    Timeline tl;
    auto start = RetryHelper::createAutoRetryableTask(
        3, 2, 10,
        [&](RetryHelper::AttemptCallback cb) {
            tl.attemptStarts.push_back(tl.t());
            if (tl.attemptStarts.size() == 1) {
                cb(false);
            } else {
                // Answers 500 ms after the start at 2 s, so success is reported at 2.5 s and not
                // held back until the next interval.
                Platform::Dispatch::main().after(milliseconds(500), [cb] { cb(true); });
            }
        },
        tl.completion());
    start();
    tl.clock.advanceSeconds(20);
    EXPECT_EQ(tl.attemptStarts, (std::vector<qint64>{0, 2000}));
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_TRUE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 2);
    EXPECT_EQ(tl.outcomes[0].at, 2500);
}

// With an interval of 1 s and no answer, a second attempt starts at 1 s beside the first, so two
// callbacks are open at 1.5 s. The first success settles the run: the other is ignored and no
// third attempt starts.
TEST(RetryHelperAuto, OverlappingSuccessesReportOnce) {
    Timeline tl;
    auto start = RetryHelper::createAutoRetryableTask(
        5, 1, 10, [&](RetryHelper::AttemptCallback cb) { tl.pending.push_back(cb); }, tl.completion());
    start();
    tl.clock.advanceSeconds(1.5);
    ASSERT_EQ(tl.pending.size(), 2u);
    tl.pending[1](true);
    tl.pending[0](true);
    tl.clock.advanceSeconds(10);
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_TRUE(tl.outcomes[0].success);
    EXPECT_EQ(tl.pending.size(), 2u);
}

// A success that arrives after the failure report is not reported as well.
TEST(RetryHelperAuto, NoSuccessAfterFailureNorFailureAfterSuccess) {
    Timeline tl;
    auto start = RetryHelper::createAutoRetryableTask(
        2, 1, 10, [&](RetryHelper::AttemptCallback cb) { tl.pending.push_back(cb); }, tl.completion());
    start();
    // Attempts start at 0 and 1 s, and the failure is reported at 2 s, so both callbacks below
    // come too late.
    tl.clock.advanceSeconds(3);
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    for (auto& cb : tl.pending) cb(true);
    tl.clock.advanceSeconds(3);
    EXPECT_EQ(tl.outcomes.size(), 1u);
}

// The limit of 2 s is noticed only at the next interval, at 5 s. The second attempt is not
// started, yet the reported count is 2 because it already includes that one.
TEST(RetryHelperAuto, DeadlineBeforeTheSecondAttempt) {
    Timeline tl;
    auto start = RetryHelper::createAutoRetryableTask(
        3, 5, 2,
        [&](RetryHelper::AttemptCallback cb) {
            tl.attemptStarts.push_back(tl.t());
            cb(false);
        },
        tl.completion());
    start();
    tl.clock.advanceSeconds(20);
    EXPECT_EQ(tl.attemptStarts, (std::vector<qint64>{0}));
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 2);
    EXPECT_EQ(tl.outcomes[0].at, 5000);
}

// A count of 0 does not prevent the first attempt. It never answers, so the failure comes after
// one interval with a count of 1.
TEST(RetryHelperAuto, ZeroRetriesStillStartsTheFirstAttempt) {
    Timeline tl;
    int attempts = 0;
    auto start = RetryHelper::createAutoRetryableTask(
        0, 2, 10, [&](RetryHelper::AttemptCallback) { ++attempts; }, tl.completion());
    start();
    EXPECT_EQ(attempts, 1);
    tl.clock.advanceSeconds(2);
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 1);
}

TEST(RetryHelperAuto, CallbackFromAnotherThreadIsDeliveredOnMain) {
    Timeline tl;
    std::thread::id completionThread;
    auto start = RetryHelper::createAutoRetryableTask(
        3, 2, 10,
        [&](RetryHelper::AttemptCallback cb) { std::thread([cb] { cb(true); }).join(); },
        [&](bool ok, int n) {
            completionThread = std::this_thread::get_id();
            tl.outcomes.push_back({ok, n, tl.t()});
        });
    start();
    tl.clock.runPending();
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_TRUE(tl.outcomes[0].success);
    EXPECT_EQ(completionThread, std::this_thread::get_id());
}

// Each failure plans the next attempt 2 s later. After the fifth there is nothing to wait for, so
// the failure is reported at 8 s, without the extra interval of the auto scheme.
TEST(RetryHelperControl, EveryAttemptFailsAtOnce) {
    Timeline tl;
    auto start = RetryHelper::createRetryableTask(
        5, 2, 12,
        [&](RetryHelper::AttemptCallback cb) {
            tl.attemptStarts.push_back(tl.t());
            cb(false);
        },
        tl.completion());
    start();
    tl.clock.advanceSeconds(30);
    EXPECT_EQ(tl.attemptStarts, (std::vector<qint64>{0, 2000, 4000, 6000, 8000}));
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 5);
    EXPECT_EQ(tl.outcomes[0].at, 8000);
}

TEST(RetryHelperControl, FirstAttemptSucceedsAndTheTimeOutStaysSilent) {
    Timeline tl;
    auto start = RetryHelper::createRetryableTask(
        5, 2, 12, [&](RetryHelper::AttemptCallback cb) { cb(true); }, tl.completion());
    start();
    // Goes well past the 12 s limit, so a time-out still active would add a second outcome.
    tl.clock.advanceSeconds(30);
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_TRUE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 1);
    EXPECT_EQ(tl.outcomes[0].at, 0);
}

// Without an answer the control scheme starts no further attempt, so the run ends at the 12 s
// limit with a count of 1.
TEST(RetryHelperControl, SilentTaskTimesOut) {
    Timeline tl;
    auto start = RetryHelper::createRetryableTask(
        5, 2, 12, [&](RetryHelper::AttemptCallback cb) { tl.pending.push_back(cb); }, tl.completion());
    start();
    tl.clock.advanceSeconds(30);
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].attempts, 1);
    EXPECT_EQ(tl.outcomes[0].at, 12000);
    tl.pending[0](true); // late: dropped
    tl.clock.runPending();
    EXPECT_EQ(tl.outcomes.size(), 1u);
}

// The time-out also cancels a retry that is already planned: running on to 30 s adds neither a
// start nor an outcome.
TEST(RetryHelperControl, FailureAfterTheDeadlineEndsTheRun) {
    Timeline tl;
    auto start = RetryHelper::createRetryableTask(
        5, 2, 3,
        [&](RetryHelper::AttemptCallback cb) {
            tl.attemptStarts.push_back(tl.t());
            Platform::Dispatch::main().after(milliseconds(1500), [cb] { cb(false); });
        },
        tl.completion());
    start();
    tl.clock.advanceSeconds(30);
    // 0: fails at 1.5 s, retried at 3.5 s; the first attempt's time-out at 3 s decides first.
    EXPECT_EQ(tl.attemptStarts, (std::vector<qint64>{0}));
    ASSERT_EQ(tl.outcomes.size(), 1u);
    EXPECT_FALSE(tl.outcomes[0].success);
    EXPECT_EQ(tl.outcomes[0].at, 3000);
}

// There is no returned closure to call: the attempt runs within this call. The clock is not moved
// before the checks, so the completion must have come at once too.
TEST(RetryHelper, PerformWithRetryStartsAtOnce) {
    Timeline tl;
    int attempts = 0;
    RetryHelper::performWithRetry(
        RetryType::control, 1, 1, 5, [&](RetryHelper::AttemptCallback cb) {
            ++attempts;
            cb(true);
        },
        tl.completion());
    EXPECT_EQ(attempts, 1);
    ASSERT_EQ(tl.outcomes.size(), 1u);
}

// The result is a value and a flag for time-out. The answer at 3 s beats the limit of 10 s, and
// moving on to 23 s shows that the time-out adds no second result.
TEST(RetryHelperTimeout, ActionWins) {
    FakeScheduler clock;
    std::vector<std::pair<std::optional<int>, bool>> results;
    std::function<void(std::optional<int>)> finish;
    RetryHelper::performWithTimeout<int>(
        10, [&](std::function<void(std::optional<int>)> f) { finish = f; },
        [&](std::optional<int> v, bool timedOut) { results.emplace_back(v, timedOut); });
    clock.advanceSeconds(3);
    finish(7);
    EXPECT_TRUE(results.empty()); // delivered on the main queue, not inside the call
    clock.advanceSeconds(20);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, 7);
    EXPECT_FALSE(results[0].second);
}

// At 11 s the limit of 10 s has passed, so the result is already empty with the flag set, and the
// 7 that follows is not delivered.
TEST(RetryHelperTimeout, LateAnswerIsDropped) {
    FakeScheduler clock;
    std::vector<std::pair<std::optional<int>, bool>> results;
    std::function<void(std::optional<int>)> finish;
    RetryHelper::performWithTimeout<int>(
        10, [&](std::function<void(std::optional<int>)> f) { finish = f; },
        [&](std::optional<int> v, bool timedOut) { results.emplace_back(v, timedOut); });
    clock.advanceSeconds(11);
    finish(7);
    clock.advanceSeconds(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, std::nullopt);
    EXPECT_TRUE(results[0].second);
}

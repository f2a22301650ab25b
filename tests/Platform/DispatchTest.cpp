#include "Platform/BoundedCompletion.h"
#include "Platform/Dispatch.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <vector>

using namespace std::chrono_literals;

TEST(Dispatch, AsyncNeverRunsInsideTheCall) {
    bool ran = false;
    Platform::Dispatch::main().async([&] { ran = true; });
    EXPECT_FALSE(ran);
    TestUtil::processEvents();
    EXPECT_TRUE(ran);
}

TEST(FakeScheduler, RunsTimersInTimeOrderAndOnlyWhenDue) {
    FakeScheduler clock;
    std::vector<int> order;
    Platform::Dispatch::main().after(300ms, [&] { order.push_back(3); });
    Platform::Dispatch::main().after(100ms, [&] { order.push_back(1); });
    const auto cancelled = Platform::Dispatch::main().after(200ms, [&] { order.push_back(2); });
    Platform::Scheduler::instance().cancel(cancelled);
    clock.advance(99ms);
    EXPECT_TRUE(order.empty());
    clock.advance(1ms);
    EXPECT_EQ(order, std::vector<int>({1}));
    clock.advance(1s);
    EXPECT_EQ(order, std::vector<int>({1, 3}));
}

TEST(FakeScheduler, ChainedDelaysUnfoldWithinOneAdvance) {
    FakeScheduler clock;
    const auto start = clock.now();
    std::chrono::milliseconds firedAt{};
    Platform::Dispatch::main().after(1s, [&] {
        Platform::Dispatch::main().after(2s, [&] { firedAt = clock.now() - start; });
    });
    clock.advance(5s);
    EXPECT_EQ(firedAt, 3s);
}

// Work on a worker thread takes no time on the fake clock, however slowly the machine runs it: the
// answer it schedules when done comes before a time-out that was due later on the clock.
TEST(FakeScheduler, MovesOnlyOnceTheWorkOnSerialQueuesIsDone) {
    FakeScheduler clock;
    Platform::SerialQueue worker(QStringLiteral("test.slow.worker"));
    std::vector<QString> order;
    Platform::Dispatch::main().after(100ms, [&] { order.push_back(QStringLiteral("time-out")); });
    worker.async([&] {
        QThread::msleep(300); // a starved worker: far longer in real time than the time-out on the clock
        Platform::Dispatch::main().after(10ms, [&] { order.push_back(QStringLiteral("answer")); });
    });
    EXPECT_EQ(Platform::SerialQueue::outstandingTasks(), 1u);
    clock.advance(1s);
    EXPECT_EQ(order, std::vector<QString>({QStringLiteral("answer"), QStringLiteral("time-out")}));
    EXPECT_EQ(Platform::SerialQueue::outstandingTasks(), 0u);
}

TEST(BoundedCompletion, RunsOnceByWhicheverComesFirstAndAnAnswerInTimeLeavesNoTimer) {
    FakeScheduler clock;
    int answered = 0, late = 0;
    auto inTime = Platform::BoundedCompletion::start(10s, [&] { ++answered; });
    auto silent = Platform::BoundedCompletion::start(10s, [&] { ++late; });
    clock.advance(1s);
    inTime->finish();
    inTime->finish();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(clock.pendingTimers(), 1u); // only the bound of the check still waiting
    clock.advance(9s);
    EXPECT_EQ(late, 1);
    silent->finish(); // an answer after the bound: nothing more
    EXPECT_EQ(late, 1);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(SerialQueue, RunsTasksInOrderOffTheCallerThread) {
    Platform::SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> seen;
    std::atomic<bool> onQueue{true};
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            if (!queue.isCurrent()) onQueue = false;
            seen.push_back(i);
        });
    }
    queue.sync([] {});
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchGroup, NotifiesOnTheMainQueueOnceAllHaveLeft) {
    Platform::DispatchGroup group;
    Platform::SerialQueue queue(QStringLiteral("group.queue"));
    std::atomic<int> done{0};
    bool notified = false;
    for (int i = 0; i < 5; ++i) {
        group.enter();
        queue.async([&] {
            ++done;
            group.leave();
        });
    }
    group.notify([&] {
        EXPECT_TRUE(Platform::Dispatch::isMainThread());
        EXPECT_EQ(done.load(), 5);
        notified = true;
    });
    EXPECT_TRUE(TestUtil::waitUntil([&] { return notified; }));
}

TEST(Dispatch, CapturesOfAnAsyncTaskAreReleasedOnTheMainThread) {
    // A task posted from a worker may hold the last reference to an object whose destructor joins
    // that worker; it must be released where it ran, on the main thread.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> released{false};
        std::atomic<bool> releasedOnMain{false};
        {
            Platform::SerialQueue worker(QStringLiteral("poster"));
            auto owned = std::shared_ptr<int>(new int(1), [&](int* p) {
                releasedOnMain = Platform::Dispatch::isMainThread();
                released = true;
                delete p;
            });
            worker.async([owned = std::move(owned)]() mutable {
                Platform::Dispatch::main().async([keep = std::move(owned)] {});
            });
            ASSERT_TRUE(TestUtil::waitUntil([&] { return released.load(); }));
        }
        EXPECT_TRUE(releasedOnMain) << round;
    }
}

TEST(SerialQueue, ReleasedByItsOwnTaskFinishesSafely) {
    std::atomic<bool> after{false};
    auto* queue = new Platform::SerialQueue(QStringLiteral("self.release"));
    queue->async([queue, &after] {
        // Work queued before the release still runs on the detached worker.
        queue->async([&after] { after = true; });
        delete queue;
    });
    EXPECT_TRUE(TestUtil::waitUntil([&] { return after.load(); }));
}

TEST(QtScheduler, CancellingFiredOrPendingTimersLeavesNoRecordBehind) {
    auto& scheduler = Platform::Scheduler::instance();
    const std::size_t before = scheduler.trackedTimers();
    std::atomic<int> fired{0};
    std::vector<Platform::Scheduler::TimerId> ids;
    for (int i = 0; i < 50; ++i) ids.push_back(scheduler.schedule(0ms, [&fired] { ++fired; }));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return fired.load() == 50; }));
    // Fired timers, cancelled afterwards (a time-out guard cancelling after its answer came).
    for (auto id : ids) scheduler.cancel(id);
    // Cancelled before the main thread set them up: they never run.
    const auto early = scheduler.schedule(0ms, [&fired] { ++fired; });
    scheduler.cancel(early);
    // Cancelled while running.
    const auto running = scheduler.schedule(1h, [&fired] { ++fired; });
    TestUtil::processEvents();
    scheduler.cancel(running);
    scheduler.cancel(123456789);  // never existed
    TestUtil::processEvents();
    EXPECT_EQ(fired.load(), 50);
    EXPECT_EQ(scheduler.trackedTimers(), before);
}

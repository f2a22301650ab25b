/*
 * Exercises the base Command alone: its state observer, its time-out check and the sharing of a
 * time-out with followers. Time moves just when the fake clock is advanced, so the edges around
 * the 8 s default can be hit exactly. Setting sendSuccess schedules the check; a reply, a cleared
 * closure or the release of the command keeps it silent.
 */
#include "DeviceCenter/Command/Command.h"
#include "Platform/Scheduler.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
struct Fixture : ::testing::Test {
    // Declared before the command, so the clock is in place when the command is built and is
    // destroyed after it.
    FakeScheduler clock;
    std::shared_ptr<Command> command = std::make_shared<Command>();
    int timeouts = 0;
    int completions = 0;
    // Sets both closures, because the time-out check needs a completion as well as a time-out
    // completion.
    void arm() {
        command->setCompletion([this](const std::optional<QByteArray>&) { ++completions; });
        command->setTimeoutCompletion([this] { ++timeouts; });
    }
};
using CommandFixture = Fixture;
} // namespace

TEST_F(CommandFixture, FreshCommand) {
    EXPECT_FALSE(command->state());
    EXPECT_FALSE(command->isTimedOut());
    EXPECT_EQ(command->timeoutInterval(), 8.0);
    EXPECT_TRUE(command->bincode().isEmpty());
    EXPECT_TRUE(command->uniqueId().isEmpty());
    EXPECT_EQ(command->maxLength(), 0);
    EXPECT_EQ(command->reportId(), 0);
    EXPECT_FALSE(command->isSync());
}

TEST_F(CommandFixture, EveryAssignmentRunsTheObserver) {
    QList<CommandState> seen;
    command->setStateChange([&seen](CommandState s) { seen.append(s); });
    command->setState(CommandState::queued);
    command->setState(CommandState::queued);
    // Clearing the state does not reach the observer, whereas the repeated queued above does: two
    // entries for three assignments.
    command->setState(std::nullopt);
    EXPECT_EQ(seen, (QList<CommandState>{CommandState::queued, CommandState::queued}));
}

TEST_F(CommandFixture, TimeoutCheckNeedsBothClosures) {
    command->setTimeoutCompletion([this] { ++timeouts; });
    command->setState(CommandState::sendSuccess);
    clock.advanceSeconds(9);
    EXPECT_EQ(timeouts, 0);
}

TEST_F(CommandFixture, TimeoutCheckFiresOnceAfterTheInterval) {
    arm();
    command->setState(CommandState::sendSuccess);
    command->setTimeoutInterval(1.0); // does not move the check already scheduled
    // 7.9 s is just short of the original 8 s and the next 0.2 s crosses it; the new 1 s interval
    // would have fired long before.
    clock.advanceSeconds(7.9);
    EXPECT_EQ(timeouts, 0);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(timeouts, 1);
    command->setState(CommandState::sendSuccess);
    clock.advanceSeconds(9);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(CommandFixture, NoTimeoutAfterAReplyOrWhenCleared) {
    arm();
    command->setState(CommandState::sendSuccess);
    command->markReplied();
    clock.advanceSeconds(9);
    EXPECT_EQ(timeouts, 0);

    auto other = std::make_shared<Command>();
    other->setCompletion([](const std::optional<QByteArray>&) {});
    other->setTimeoutCompletion([this] { ++timeouts; });
    other->setState(CommandState::sendSuccess);
    // Cleared after the check was scheduled, which shows that the closure is looked up when the
    // check runs.
    other->setTimeoutCompletion(nullptr);
    clock.advanceSeconds(9);
    EXPECT_EQ(timeouts, 0);
}

TEST_F(CommandFixture, ReleasedCommandIsNotCalled) {
    arm();
    command->setState(CommandState::sendSuccess);
    // Drops the last owner: the pending check must neither keep the command alive nor call into
    // it.
    command.reset();
    clock.advanceSeconds(9);
    EXPECT_EQ(timeouts, 0);
}

TEST_F(CommandFixture, IsTimedOutIsStrict) {
    command->setExecuteTime(Platform::Scheduler::instance().now());
    // Exactly 8 s still counts as in time; one millisecond more does not.
    clock.advanceSeconds(8.0);
    EXPECT_FALSE(command->isTimedOut());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(command->isTimedOut());
    // The interval is compared afresh on each call, so a longer one makes a command that had run
    // out of time count as in time again.
    command->setTimeoutInterval(20);
    EXPECT_FALSE(command->isTimedOut());
}

TEST_F(CommandFixture, FollowersShareTheTimeout) {
    arm();
    auto follower = std::make_shared<Command>();
    int followerTimeouts = 0;
    // The follower has no completion and is never sent itself; its time-out comes through the
    // leader's check.
    follower->setTimeoutCompletion([&followerTimeouts] { ++followerTimeouts; });
    command->addFollower(follower);
    command->setState(CommandState::sendSuccess);
    clock.advanceSeconds(8.1);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(followerTimeouts, 1);
    EXPECT_TRUE(follower->timeoutReported());
}

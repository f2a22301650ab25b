#include "DeviceCenter/Command/CommandManager.h"
#include "DeviceCenter/Command/LegacyCommand.h"
#include "DeviceCenter/Command/TLVCommand.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "Platform/Dispatch.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

namespace {
// Writes every handed-over command at once (no pacing) and records it.
struct Writer : CommandManagerDelegate {
    std::mutex mutex;
    QList<std::shared_ptr<Command>> written;
    bool fail = false;
    void didSendCommand(const std::shared_ptr<Command>& command) override {
        {
            std::lock_guard lock(mutex);
            written.append(command);
        }
        command->setExecuteTime(Platform::Scheduler::instance().now());
        command->setState(CommandState::sending);
        command->setState(fail ? CommandState::sendFailure : CommandState::sendSuccess);
    }
    int count() {
        std::lock_guard lock(mutex);
        return static_cast<int>(written.size());
    }
};

QByteArray tlvReport(int report, quint32 tag1, quint32 tag2, const QByteArray& value, TLVVersion v = TLVVersion::v480) {
    QByteArray r(1, static_cast<char>(report));
    r.append(PackageHandle::createPackageData(tag1, tag2, value, std::nullopt, v).encode());
    r.append(QByteArray(512 - r.size(), '\0'));
    return r;
}

struct Results {
    QList<std::optional<QByteArray>> values;
    int timeouts = 0;
};

class CommandManagerFixture : public ::testing::Test {
protected:
    FakeScheduler clock;
    std::shared_ptr<CommandManager> manager = CommandManager::create();
    std::shared_ptr<Writer> writer = std::make_shared<Writer>();
    void SetUp() override { manager->setDelegate(writer); }
    std::shared_ptr<TLVCommand> get(quint32 tag2, Results& r, int report = 0x12) {
        auto c = std::make_shared<TLVCommand>(report == 0x12 ? 17 : 2, tag2, QByteArray(), TLVVersion::v480,
                                              static_cast<PackageMessageReportId>(report));
        c->setCompletion([&r](const std::optional<QByteArray>& v) { r.values.append(v); });
        c->setTimeoutCompletion([&r] { ++r.timeouts; });
        return c;
    }
    void receive(const QByteArray& report) {
        manager->handleReceiveData(report);
        drain();
    }
    void drain() {
        for (int i = 0; i < 3; ++i) {
            manager->commandHandleQueue().sync([] {});
            TestUtil::processEvents();
            clock.runPending();
        }
    }
};
} // namespace

TEST_F(CommandManagerFixture, ReplyReachesTheCompletionOnTheMainThread) {
    Results r;
    auto c = get(8, r);
    bool onMain = false;
    c->setCompletion([&](const std::optional<QByteArray>& v) {
        onMain = Platform::Dispatch::isMainThread();
        r.values.append(v);
    });
    manager->addCommand(c);
    EXPECT_EQ(writer->count(), 1);
    receive(tlvReport(0x13, 17, 0x8008, hex("05")));
    ASSERT_EQ(r.values.size(), 1);
    EXPECT_EQ(r.values[0], hex("05"));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(c->state(), CommandState::responseSuccess);
    EXPECT_TRUE(manager->commands().empty());
    EXPECT_EQ(c->resultBin().size(), 512);
}

TEST_F(CommandManagerFixture, AnsweredCommandsLeaveNoTimerBehind) {
    // Once the queue holds listeners only, neither a command's time-out check nor a sweep is left
    // to fire; while a command still waits, its time-out still comes.
    struct Case {
        const char* name;
        bool listener;    // a listener stays queued throughout
        bool stillWaiting; // a second command is never answered
    };
    const Case cases[] = {{"alone", false, false}, {"beside a listener", true, false}, {"another still waiting", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = CommandManager::create();
        m->setDelegate(writer);
        Results r, other;
        std::shared_ptr<TLVCommand> listener;
        if (c.listener) {
            listener = std::make_shared<TLVCommand>(18, 2, QByteArray(), TLVVersion::v480, PackageMessageReportId::toDongle);
            listener->setCompletion([](const std::optional<QByteArray>&) {});
            m->addCommand(listener);
        }
        m->addCommand(get(8, r));
        if (c.stillWaiting) m->addCommand(get(9, other));
        m->handleReceiveData(tlvReport(0x13, 17, 0x8008, hex("01")));
        for (int i = 0; i < 3; ++i) {
            m->commandHandleQueue().sync([] {});
            TestUtil::processEvents();
            clock.runPending();
        }
        ASSERT_EQ(r.values.size(), 1);
        if (!c.stillWaiting) {
            EXPECT_EQ(clock.pendingTimers(), 0u);
        } else {
            EXPECT_GT(clock.pendingTimers(), 0u);
            clock.advanceSeconds(9);
            TestUtil::processEvents();
            EXPECT_EQ(other.timeouts, 1);
        }
        if (listener) m->removeCommand(listener);
        m->commandHandleQueue().sync([] {});
        clock.advanceSeconds(20);
        TestUtil::processEvents();
    }
}

TEST_F(CommandManagerFixture, DuplicatesShareOneWriteAndOneReply) {
    Results r;
    auto a = get(8, r), b = get(8, r);
    manager->addCommand(a);
    manager->addCommand(b);
    EXPECT_EQ(writer->count(), 1);
    EXPECT_EQ(b->state(), CommandState::waitCallback);
    // A third is compared with the second, which was never handed over: written again.
    auto c = get(8, r);
    manager->addCommand(c);
    EXPECT_EQ(writer->count(), 2);
    receive(tlvReport(0x13, 17, 0x8008, hex("07")));
    EXPECT_EQ(r.values.size(), 3);
    EXPECT_TRUE(manager->commands().empty());
}

TEST_F(CommandManagerFixture, DuplicatesShareTheTimeoutToo) {
    Results r;
    auto a = get(8, r), b = get(8, r);
    manager->addCommand(a);
    manager->addCommand(b);
    clock.advanceSeconds(8.5);
    drain();
    EXPECT_EQ(r.timeouts, 2);
    EXPECT_TRUE(r.values.isEmpty());
    EXPECT_TRUE(manager->commands().empty());
    // Written again after the time-out.
    auto c = get(8, r);
    manager->addCommand(c);
    EXPECT_EQ(writer->count(), 2);
}

TEST_F(CommandManagerFixture, SilentDongleGivesOneTimeoutWithoutAnyReport) {
    Results r;
    auto c = get(8, r);
    manager->addCommand(c);
    clock.advanceSeconds(30);
    drain();
    receive(tlvReport(0x13, 17, 0x8001, hex("00"))); // unrelated traffic: no second call
    clock.advanceSeconds(30);
    drain();
    EXPECT_EQ(r.timeouts, 1);
    EXPECT_TRUE(manager->commands().empty());
}

TEST_F(CommandManagerFixture, LateReplyInTheSweepingReportIsStillMatched) {
    Results r;
    auto c = get(8, r);
    manager->addCommand(c);
    c->setTimeoutInterval(1.0); // timed out from now on, before any timer of its own has run
    clock.advanceSeconds(1.5);
    receive(tlvReport(0x13, 17, 0x8008, hex("01")));
    // The reply was matched before the main queue ran: it wins, the time-out is not told.
    EXPECT_EQ(r.values.size(), 1);
    EXPECT_EQ(r.timeouts, 0);
    clock.advanceSeconds(20);
    drain();
    EXPECT_EQ(r.timeouts, 0);
    EXPECT_TRUE(manager->commands().empty());
}

TEST_F(CommandManagerFixture, ReplyAfterTheReportedTimeOutIsDropped) {
    Results r;
    auto c = get(8, r);
    manager->addCommand(c);
    // The command's own check fires at exactly 8 s; the sweep comes a moment later.
    clock.advanceSeconds(8.0);
    drain();
    ASSERT_EQ(r.timeouts, 1);
    receive(tlvReport(0x13, 17, 0x8008, hex("01")));
    clock.advanceSeconds(20);
    drain();
    EXPECT_EQ(r.timeouts, 1);
    EXPECT_TRUE(r.values.isEmpty());
    EXPECT_TRUE(manager->commands().empty());
}

TEST_F(CommandManagerFixture, FollowerAddedWhileTheLeadersReplyIsMatchedStillEnds) {
    // The follower joins from the main thread while the handle queue matches the leader's reply.
    for (int round = 0; round < 200; ++round) {
        Results r;
        auto leader = get(8, r), follower = get(8, r);
        manager->addCommand(leader);
        manager->handleReceiveData(tlvReport(0x13, 17, 0x8008, hex("01")));
        manager->addCommand(follower);
        drain();
        clock.advanceSeconds(20);
        drain();
        ASSERT_EQ(r.values.size() + r.timeouts, 2) << "round " << round;
        ASSERT_TRUE(manager->commands().empty()) << "round " << round;
        // Answer a follower that went out on its own.
        receive(tlvReport(0x13, 17, 0x8008, hex("01")));
    }
}

TEST_F(CommandManagerFixture, ListenersStayUntilRemoved) {
    Results r;
    auto listener = std::make_shared<TLVCommand>(18, 2, QByteArray(), TLVVersion::v480, PackageMessageReportId::toDongle);
    listener->setCompletion([&r](const std::optional<QByteArray>& v) { r.values.append(v); });
    manager->addCommand(listener);
    EXPECT_EQ(writer->count(), 0);
    EXPECT_EQ(listener->state(), CommandState::queued);
    receive(tlvReport(0x13, 18, 2, hex("01")));
    receive(tlvReport(0x13, 18, 2, hex("02")));
    receive(tlvReport(0x15, 18, 2, hex("03"))); // another report: not this listener's
    EXPECT_EQ(r.values, (QList<std::optional<QByteArray>>{hex("01"), hex("02")}));
    clock.advanceSeconds(60);
    receive(tlvReport(0x13, 18, 2, hex("04")));
    EXPECT_EQ(r.values.size(), 3);
    manager->removeCommand(listener);
    receive(tlvReport(0x13, 18, 2, hex("05")));
    EXPECT_EQ(r.values.size(), 3);
    EXPECT_TRUE(manager->commands().empty());
}

TEST_F(CommandManagerFixture, RepliesMatchOnlyTheirRequestReport) {
    Results dongle, headset;
    manager->addCommand(get(8, dongle, 0x12));
    auto h = std::make_shared<TLVCommand>(17, 8, QByteArray(), TLVVersion::v480, PackageMessageReportId::toJWNKTQ);
    h->setCompletion([&headset](const std::optional<QByteArray>& v) { headset.values.append(v); });
    manager->addCommand(h);
    receive(tlvReport(0x15, 17, 0x8008, hex("0F")));
    EXPECT_TRUE(dongle.values.isEmpty());
    EXPECT_EQ(headset.values.size(), 1);
}

TEST_F(CommandManagerFixture, LegacyRepliesOnlyOnReport11) {
    Results r;
    auto c = std::make_shared<LegacyCommand>(0x7009);
    c->setCompletion([&r](const std::optional<QByteArray>& v) { r.values.append(v); });
    manager->addCommand(c);
    QByteArray wrong(1, 0x13);
    wrong.append(LegacyData(0xF009, hex("01")).encode());
    receive(wrong);
    EXPECT_TRUE(r.values.isEmpty());
    QByteArray right(1, 0x11);
    right.append(LegacyData(0xF009, hex("01")).encode());
    right.append(QByteArray(100, '\0'));
    receive(right);
    EXPECT_EQ(r.values, (QList<std::optional<QByteArray>>{hex("01")}));
}

TEST_F(CommandManagerFixture, WrittenWithoutCompletionIsDroppedAtTheNextReport) {
    auto c = std::make_shared<TLVCommand>(16, 3, hex("01"), TLVVersion::v480, PackageMessageReportId::toDongle);
    manager->addCommand(c);
    EXPECT_EQ(manager->commands().size(), 1u);
    receive(hex("07 0000"));
    EXPECT_TRUE(manager->commands().empty());
}

TEST_F(CommandManagerFixture, DfuReportIsNotQueued) {
    auto c = std::make_shared<TLVCommand>(16, 3, hex("01"), TLVVersion::v480, PackageMessageReportId::toDongleDFU);
    manager->addCommand(c);
    EXPECT_EQ(c->state(), CommandState::queued);
    EXPECT_TRUE(manager->commands().empty());
    EXPECT_EQ(writer->count(), 0);
}

TEST_F(CommandManagerFixture, ThreeTimedOutCommandsAreAllToldOnceAndDropped) {
    Results r;
    writer->fail = true; // no timer of their own: only the sweeps report them
    manager->addCommand(get(1, r));
    manager->addCommand(get(2, r));
    manager->addCommand(get(3, r));
    EXPECT_EQ(writer->count(), 3);
    clock.advanceSeconds(9);
    receive(hex("07 0000"));
    clock.advanceSeconds(9);
    drain();
    EXPECT_EQ(r.timeouts, 3);
    EXPECT_TRUE(manager->commands().empty());
}

// A command whose write failed has no time-out check of its own; the manager's own sweep, run on a
// timer, still tells each such command once, while the dongle sends nothing at all.
TEST_F(CommandManagerFixture, FailedWritesAreToldWithoutAnyReport) {
    Results r;
    writer->fail = true;
    manager->addCommand(get(1, r));
    manager->addCommand(get(2, r));
    clock.advanceSeconds(8.5);
    drain();
    EXPECT_EQ(r.timeouts, 2);
    EXPECT_TRUE(r.values.isEmpty());
    EXPECT_TRUE(manager->commands().empty());
    clock.advanceSeconds(30);
    drain();
    EXPECT_EQ(r.timeouts, 2);
}

TEST_F(CommandManagerFixture, NoDelegateLeavesTheCommandPreparing) {
    manager->setDelegate({});
    Results r;
    auto a = get(8, r), b = get(8, r);
    manager->addCommand(a);
    manager->addCommand(b);
    EXPECT_EQ(a->state(), CommandState::preparing);
    EXPECT_EQ(b->state(), CommandState::waitCallback);
    clock.advanceSeconds(20);
    receive(hex("07 0000"));
    EXPECT_EQ(manager->commands().size(), 2u);
}

// A command that runs out of time while the queue is dropping stale commands (after the pass that
// looked for time-outs, before the dropping) is told its time-out as it goes, never dropped
// unanswered: the clock moves on the main thread while the queue works on its own.
TEST_F(CommandManagerFixture, CommandTimedOutWhileStaleOnesAreDroppedIsStillTold) {
    Results r;
    // Written with nobody to hear its reply: stale at the next report.
    manager->addCommand(std::make_shared<TLVCommand>(16, 3, hex("01"), TLVVersion::v480, PackageMessageReportId::toDongle));
    writer->fail = true; // no timer of its own: only the queue's passes tell its time-out
    manager->addCommand(get(1, r));
    ASSERT_EQ(manager->commands().size(), 2u);

    // Two gates on the queue: the report's pass runs between them, the dropping it queues after the second.
    std::mutex mutex;
    std::condition_variable changed;
    bool open1 = false, open2 = false, atSecond = false;
    manager->commandHandleQueue().async([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open1; });
    });
    manager->handleReceiveData(hex("07 0000"));
    manager->commandHandleQueue().async([&] {
        std::unique_lock lock(mutex);
        atSecond = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open2; });
    });
    {
        std::unique_lock lock(mutex);
        open1 = true;
        changed.notify_all();
        changed.wait(lock, [&] { return atSecond; });
    }
    clock.passWhileBusy(std::chrono::seconds(9)); // the pass has looked; the command runs out of time now
    {
        std::lock_guard lock(mutex);
        open2 = true;
    }
    changed.notify_all();
    drain();
    EXPECT_EQ(r.timeouts, 1);
    EXPECT_TRUE(manager->commands().empty());
}

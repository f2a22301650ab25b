/*
 * Sends commands through a Dongle to simulated hardware and checks the bytes written, the pacing,
 * the replies and the failures. connect brings a plugged device through the DongleManager; a
 * command then goes through the dongle's command manager, and its completion stores the reply in a
 * local, so a test advances the fake clock until that local is set. Writes to one dongle are kept
 * at least 30 ms apart, which is why tests that measure time step by 1 ms. Replies come from the
 * simulator's preset answers, from a headset endpoint, or from frames pushed by hand.
 */
#include "DeviceCenter/Command/DfuCommand.h"
#include "DeviceCenter/Command/LegacyCommand.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Platform/Dispatch.h"
#include "support/FakeScheduler.h"
#include "support/SimHidBackend.h"

#include <gtest/gtest.h>

#include <mutex>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

namespace {
class DongleFixture : public ::testing::Test {
protected:
    FakeScheduler clock;
    SimHidBackend sim;

    // Asks for the manager before settling, so that it is there to take up the plugged interfaces.
    // The dongle is then found by serial number; the result is null if it is not listed.
    std::shared_ptr<Dongle> connect(const std::shared_ptr<SimDongle>& kivo) {
        DongleManager::shared();
        SimHidBackend::settle();
        for (const auto& d : DongleManager::shared().getConnectedDongles())
            if (d->serialNumber() == kivo->serialNumber()) return d;
        return nullptr;
    }

    // The fake clock's time of every report the dongle is sent from now on.
    struct WriteTimes {
        std::mutex mutex;
        QList<qint64> times;
        // Returns a copy taken under the lock, so a test can read it while further writes are
        // recorded.
        QList<qint64> snapshot() {
            std::lock_guard lock(mutex);
            return times;
        }
    };
    static std::shared_ptr<WriteTimes> recordWriteTimes(SimDongle& kivo) {
        auto record = std::make_shared<WriteTimes>();
        // The interceptor shares ownership of the record through its captured pointer, so a late
        // report still has a valid place to write after the test drops its own pointer.
        kivo.reportInterceptor = [record](SimDongle&, const QByteArray&) {
            std::lock_guard lock(record->mutex);
            record->times.append(Platform::Scheduler::instance().now().count());
            return false;
        };
        return record;
    }
};

// A Parlon2 headset behind the dongle: answers every legacy get with its tag's low byte.
struct EchoLegacyHeadset : SimHeadsetEndpoint {
    void handleTLVRequest(SimDongle& d, const SimTLVRequest& r) override { d.replyTLV(0x14, r.tag1, r.tag2, hex("AA")); }
    void handleLegacyRequest(SimDongle& d, const LegacyData& r) override {
        // The tag 0x7009 gives the single byte 09, which sets this reply apart from the fixed AA
        // of the TLV path.
        d.replyLegacy(r.tag, QByteArray(1, static_cast<char>(r.tag & 0xFF)));
    }
};
} // namespace

TEST_F(DongleFixture, TLVGetTravelsAndItsReplyReachesTheCompletionOnTheMainThread) {
    auto kivo = sim.plugKivo480();
    // 0x05 has bits 0 and 2 set and bit 1 clear, hence the expected true, false, true.
    kivo->currentMode = 0x05;
    auto dongle = connect(kivo);
    ASSERT_TRUE(dongle);
    std::optional<std::tuple<std::optional<bool>, std::optional<bool>, std::optional<bool>>> mode;
    bool onMain = false;
    dongle->getCurrentMode([&](std::optional<bool> a, std::optional<bool> b, std::optional<bool> c) {
        onMain = Platform::Dispatch::isMainThread();
        mode = std::make_tuple(a, b, c);
    });
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return mode.has_value(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(*mode, std::make_tuple(std::optional(true), std::optional(false), std::optional(true)));

    // The written report: the 52-byte frame padded with zeros to 512 bytes.
    const QByteArray written = kivo->writtenReports().last();
    ASSERT_EQ(written.size(), 512);
    EXPECT_EQ(written.left(11), hex("12 A55A 2C00 0101 0000 2800"));
    // One byte 0x12 precedes the 52-byte frame, so the padding starts at 1 + 52 = 53.
    EXPECT_EQ(written.mid(53), QByteArray(512 - 53, '\0'));

    // An answer without a value still has to run the callback, with three empty optionals. mode is
    // reset before the request, otherwise the wait would end on the earlier result.
    kivo->setAnswer(17, 8, SimAnswer());
    mode.reset();
    dongle->getCurrentMode([&](std::optional<bool> a, std::optional<bool> b, std::optional<bool> c) { mode = std::make_tuple(a, b, c); });
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return mode.has_value(); }));
    EXPECT_EQ(*mode, std::make_tuple(std::optional<bool>(), std::optional<bool>(), std::optional<bool>()));
}

TEST_F(DongleFixture, TenQueuedCommandsArePaced) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    ASSERT_TRUE(dongle);
    auto record = recordWriteTimes(*kivo);
    // Ten different requests without completions: each is written, none waits for another.
    for (int i = 0; i < 10; ++i)
        dongle->commandManager()->addCommand(dongle->QuickTLVCommand(Method::set, 3, QByteArray(1, static_cast<char>(i))));
    auto written = [&] { return record->snapshot().size() == 10; };
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, written, std::chrono::seconds(2), std::chrono::milliseconds(1)));
    const QList<qint64> times = record->snapshot();
    ASSERT_EQ(times.size(), 10);
    // Ten writes have nine gaps, and 9 * 30 = 270. The loop then checks each gap, since one long
    // pause could hide a short one in the sum.
    EXPECT_GE(times.last() - times.first(), 270);
    for (int i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 30);
}

TEST_F(DongleFixture, TheLastWriteLeavesNoPauseTimerAndALateWriteStillWaitsOutThePause) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    ASSERT_TRUE(dongle);
    SimHidBackend::advance(clock, std::chrono::seconds(1)); // the start-up traffic is over
    auto record = recordWriteTimes(*kivo);
    auto writtenCount = [&] { return record->snapshot().size(); };
    auto set = [&](char value) { dongle->commandManager()->addCommand(dongle->QuickTLVCommand(Method::set, 3, QByteArray(1, value))); };
    // Baseline for the check below; timers unrelated to the write are in both counts and cancel
    // out.
    const std::size_t before = clock.pendingTimers();
    set(1);
    SimHidBackend::settle();
    ASSERT_EQ(writtenCount(), 1);
    // The dongle has answered and nothing follows the write: no pause timer, no sweep is left.
    EXPECT_EQ(clock.pendingTimers(), before);
    // A write 10 ms later waits out the rest of the pause; one long after goes at once.
    SimHidBackend::advance(clock, std::chrono::milliseconds(10), std::chrono::milliseconds(1));
    set(2);
    // 10 of the 30 ms have passed, so the second write is due about 20 ms later. The upper limit
    // of 32 leaves room for the 1 ms steps.
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return writtenCount() == 2; }, std::chrono::seconds(1), std::chrono::milliseconds(1)));
    SimHidBackend::advance(clock, std::chrono::milliseconds(100), std::chrono::milliseconds(1));
    // Taken before the request is queued. settle does not move the clock, so an immediate write
    // carries exactly this time.
    const qint64 third = Platform::Scheduler::instance().now().count();
    set(3);
    SimHidBackend::settle();
    const QList<qint64> times = record->snapshot();
    ASSERT_EQ(times.size(), 3);
    EXPECT_GE(times[1] - times[0], 30);
    EXPECT_LE(times[1] - times[0], 32);
    EXPECT_EQ(times[2], third);
}

TEST_F(DongleFixture, SilentDongleGivesTheTimeoutOnce) {
    auto kivo = sim.plugKivo480();
    kivo->setAnswer(17, 10, SimAnswer::silence());
    auto dongle = connect(kivo);
    auto c = dongle->QuickTLVCommand(Method::get, 10);
    int timeouts = 0, replies = 0;
    c->setCompletion([&replies](const std::optional<QByteArray>&) { ++replies; });
    c->setTimeoutCompletion([&timeouts] { ++timeouts; });
    dongle->commandManager()->addCommand(c);
    // Drops the test's own reference, so the command manager has to keep the command alive until
    // its timeout.
    c.reset();
    SimHidBackend::advance(clock, std::chrono::seconds(20), std::chrono::milliseconds(100));
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(replies, 0);
    EXPECT_TRUE(dongle->commandManager()->commands().empty());
}

TEST_F(DongleFixture, OTAModeStatuses) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    std::optional<bool> entered, exited, bad;
    dongle->enterOTAMode(QStringLiteral("A1B2C3D4E5F6"), [&](bool ok) { entered = ok; });
    kivo->setAnswer(16, 10, SimAnswer::status(StatusCode::failure));
    dongle->exitOTAMode(QStringLiteral("A1B2C3D4E5F6"), [&](bool ok) { exited = ok; });
    dongle->enterOTAMode(QStringLiteral("not hex"), [&](bool ok) { bad = ok; });
    // An optional in a condition tests for presence, so this waits for all three callbacks even
    // when their result is false.
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return entered && exited && bad; }));
    EXPECT_TRUE(*entered);
    EXPECT_FALSE(*exited);
    EXPECT_FALSE(*bad);
    EXPECT_EQ(kivo->dongleRequests().first().value, hex("A1B2C3D4E5F6"));
}

TEST_F(DongleFixture, BluetoothConnectionListener) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    QStringList seen;
    auto listener = dongle->listenBluetoothConnectionStatus(
        [&seen](const QString& address, bool on) { seen.append(address + (on ? QStringLiteral(" on") : QStringLiteral(" off"))); });
    // The listener has to be registered before the pushes, or the first status would be lost.
    SimHidBackend::settle();
    kivo->pushTLV(0x13, 18, 1, hex("112233445566 01"));
    kivo->pushTLV(0x13, 18, 1, hex("112233445566 00"));
    kivo->pushTLV(0x13, 18, 1, hex("1122")); // too short: no call
    SimHidBackend::advance(clock, std::chrono::milliseconds(10));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("112233445566 on"), QStringLiteral("112233445566 off")}));
    EXPECT_TRUE(kivo->dongleRequests().isEmpty()); // a listener is never written
    // The listener's lambda refers to the local seen, so it is removed before the test ends.
    dongle->commandManager()->removeCommand(listener);
}

TEST_F(DongleFixture, OverlongReportIsRefusedNotCut) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    // 600 value bytes cannot fit a report of 512 bytes. c is kept so its state can be read after
    // the failure.
    auto c = dongle->QuickTLVCommand(Method::set, 3, QByteArray(600, 'x'));
    dongle->commandManager()->addCommand(c);
    SimHidBackend::advance(clock, std::chrono::milliseconds(50));
    EXPECT_EQ(c->state(), CommandState::sendFailure);
    EXPECT_TRUE(kivo->writtenReports().isEmpty());
}

TEST_F(DongleFixture, FirmwareReportsGoToTheFirmwareInterface) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    std::mutex m;
    QList<int> dfu;
    kivo->dfuHandler = [&](SimDongle& d, int report, const QByteArray& message) {
        std::lock_guard lock(m);
        dfu.append(report);
        d.pushDfu(message);
    };
    dongle->sendCommand(std::make_shared<DfuCommand>(PackageMessageReportId::toDongleDFU, hex("0102")));
    dongle->sendCommand(std::make_shared<DfuCommand>(PackageMessageReportId::toDongleDFU63, hex("03")));
    SimHidBackend::advance(clock, std::chrono::milliseconds(10));
    EXPECT_EQ(dfu, (QList<int>{5, 3}));
    EXPECT_EQ(kivo->writtenReports()[0].size(), 255);
    EXPECT_EQ(kivo->writtenReports()[1].size(), 63);
}

TEST_F(DongleFixture, LegacyThroughBothDongleModels) {
    for (bool v480 : {true, false}) {
        auto kivo = v480 ? sim.plugKivo480() : sim.plugKivo470();
        kivo->setHeadset(std::make_shared<EchoLegacyHeadset>());
        auto dongle = connect(kivo);
        ASSERT_TRUE(dongle);
        // The last argument follows the dongle model; the reply and the 280-byte report are
        // expected to be the same for both.
        auto c = std::make_shared<LegacyCommand>(0x7009, QByteArray(), PackageMessageReportId::toMZK, v480);
        std::optional<QByteArray> value;
        c->setCompletion([&value](const std::optional<QByteArray>& v) { value = v; });
        dongle->commandManager()->addCommand(c);
        ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return value.has_value(); })) << v480;
        EXPECT_EQ(*value, hex("09"));
        EXPECT_EQ(kivo->writtenReports().last().size(), 280);
        sim.unplug(kivo);
        // An unplugged dongle stays listed for 0.3 s; after 400 ms the next round starts with it
        // gone.
        SimHidBackend::advance(clock, std::chrono::milliseconds(400));
    }
}

TEST_F(DongleFixture, InterleavedMultiPacketRepliesOfTwoDongles) {
    auto a = sim.plugKivo480(QStringLiteral("A"));
    auto b = sim.plugKivo480(QStringLiteral("B"));
    // Silences the simulator for this request, so the frames pushed by hand below are the only
    // replies.
    a->setAnswer(17, 6, SimAnswer::silence());
    b->setAnswer(17, 6, SimAnswer::silence());
    connect(a);
    auto da = connect(a);
    auto db = connect(b);
    ASSERT_TRUE(da && db);
    std::optional<QByteArray> va, vb;
    auto ca = da->QuickTLVCommand(Method::get, 6);
    ca->setCompletion([&va](const std::optional<QByteArray>& v) { va = v; });
    auto cb = db->QuickTLVCommand(Method::get, 6);
    cb->setCompletion([&vb](const std::optional<QByteArray>& v) { vb = v; });
    da->commandManager()->addCommand(ca);
    db->commandManager()->addCommand(cb);
    SimHidBackend::advance(clock, std::chrono::milliseconds(40));

    QByteArray historyA(900, 'a'), historyB(700, 'b');
    // The bytes change with a step of 7 and repeat only every 256, so a packet put in the wrong
    // place changes the result; equal bytes would hide it.
    for (int i = 0; i < historyA.size(); ++i) historyA[i] = static_cast<char>(i * 7);
    const auto pa = SimDongle::splitIntoPackets(a->tlvFrame(17, 0x8006, historyA), 400);
    const auto pb = SimDongle::splitIntoPackets(b->tlvFrame(17, 0x8006, historyB), 400);
    ASSERT_EQ(pa.size(), 3);
    ASSERT_EQ(pb.size(), 2);
    // A's packets arrive as third, first, second, with B's two in between. Each dongle needs its
    // own reassembly, and it must order packets by their place in the frame and not by arrival.
    a->pushFrame(0x13, pa[2]);
    b->pushFrame(0x13, pb[0]);
    a->pushFrame(0x13, pa[0]);
    b->pushFrame(0x13, pb[1]);
    a->pushFrame(0x13, pa[1]);
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return va && vb; }, std::chrono::seconds(1)));
    EXPECT_EQ(*va, historyA);
    EXPECT_EQ(*vb, historyB);
}

TEST_F(DongleFixture, TwoFramesInOneReportAnswerTwoCommands) {
    auto kivo = sim.plugKivo480();
    auto dongle = connect(kivo);
    // The packed option lets this reply share a report with the next one, so a single incoming
    // report has to complete both commands.
    kivo->setAnswer(17, 3, SimAnswer(hex("01"), SimReplyOptions::packed()));
    kivo->setAnswer(17, 4, SimAnswer(hex("02")));
    std::optional<QByteArray> first, second;
    auto c1 = dongle->QuickTLVCommand(Method::get, 3);
    c1->setCompletion([&first](const std::optional<QByteArray>& v) { first = v; });
    auto c2 = dongle->QuickTLVCommand(Method::get, 4);
    c2->setCompletion([&second](const std::optional<QByteArray>& v) { second = v; });
    dongle->commandManager()->addCommand(c1);
    dongle->commandManager()->addCommand(c2);
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return first && second; }, std::chrono::seconds(1)));
    EXPECT_EQ(*first, hex("01"));
    EXPECT_EQ(*second, hex("02"));
}

TEST_F(DongleFixture, Kivo470SpeaksV470) {
    auto kivo = sim.plugKivo470();
    auto dongle = connect(kivo);
    ASSERT_TRUE(dongle);
    EXPECT_FALSE(dongle->isDongle480());
    auto c = dongle->QuickTLVCommand(Method::get, 1);
    EXPECT_EQ(c->version(), TLVVersion::v470);
    std::optional<QByteArray> version;
    c->setCompletion([&version](const std::optional<QByteArray>& v) { version = v; });
    dongle->commandManager()->addCommand(c);
    ASSERT_TRUE(SimHidBackend::advanceUntil(clock, [&] { return version.has_value(); }));
    EXPECT_EQ(*version, QByteArray("1.0.0"));
    // A Kivo470 report is 463 bytes long here, against 512 for the Kivo480 in the first test.
    EXPECT_EQ(kivo->writtenReports().last().size(), 463);
}

#include "Manager/TVOTAManagerFixture.h"

#include "DeviceCenter/DeviceShutdown.h"

#include <chrono>

namespace {

// How an update ends besides success and the failure rows: cancel, silence, low battery, slow or
// missing devices, quitting; and that nothing of an ended update reaches the next one.
using TVOTAManagerLifecycleTest = TVOTAManagerFixture;

// The DFU reports (3 and 5) written to a simulated dongle.
int dfuWrites(const SimDongle& dongle) {
    int n = 0;
    for (const QByteArray& report : dongle.writtenReports()) {
        if (!report.isEmpty() && (report.at(0) == 3 || report.at(0) == 5)) ++n;
    }
    return n;
}

TEST_F(TVOTAManagerLifecycleTest, ConfirmedCancelClosesTheSheetAndEndsTheUpdateOnce) {
    ASSERT_TRUE(bringUpHeadset(false));
    int sheets = 0, dismissed = 0;
    std::function<void()> cancel;
    TVOTAManager::UiHooks hooks;
    hooks.presentProgressSheet = [&](bool, std::function<void()> onCancel) {
        ++sheets;
        cancel = std::move(onCancel);
        return std::function<void()>([&dismissed] { ++dismissed; });
    };
    TVOTAManager::shared().setUiHooks(hooks);
    bridge->target().setRequestSize(1024);
    // Each answer of the headset takes 100 ms of the fake clock: the transfer cannot pass its stage
    // within the one step a fast machine may do between two looks.
    bridge->target().setReplyDelay(std::chrono::milliseconds(100));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(advanceUntilStage(UpdateStage::sendData));
    ASSERT_EQ(sheets, 1);
    ASSERT_TRUE(cancel);
    cancel();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    cancel();   // a second press after the end changes nothing
    advance(5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(named(kUpdateError).empty());
    EXPECT_TRUE(named(kUpdateDone).empty());
    EXPECT_GE(bridge->target().abortCount(), 1);
    const int packets = bridge->target().dataPacketCount();
    advance(30);
    EXPECT_EQ(bridge->target().dataPacketCount(), packets) << "the cancelled engine kept sending";
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, SilenceDuringVerificationEndsInOneErrorAndReleasesTheInhibit) {
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->target().ignore(UpdateControlOperations::UPGRADE_IS_VALIDATION_DONE_REQ);
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(advanceUntilStage(UpdateStage::verify, 60));
    const auto verifying = clock.now();
    ASSERT_TRUE(runUntilEnd(120));
    expectSingleError(QStringLiteral("An error occurred during the upgrade"));
    EXPECT_GE(clock.now() - verifying, std::chrono::seconds(59));
    advance(5);
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, VerificationLastsAsLongAsTheDeviceKeepsAnswering) {
    ASSERT_TRUE(bringUpHeadset(false));
    struct Case {
        const char* name;
        std::chrono::milliseconds validation;
        std::chrono::milliseconds pause;   // per answer; 0: all that is left in one answer
        std::chrono::milliseconds answerDelay;   // from each request to its answer
    };
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const Case cases[] = {
        {"25 answers asking for 3 s", seconds(75), seconds(3), milliseconds(0)},
        {"one answer asking for 90 s", seconds(90), milliseconds(0), milliseconds(0)},
        // Most of the minute is spent waiting for answers, not in pauses the device asked for.
        {"answers 4 s after each request, asking for 0.7 s", seconds(80), milliseconds(700), seconds(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        bridge->target().setValidationTime(c.validation);
        bridge->target().setValidationPause(c.pause);
        bridge->target().setValidationAnswerDelay(c.answerDelay);
        TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
        ASSERT_TRUE(advanceUntilStage(UpdateStage::verify, 60));
        const auto verifying = clock.now();
        ASSERT_TRUE(runUntilEnd(300));
        EXPECT_EQ(named(kUpdateDone).size(), 1u) << errorText().toStdString();
        EXPECT_TRUE(named(kUpdateError).empty());
        EXPECT_GE(clock.now() - verifying, c.validation);
        expectClean();
        // The headset restarts after each update; the next case waits for it to be back.
        ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }, 60));
        advance(2);
    }
}

TEST_F(TVOTAManagerLifecycleTest, LowBatteryEndsTheUpdateAtOnceAndSaysSo) {
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->target().failOn(UpdateControlOperations::UPGRADE_START_DATA_REQ, 0x21);   // battery low
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    // The download runs over a real local socket: under load it may take longer than the default wait.
    ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(90));
    expectSingleError(QStringLiteral("The battery of the headset is low, please charge it."));
    EXPECT_LE(clock.now() - started, std::chrono::seconds(20)) << "not the preparation time-out";
    // The abort goes out with the error; it reaches the headset over the link a moment later.
    EXPECT_TRUE(advanceUntil([this] { return bridge->target().abortCount() >= 1; }, 2)) << "no abort reached the headset";
    advance(3);
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, SlowButSuccessfulRebootIsNotReportedAsFailed) {
    auto dongle = bringUpDfuDongle(QStringLiteral("SN-480-SLOW"));
    ASSERT_TRUE(dongle);
    bridge->target().setRebootTime(std::chrono::seconds(55));
    TVOTAManager::shared().startUpdate(dongle, packageUrl(), false, true);
    ASSERT_TRUE(advanceUntilStage(UpdateStage::restart, 120));
    // Reconnecting and committing after the return take a while of their own.
    bridge->target().setReplyDelay(std::chrono::seconds(2));
    ASSERT_TRUE(runUntilEnd(200));
    EXPECT_EQ(named(kUpdateDone).size(), 1u) << errorText().toStdString();
    EXPECT_TRUE(named(kUpdateError).empty());
    EXPECT_EQ(bridge->target().completedCount(), 1);
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, HeadsetThatNeverReturnsTimesOutInItsRestart) {
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->setStaysAwayAfterReboot(true);
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(advanceUntilStage(UpdateStage::restart, 120));
    const auto restarting = clock.now();
    ASSERT_TRUE(runUntilEnd(120));
    expectSingleError(QStringLiteral("Reboot timed out"));
    EXPECT_GE(clock.now() - restarting, std::chrono::seconds(59));
    advance(3);
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, DfuDongleUnpluggedMidTransferLeavesNothingForTheNextDongle) {
    // The whole package is asked for at once: its paced packets would still be going out, a minute
    // long, when the next dongle's update starts.
    image = QByteArray(1536 * 1024, '\x5A');
    backend.addFile(QStringLiteral("fw.bin"), image);
    auto first = bringUpDfuDongle(QStringLiteral("SN-480-A"));
    ASSERT_TRUE(first);
    auto firstSim = dongleSim;
    bridge->target().setRequestSize(quint32(image.size()));
    TVOTAManager::shared().startUpdate(first, packageUrl(), false, true);
    ASSERT_TRUE(advanceUntil([this] { return bridge->target().dataPacketCount() >= 3; }, 60));
    sim.unplug(firstSim);
    advance(2);
    expectSingleError(QStringLiteral("Device disconnected"));
    expectClean();
    first.reset();

    // Another dongle, whose own update is still downloading: nothing of the first engine reaches it.
    auto second = sim.plugKivo480(QStringLiteral("SN-480-B"));
    ASSERT_TRUE(advanceUntil([this] { return DongleManager::shared().getConnectedDongles().size() == 1; }));
    auto secondModel = DongleManager::shared().getConnectedDongles().front();
    second->clearRecords();
    TVOTAManager::shared().startUpdate(secondModel, heldPackageUrl(), false, true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requests().isEmpty(); }));
    advance(30);
    EXPECT_EQ(dfuWrites(*second), 0) << "the first update's engine wrote to the second dongle";
    TVOTAManager::shared().cancelFromSheet();
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 200);
    advance(3);
    EXPECT_EQ(dfuWrites(*second), 0);
}

TEST_F(TVOTAManagerLifecycleTest, DongleWithoutSerialIsRecognisedByItsPortOnly) {
    dongleSim = std::make_shared<SimDongle>(DongleType::Kivo480C, QString());
    sim.plug(dongleSim);
    bridge = SimUpgradeBridge::dfu(sim, dongleSim);
    bridge->target().setExpectedImage(image);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() != nullptr; }));
    advance(1);
    auto dongle = model<Dongle480>();
    ASSERT_TRUE(dongle->serialNumber().isEmpty());
    bridge->setStaysAwayAfterReboot(true);
    TVOTAManager::shared().startUpdate(dongle, packageUrl(), false, true);
    ASSERT_TRUE(advanceUntilStage(UpdateStage::restart, 120));
    advance(3);   // the target has left
    // Another dongle without a serial number, on another port, is not the one coming back.
    auto other = std::make_shared<SimDongle>(DongleType::Kivo480C, QString());
    sim.plug(other);
    ASSERT_TRUE(runUntilEnd(120));
    expectSingleError(QStringLiteral("Reboot timed out"));
    EXPECT_EQ(dfuWrites(*other), 0);
}

TEST_F(TVOTAManagerLifecycleTest, PackageOfAnotherLengthThanTheRecordNeverReachesTheDevice) {
    ASSERT_TRUE(bringUpHeadset(false));
    dongleSim->clearRecords();
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl(), false, false, false, image.size() + 100);
    ASSERT_TRUE(runUntilEnd(30));
    expectSingleError(QStringLiteral("Failed to download firmware"));
    EXPECT_EQ(bridge->target().dataPacketCount(), 0);
    for (const auto& request : dongleSim->dongleRequests()) {
        EXPECT_FALSE(request.tag1 == 16 && request.tag2 == 9) << "OTA mode was requested";
    }
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, QuittingDuringAnUpdateSendsTheAbortAndLeavesOtaMode) {
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->target().setRequestSize(1024);
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(advanceUntil([this] { return bridge->target().dataPacketCount() >= 3; }, 60));
    auto kivo = dongleSim;
    kivo->clearRecords();
    tearDownDeviceSide();
    TestUtil::processEvents();
    EXPECT_FALSE(DongleManager::sharedIfCreated());
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    EXPECT_FALSE(TVOTAManager::shared().isInhibitingSleep());
    bool exitedOta = false;
    for (const auto& request : kivo->dongleRequests()) exitedOta |= request.tag1 == 16 && request.tag2 == 10;
    EXPECT_TRUE(exitedOta) << "no OTA-mode exit reached the dongle";
    EXPECT_GE(bridge->target().abortCount(), 1) << "no abort reached the headset";
    tearDownDeviceSide();   // a second call finds nothing to do
}

// A headset update in its transfer, its progress sheet's cancel kept in `cancel`; the dongle's
// records start afresh there.
class TransferWithSheet : public TVOTAManagerFixture {
protected:
    bool startTransferWithSheet() {
        if (!bringUpHeadset(false)) return false;
        TVOTAManager::UiHooks hooks;
        hooks.presentProgressSheet = [this](bool, std::function<void()> onCancel) {
            cancel = std::move(onCancel);
            return std::function<void()>([] {});
        };
        TVOTAManager::shared().setUiHooks(hooks);
        bridge->target().setRequestSize(1024);
        // Each answer of the headset takes 100 ms of the fake clock, so the transfer is still
        // running when the wait below ends, however much a fast machine does within one step.
        bridge->target().setReplyDelay(std::chrono::milliseconds(100));
        TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
        if (!advanceUntil([this] { return bridge->target().dataPacketCount() >= 3; }, 60)) return false;
        dongleSim->clearRecords();
        return true;
    }
    std::function<void()> cancel;
};

struct QuitMoment {
    const char* name;
    bool cancel;          // the sheet's cancel is confirmed before the quit
    double secondsAfter;  // between the cancel and the quit
};

void PrintTo(const QuitMoment& moment, std::ostream* os) { *os << moment.name; }

class QuitDuringAnUpdate : public TransferWithSheet, public ::testing::WithParamInterface<QuitMoment> {};

TEST_P(QuitDuringAnUpdate, SendsTheOwedAbortAndLeavesOtaModeBeforeTheDonglesClose) {
    const QuitMoment moment = GetParam();
    ASSERT_TRUE(startTransferWithSheet());
    auto kivo = dongleSim;
    if (moment.cancel) {
        ASSERT_TRUE(cancel);
        cancel();
        advance(moment.secondsAfter);
    }
    tearDownDeviceSide();
    TestUtil::processEvents();
    EXPECT_FALSE(DongleManager::sharedIfCreated());
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    EXPECT_FALSE(TVOTAManager::shared().isInhibitingSleep());
    int exits = 0;
    for (const auto& request : kivo->dongleRequests()) exits += request.tag1 == 16 && request.tag2 == 10;
    EXPECT_EQ(exits, 1) << "OTA mode is left once, before the dongle closes";
    EXPECT_GE(bridge->target().abortCount(), 1) << "no abort reached the headset";
    EXPECT_TRUE(named(kUpdateDone).empty());
    tearDownDeviceSide();   // a second call finds nothing to do
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitDuringAnUpdate,
                         ::testing::Values(QuitMoment{"BeforeACancel", false, 0}, QuitMoment{"RightAfterACancel", true, 0},
                                           QuitMoment{"HalfASecondAfterACancel", true, 0.5},
                                           QuitMoment{"AfterTheCancelsStopRan", true, 2}),
                         [](const ::testing::TestParamInfo<QuitMoment>& info) { return std::string(info.param.name); });

struct RestartMoment {
    const char* name;
    double secondsAfter;  // between the confirmed cancel and the new start
};

void PrintTo(const RestartMoment& moment, std::ostream* os) { *os << moment.name; }

class NewUpdateAfterACancel : public TransferWithSheet, public ::testing::WithParamInterface<RestartMoment> {};

// A cancelled update leaves OTA mode a second after the cancel; a new update started before then
// first pays that stop, so the dongle leaves the old OTA mode before it is put into the new one and
// nothing of the cancelled update stays held.
TEST_P(NewUpdateAfterACancel, FirstLeavesTheCancelledUpdatesOtaMode) {
    const RestartMoment moment = GetParam();
    ASSERT_TRUE(startTransferWithSheet());
    auto kivo = dongleSim;
    ASSERT_TRUE(cancel);
    cancel();
    advance(moment.secondsAfter);
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(runUntilEnd(300));
    EXPECT_EQ(named(kUpdateDone).size(), 1u) << errorText().toStdString();
    EXPECT_TRUE(named(kUpdateError).empty());
    // The OTA-mode requests since the cancel: leave (10), enter (9).
    std::vector<quint32> otaModes;
    for (const auto& request : kivo->dongleRequests()) {
        if (request.tag1 == 16 && (request.tag2 == 9 || request.tag2 == 10)) otaModes.push_back(request.tag2);
    }
    ASSERT_GE(otaModes.size(), 2u);
    EXPECT_EQ(otaModes[0], 10u) << "the cancelled update's OTA mode is left before the new update starts";
    EXPECT_EQ(otaModes[1], 9u);
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Moments, NewUpdateAfterACancel,
                         ::testing::Values(RestartMoment{"RightAfterTheCancel", 0}, RestartMoment{"HalfASecondAfterTheCancel", 0.5}),
                         [](const ::testing::TestParamInfo<RestartMoment>& info) { return std::string(info.param.name); });

TEST_F(TVOTAManagerLifecycleTest, LoopTestRunsItsCyclesFiveSecondsApartAndEnds) {
    ASSERT_TRUE(bringUpHeadset(false));
    bool active = true;
    int count = 0, starts = 0, stops = 0, sheets = 0, dismissed = 0;
    std::vector<bool> results;
    TVOTAManager::LoopTestHooks loop;
    loop.isTestLoopUpdate = [&] { return active; };
    loop.start = [&] {
        ++starts;
        count = 1;
    };
    loop.stop = [&] {
        ++stops;
        active = false;
    };
    loop.addResult = [&](bool ok, const QDateTime&, const QDateTime&) { results.push_back(ok); };
    loop.updateCount = [&] { return count; };
    loop.setUpdateCount = [&](int c) { count = c; };
    loop.totalCount = [] { return 3; };
    TVOTAManager::shared().setLoopTestHooks(loop);
    TVOTAManager::UiHooks hooks;
    hooks.presentProgressSheet = [&](bool, std::function<void()>) {
        ++sheets;
        return std::function<void()>([&dismissed] { ++dismissed; });
    };
    TVOTAManager::shared().setUiHooks(hooks);

    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl(), false, false, false, image.size());
    std::vector<std::chrono::milliseconds> ends;
    for (std::size_t cycle = 1; cycle <= 3; ++cycle) {
        // Every cycle's download is checked against the record's length.
        EXPECT_EQ(TVOTAManager::shared().expectedFileLength(), std::optional<qint64>(image.size())) << "cycle " << cycle;
        // The download runs over a real local socket: under load it may take longer than the default wait.
        ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
        ASSERT_TRUE(advanceUntil([&] { return named(kUpdateDone).size() + named(kUpdateError).size() >= cycle; }, 300))
            << "cycle " << cycle;
        ends.push_back(clock.now());
        if (cycle < 3) {
            // The next cycle starts 5 s later, with its download in real time.
            ASSERT_TRUE(advanceUntil([] { return TVOTAManager::shared().isUpdating(); }, 10)) << "cycle " << cycle;
        }
    }
    advance(20);
    EXPECT_EQ(named(kUpdateDone).size(), 3u) << errorText().toStdString();
    EXPECT_TRUE(named(kUpdateError).empty());
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sheets, 3);
    EXPECT_EQ(dismissed, 2) << "the sheet of each cycle but the last is closed before the next";
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    expectClean();
}

TEST_F(TVOTAManagerLifecycleTest, TearDownWithoutAnyDeviceOrUpdateDoesNothing) {
    tearDownDeviceSide();
    EXPECT_FALSE(DongleManager::sharedIfCreated());
    auto kivo = sim.plugKivo480(QStringLiteral("SN-QUIT"));
    ASSERT_TRUE(advanceUntil([] { return DongleManager::shared().getConnectedDongles().size() == 1; }));
    tearDownDeviceSide();
    TestUtil::processEvents();
    EXPECT_FALSE(DongleManager::sharedIfCreated());
}

} // namespace

#include "Manager/TVOTAManagerFixture.h"

#include <chrono>

namespace {

// The failure rows of an update: each ends in exactly one "UpdateError" with its text and leaves
// nothing of the update behind.
using TVOTAManagerFailureTest = TVOTAManagerFixture;

// What the dongle reports of its current use when a transfer stalls, and the error it becomes.
struct StallRow {
    const char* name;
    quint8 modeBits;   // bit 0: in a call, bit 1: playing music
    const char* tips;
};

class TVOTAManagerStallTest : public TVOTAManagerFixture, public ::testing::WithParamInterface<StallRow> {};

TEST_P(TVOTAManagerStallTest, StalledTransferIsExplainedByTheDongleMode) {
    const StallRow& row = GetParam();
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->target().ignore(UpdateControlOperations::UPGRADE_DATA);   // the headset stops asking for data
    dongleSim->currentMode = row.modeBits;   // OTA mode adds its own bit; the call and music bits stay
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(advanceUntilStage(UpdateStage::sendData));
    const auto stalledFrom = clock.now();
    ASSERT_TRUE(runUntilEnd(120));
    expectSingleError(QString::fromUtf8(row.tips));
    // One watchdog period without progress, then the mode question: well before the silent-dongle limit.
    EXPECT_LE(clock.now() - stalledFrom, std::chrono::seconds(25));
    advance(3);   // the abort's delayed stop finds nothing left to do
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, TVOTAManagerStallTest,
                         ::testing::Values(StallRow{"InCall", 0x01, "Cannot upgrade during a call"},
                                           StallRow{"PlayingMusic", 0x02, "Cannot upgrade while playing music"},
                                           StallRow{"CallWinsOverMusic", 0x03, "Cannot upgrade during a call"},
                                           StallRow{"Idle", 0x00, "An error occurred during the upgrade"}),
                         [](const ::testing::TestParamInfo<StallRow>& info) { return std::string(info.param.name); });

TEST_F(TVOTAManagerFailureTest, DongleWhosePreparationTimesOutIsAbortedAndFailsOnce) {
    auto dongle = bringUpDfuDongle(QStringLiteral("SN-480-PREP"));
    ASSERT_TRUE(dongle);
    bridge->target().setSilent(true);   // the DFU target never answers, so the transfer never starts
    TVOTAManager::shared().startUpdate(dongle, packageUrl(), false, true);
    ASSERT_TRUE(advanceUntilStage(UpdateStage::prepare));
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(90));
    expectSingleError(QStringLiteral("Preparation timed out"));
    EXPECT_GE(clock.now() - started, std::chrono::seconds(59));
    EXPECT_LE(clock.now() - started, std::chrono::seconds(62));
    EXPECT_TRUE(TVOTAManager::shared().updateManager()) << "the engine had been started at once";
    EXPECT_GE(bridge->target().abortCount(), 1) << "the dongle was told to abort";
    advance(3);   // the abort's delayed stop finds nothing left to do
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    EXPECT_TRUE(named(kUpdateDone).empty());
    expectClean();
}

TEST_F(TVOTAManagerFailureTest, SppLinkThatNeverOpensTimesOutInPreparationWithoutAListenerLeft) {
    ASSERT_TRUE(bringUpHeadset(false));
    link->sppOpen = false;
    link->sppOpensOnConnect = false;   // the connect is accepted, the link never reports open
    TVOTAManager::shared().startUpdate(model<Dongle480>(), packageUrl());
    ASSERT_TRUE(advanceUntilStage(UpdateStage::prepare));
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(90));
    expectSingleError(QStringLiteral("Preparation timed out"));
    EXPECT_GE(clock.now() - started, std::chrono::seconds(59));
    EXPECT_GT(link->sppConnectRequests, 0);
    EXPECT_EQ(bridge->target().abortCount(), 0) << "a headset preparation has nothing to abort";
    advance(3);
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    expectClean();
}

TEST_F(TVOTAManagerFailureTest, NetworkLostDuringTheDownloadFailsOnceAndNothingReachesTheDevice) {
    ASSERT_TRUE(bringUpHeadset(false));
    dongleSim->clearRecords();
    TVOTAManager::shared().startUpdate(model<Dongle480>(), heldPackageUrl());
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requests().isEmpty(); }));
    ASSERT_TRUE(TVOTAManager::shared().isDownloading());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    TestUtil::processEvents();
    expectSingleError(QStringLiteral("A network error occurred. Please check the network status and try again."));
    expectClean();

    // The held response arriving afterwards is ignored: no second ending, no OTA mode, no transfer.
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 300);
    advance(70);
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    EXPECT_TRUE(named(kUpdateDone).empty());
    for (const auto& request : dongleSim->dongleRequests()) {
        EXPECT_FALSE(request.tag1 == 16 && request.tag2 == 9) << "OTA mode was requested";
    }
    EXPECT_EQ(bridge->target().dataPacketCount(), 0);
    expectClean();
}

} // namespace

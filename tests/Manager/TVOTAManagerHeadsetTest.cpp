#include "Manager/TVOTAManagerFixture.h"

namespace {

// Headset updates through a simulated Kivo480 or Kivo470 to a simulated headset holding the upgrade target.
using TVOTAManagerHeadsetTest = TVOTAManagerFixture;

TEST_F(TVOTAManagerHeadsetTest, Kivo480WithParlon3OverGaiaV2) {
    ASSERT_TRUE(bringUpHeadset(false));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(runUntilEnd(300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_EQ(bridge->target().image(), image);
    EXPECT_EQ(bridge->target().rebootCount(), 1);
    expectStages(QStringLiteral("Rebooting Headset…"));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, Kivo470WithParlon2OverGaiaV2) {
    ASSERT_TRUE(bringUpParlon2());
    TVOTAManager::shared().startUpdate(model<Dongle470>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(runUntilEnd(300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_EQ(bridge->target().image(), image);
    EXPECT_EQ(bridge->target().rebootCount(), 1);
    expectStages(QStringLiteral("Rebooting Headset…"));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, DialonLanguagePack) {
    ASSERT_TRUE(bringUpHeadset(true));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString(), true);
    ASSERT_TRUE(runUntilEnd(300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_TRUE(TVOTAManager::shared().isLanguageUpdate());
    EXPECT_EQ(bridge->target().image(), image);
    expectStages(QStringLiteral("Rebooting Headset…"));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, Kivo480WithDialonOverGaiaV3) {
    ASSERT_TRUE(bringUpHeadset(true));
    link->sppOpen = false;   // the link is opened for the update and followed by the status listener
    const int connectsBefore = link->sppConnectRequests;
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(runUntilEnd(300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_EQ(bridge->target().image(), image);
    EXPECT_GT(link->sppConnectRequests, connectsBefore);
    expectStages(QStringLiteral("Rebooting Headset…"));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, RefusedOtaModeFailsAtOnce) {
    ASSERT_TRUE(bringUpHeadset(false));
    dongleSim->otaStatus = StatusCode::failure;
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(60));
    EXPECT_EQ(errorText(), QStringLiteral("Failed to enter OTA mode"));
    EXPECT_LT(clock.now() - started, std::chrono::seconds(10)) << "not after the 60 s preparation time-out";
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, RefusedSppConnectFailsAtOnceAndLeavesNoListener) {
    ASSERT_TRUE(bringUpHeadset(false));
    link->sppOpen = false;
    link->acceptSppConnect = false;
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(60));
    EXPECT_EQ(errorText(), QStringLiteral("Failed to enter OTA mode"));
    EXPECT_LT(clock.now() - started, std::chrono::seconds(10));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, StalledTransferWithSilentDongleEndsWithinTheStageTimeout) {
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->target().ignore(UpdateControlOperations::UPGRADE_DATA);   // the headset stops asking for data
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    // The download runs over a real local socket: under load it may take longer than the default wait.
    ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
    ASSERT_TRUE(advanceUntil([] { return TVOTAManager::shared().upgradeProgressController().curStage() == UpdateStage::sendData; }, 30));
    dongleSim->setAnswer(17, 8, SimAnswer::silence());   // the mode question goes unanswered
    const auto stalledFrom = clock.now();
    ASSERT_TRUE(runUntilEnd(120));
    EXPECT_EQ(errorText(), QStringLiteral("An error occurred during the upgrade"));
    EXPECT_LE(clock.now() - stalledFrom, std::chrono::seconds(45));
    expectClean();
}

} // namespace

namespace {

TEST_F(TVOTAManagerHeadsetTest, SilentDongleInPreparationTimesOut) {
    ASSERT_TRUE(bringUpHeadset(false));
    dongleSim->setAnswer(17, 8, SimAnswer::silence());
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    // The download runs over a real local socket: under load it may take longer than the default wait.
    ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(90));
    EXPECT_EQ(errorText(), QStringLiteral("Preparation timed out"));
    EXPECT_GE(clock.now() - started, std::chrono::seconds(59));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, HeadsetLostBeforeItsRestartIsDeviceDisconnected) {
    ASSERT_TRUE(bringUpHeadset(false));
    // Each answer of the headset takes 2 s of the fake clock, so the transfer is still running
    // when the loss arrives, however fast or slow the machine runs the steps in between.
    bridge->target().setReplyDelay(std::chrono::seconds(2));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    // The download runs over a real local socket: under load it may take longer than the default wait.
    ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
    ASSERT_TRUE(advanceUntil([] { return TVOTAManager::shared().upgradeProgressController().curStage() == UpdateStage::sendData; }, 30));
    link->pushBluetoothStatus(false);
    ASSERT_TRUE(runUntilEnd(30));
    EXPECT_EQ(errorText(), QStringLiteral("Device disconnected"));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, EngineErrorCarriesAText) {
    ASSERT_TRUE(bringUpHeadset(false));
    bridge->target().failOn(UpdateControlOperations::UPGRADE_START_DATA_REQ, 0x1B);
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(runUntilEnd(60));
    const QString text = errorText();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.startsWith(u'<')) << text.toStdString();
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, CancelAfterTheDownloadAbortsAndStopsQuietly) {
    ASSERT_TRUE(bringUpHeadset(false));
    std::function<void()> cancel;
    TVOTAManager::UiHooks ui;
    ui.presentProgressSheet = [&cancel](bool, std::function<void()> c) {
        cancel = std::move(c);
        return std::function<void()>([] {});
    };
    QStringList restartingAlerts;
    ui.showRestartingAlert = [&restartingAlerts](const QString& tips, const QString&) { restartingAlerts << tips; };
    TVOTAManager::shared().setUiHooks(ui);
    // Each answer of the headset takes 100 ms of the fake clock: the transfer cannot pass its stage
    // within the one step a fast machine may do between two looks.
    bridge->target().setReplyDelay(std::chrono::milliseconds(100));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    // The download runs over a real local socket: under load it may take longer than the default wait.
    ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
    ASSERT_TRUE(advanceUntil([] { return TVOTAManager::shared().upgradeProgressController().curStage() == UpdateStage::sendData; }, 30));
    ASSERT_TRUE(cancel);
    cancel();
    EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    advance(5);
    EXPECT_TRUE(named(kUpdateError).empty());
    EXPECT_TRUE(named(kUpdateDone).empty());
    EXPECT_GE(bridge->target().abortCount(), 1) << "the device was told to abort";
    EXPECT_TRUE(restartingAlerts.isEmpty());
    expectClean();
}

} // namespace

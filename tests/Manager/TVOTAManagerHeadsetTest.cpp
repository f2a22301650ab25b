#include "DeviceCenter/Dongle/ModelTestFixture.h"

#include "Components/NetworkMonitor.h"
#include "Components/SleepManager.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Manager/TVOTAManager.h"
#include "Network/BackendConfiguration.h"
#include "Platform/NotificationCenter.h"
#include "support/FakeBackend.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestUtil.h"

#include <QRandomGenerator>

namespace {

struct Posted {
    QString name;
    QVariantMap info;
};

// Headset updates through a simulated Kivo480 to a simulated headset holding the upgrade target.
class TVOTAManagerHeadsetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        backend.install();
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        for (const char* name : {kUpdateProgressTips, kUpdateDone, kUpdateError}) {
            tokens.push_back(Platform::NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), nullptr, [this](const Platform::Notification& n) { posted.push_back({n.name, n.userInfo}); }));
        }
        image.resize(24 * 1024);
        for (auto& c : image) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        backend.addFile(QStringLiteral("fw.bin"), image);
    }
    void TearDown() override {
        TVOTAManager::shared().resetForTesting();
        for (auto t : tokens) Platform::NotificationCenter::defaultCenter().removeObserver(t);
        BackendConfiguration::resetToDefaults();
        ModelTest::TearDown();
        // Dongles handed to the main queue for their last release must go while their backend lives.
        DongleManager::resetShared();
        advance(1);
        TestUtil::processEvents();
    }

    // A Kivo480 with a Parlon3 (v2) or Dialon (v3) whose firmware is the bridge's target.
    bool bringUpHeadset(bool dialon) {
        auto inner = std::make_shared<SimHeadsetJWNKTQ>(dialon);
        bridge = SimUpgradeBridge::gaia(sim, dialon ? SimUpgradeTarget::Protocol::v3 : SimUpgradeTarget::Protocol::v2, inner,
                                        nullptr);
        bridge->target().setExpectedImage(image);
        headset = bringUp<Headset_JWNKTQ>(bridge->endpoint(), dialon ? "R830" : "R480",
                                          dialon ? QStringLiteral("Dialon") : QStringLiteral("Parlon3"));
        bridge->setLink(link);
        return headset != nullptr;
    }
    // A Kivo470 with a Parlon2 (v2, one packet per frame in the older carrier).
    bool bringUpParlon2() {
        auto inner = std::make_shared<SimHeadsetMZK>();
        bridge = SimUpgradeBridge::gaia(sim, SimUpgradeTarget::Protocol::v2, inner, nullptr);
        bridge->target().setExpectedImage(image);
        auto kivo = std::make_shared<SimDongle>(DongleType::Kivo470A, QStringLiteral("K470-OTA"));
        link = SimHeadsetLink::install(kivo);
        link->sppOpen = true;
        link->addHeadsetToHistory(QStringLiteral("Parlon2 UC by Tarvo"));
        kivo->setHeadset(bridge->endpoint());
        sim.plug(kivo);
        dongleSim = kivo;
        if (!advanceUntil([this] { return model<Dongle470>() && model<Dongle470>()->headset(); }, 30)) return false;
        advance(15);
        bridge->setLink(link);
        return true;
    }
    void expectStages(const QString& rebooting) {
        const QStringList expected{QStringLiteral("Downloading data..."), QStringLiteral("Preparing for update..."),
                                   QStringLiteral("Updating..."), QStringLiteral("Verifying..."), rebooting};
        int at = -1;
        for (const QString& s : stageOrder()) {
            const int i = static_cast<int>(expected.indexOf(s));
            ASSERT_GE(i, 0) << s.toStdString();
            EXPECT_GE(i, at) << "stage order: " << s.toStdString();
            at = i;
        }
        EXPECT_EQ(at, 4);
    }
    std::vector<Posted> named(const char* name) const {
        std::vector<Posted> out;
        for (const auto& p : posted) {
            if (p.name == QLatin1String(name)) out.push_back(p);
        }
        return out;
    }
    bool runUntilEnd(double limitSeconds) {
        TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); });
        return advanceUntil([this] { return !named(kUpdateDone).empty() || !named(kUpdateError).empty(); }, limitSeconds);
    }
    QStringList stageOrder() const {
        QStringList order;
        for (const auto& p : named(kUpdateProgressTips)) {
            const QString stage = p.info.value(QStringLiteral("tips")).toString().section(u'\n', 0, 0);
            if (!stage.isEmpty() && (order.isEmpty() || order.back() != stage)) order << stage;
        }
        return order;
    }
    void expectClean() {
        EXPECT_FALSE(TVOTAManager::shared().isUpdating());
        EXPECT_FALSE(TVOTAManager::shared().hasSppListener());
        EXPECT_EQ(SleepManager::assertionID(), 0u);
        EXPECT_FALSE(TVOTAManager::shared().isInhibitingSleep());
        EXPECT_FALSE(TVOTAManager::shared().upgradeProgressController().hasTimeoutTimer());
    }
    QString errorText() const {
        const auto errors = named(kUpdateError);
        return errors.size() == 1 ? errors[0].info.value(QStringLiteral("tips")).toString() : QStringLiteral("<%1 errors>").arg(errors.size());
    }

    FakeBackend backend;
    std::unique_ptr<SimUpgradeBridge> bridge;
    std::shared_ptr<Headset_JWNKTQ> headset;
    QByteArray image;
    std::vector<Platform::NotificationCenter::Token> tokens;
    std::vector<Posted> posted;
};

TEST_F(TVOTAManagerHeadsetTest, Kivo480WithParlon3OverGaiaV2) {
    ASSERT_TRUE(bringUpHeadset(false));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(runUntilEnd(300));
    EXPECT_EQ(errorText(), QStringLiteral("<0 errors>"));
    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_EQ(bridge->target().image(), image);
    EXPECT_EQ(bridge->target().rebootCount(), 1);
    expectStages(QStringLiteral("RebootingHeadset…"));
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
    expectStages(QStringLiteral("RebootingHeadset…"));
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
    expectStages(QStringLiteral("RebootingHeadset…"));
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
    expectStages(QStringLiteral("RebootingHeadset…"));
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
    TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); });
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
    TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); });
    const auto started = clock.now();
    ASSERT_TRUE(runUntilEnd(90));
    EXPECT_EQ(errorText(), QStringLiteral("Preparation timed out"));
    EXPECT_GE(clock.now() - started, std::chrono::seconds(59));
    expectClean();
}

TEST_F(TVOTAManagerHeadsetTest, HeadsetLostBeforeItsRestartIsDeviceDisconnected) {
    ASSERT_TRUE(bringUpHeadset(false));
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); });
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
    TVOTAManager::shared().startUpdate(model<Dongle480>(), backend.fileUrl(QStringLiteral("fw.bin")).toString());
    TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); });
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

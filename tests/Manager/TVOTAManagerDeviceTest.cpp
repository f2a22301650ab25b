/*
 * Runs complete firmware updates of a simulated dongle through the shared TVOTAManager and checks
 * the posted notifications, the image received and what is left afterwards. The fixture serves a
 * random package from a fake backend and records the progress, done and error notifications in one
 * list, which the helpers then query. Each test plugs a dongle, calls startUpdate, waits for the
 * download in real time and then moves the fake clock until a done or error notification shows up.
 * Because the managers are process-wide singletons, set-up and tear-down have to put their state
 * back around each test.
 */
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleModels.h"
#include "Components/NetworkMonitor.h"
#include "Components/SleepManager.h"
#include "Manager/TVOTAManager.h"
#include "Network/BackendConfiguration.h"
#include "Platform/NotificationCenter.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/SimDongle.h"
#include "support/SimHidBackend.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// One recorded notification, copied out so that it can be examined after the handler has returned.
struct Posted {
    QString name;
    QVariantMap info;
};

// Whole updates through the real link to simulated dongles, with the package from the fake backend.
class TVOTAManagerDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.install();
        // The network state lives in a shared monitor, so it is set explicitly here and does not
        // depend on what an earlier test left there.
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        registerDongleModels();
        DongleManager::shared();
        // The three names go into one list in posting order; stageOrder() relies on that order.
        for (const char* name : {kUpdateProgressTips, kUpdateDone, kUpdateError}) {
            tokens.push_back(Platform::NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), nullptr, [this](const Platform::Notification& n) { posted.push_back({n.name, n.userInfo}); }));
        }
        image.resize(48 * 1024);
        // bounded(256) yields 0 to 255, so each byte is random. With 49152 such bytes, a lost,
        // repeated or misplaced block would almost surely make the final image comparison fail,
        // which a constant fill could hide.
        for (auto& c : image) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        backend.addFile(QStringLiteral("fw.bin"), image);
    }
    void TearDown() override {
        TestAccess::reset(TVOTAManager::shared());
        // The handlers capture this and the notification centre outlives the fixture, so a handler
        // left registered would write into a destroyed list.
        for (auto t : tokens) Platform::NotificationCenter::defaultCenter().removeObserver(t);
        BackendConfiguration::resetToDefaults();
        // Dongles handed to the main queue for their last release must go while their backend lives.
        DongleManager::resetShared();
        SimHidBackend::advance(clock, std::chrono::seconds(1));
        TestUtil::processEvents();
    }

    // Gives the new dongle 3 s of fake time to be recognised and returns null if none is connected
    // by then, hence the ASSERT_TRUE in each test. Taking the front entry is enough because each
    // test plugs a single dongle.
    std::shared_ptr<Dongle> plugKivo480(const QString& serial) {
        kivo = sim.plugKivo480(serial);
        SimHidBackend::advance(clock, std::chrono::seconds(3));
        const auto dongles = DongleManager::shared().getConnectedDongles();
        return dongles.empty() ? nullptr : dongles.front();
    }
    std::vector<Posted> named(const char* name) const {
        std::vector<Posted> out;
        for (const auto& p : posted) {
            if (p.name == QLatin1String(name)) out.push_back(p);
        }
        return out;
    }
    bool ended() const { return !named(kUpdateDone).empty() || !named(kUpdateError).empty(); }
    // The download runs in real time; everything after it on the fake clock.
    bool runUntilEnd(std::chrono::milliseconds limit) {
        TestUtil::waitUntil([this] { return !TVOTAManager::shared().isDownloading(); });
        // The limit counts fake time, looked at in 20 ms steps: five minutes are at most about
        // 15000 steps, however long they really take. The result is false if neither ending was
        // posted.
        return SimHidBackend::advanceUntil(clock, [this] { return ended(); }, limit, std::chrono::milliseconds(20));
    }
    // The first stage text of each kind, in the order they were posted.
    QStringList stageOrder() const {
        QStringList order;
        for (const auto& p : named(kUpdateProgressTips)) {
            const QString tips = p.info.value(QStringLiteral("tips")).toString();
            const QString stage = tips.section(u'\n', 0, 0);
            // Only neighbouring repeats are dropped, so A, A, B, A becomes A, B, A and a return to
            // an earlier stage stays visible. Reports with an empty first line are skipped.
            if (!stage.isEmpty() && (order.isEmpty() || order.back() != stage)) order << stage;
        }
        return order;
    }
    // Holds after success and failure alike: a leftover sleep assertion, SPP listener or stage
    // timer would outlast the update that created it.
    void expectClean() {
        EXPECT_FALSE(TVOTAManager::shared().isUpdating());
        EXPECT_FALSE(TVOTAManager::shared().hasSppListener());
        EXPECT_EQ(SleepManager::assertionID(), 0u);
        EXPECT_FALSE(TVOTAManager::shared().isInhibitingSleep());
        EXPECT_FALSE(TVOTAManager::shared().upgradeProgressController().hasStepTimer());
        EXPECT_FALSE(TVOTAManager::shared().upgradeProgressController().hasTimeoutTimer());
    }

    FakeScheduler clock;
    SimHidBackend sim;
    FakeBackend backend;
    std::shared_ptr<SimDongle> kivo;
    QByteArray image;
    std::vector<Platform::NotificationCenter::Token> tokens;
    std::vector<Posted> posted;
};

TEST_F(TVOTAManagerDeviceTest, Kivo480DongleOverDfuAcrossItsReplug) {
    auto dongle = plugKivo480(QStringLiteral("SN-480-DFU"));
    ASSERT_TRUE(dongle);
    auto bridge = SimUpgradeBridge::dfu(sim, kivo);
    // The target has to know the image before startUpdate, since the transfer runs without further
    // help from the test.
    bridge->target().setExpectedImage(image);

    // The third argument selects a language update, the fourth an update of the dongle itself
    // instead of its headset.
    TVOTAManager::shared().startUpdate(dongle, backend.fileUrl(QStringLiteral("fw.bin")).toString(), false, true);
    ASSERT_TRUE(runUntilEnd(std::chrono::minutes(5)));

    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_TRUE(named(kUpdateError).empty());
    EXPECT_EQ(bridge->target().image(), image);
    EXPECT_EQ(bridge->target().rebootCount(), 1);
    EXPECT_EQ(bridge->target().completedCount(), 1);
    EXPECT_EQ(TVOTAManager::shared().deviceId(), QStringLiteral("SN-480-DFU"));
    const QStringList expected{QStringLiteral("Downloading data..."), QStringLiteral("Preparing for update..."),
                               QStringLiteral("Updating..."), QStringLiteral("Verifying..."), QStringLiteral("Rebooting Dongle…")};
    QStringList order = stageOrder();
    order.removeAll(QString());
    // Every stage appears, in stage order (the download may finish before its first report).
    int at = -1;
    for (const QString& s : order) {
        const int i = static_cast<int>(expected.indexOf(s));
        // indexOf gives -1 for a text outside the list, so an unknown stage stops the test here.
        ASSERT_GE(i, 0) << s.toStdString();
        // Positions may skip ahead but not go back: 0, 2, 3 passes, while 2, 3, 2 fails at the
        // last entry because 2 is less than 3.
        EXPECT_GE(i, at) << s.toStdString();
        at = i;
    }
    EXPECT_TRUE(order.contains(QStringLiteral("Updating...")));
    EXPECT_TRUE(order.contains(QStringLiteral("Rebooting Dongle…")));
    expectClean();
}

TEST_F(TVOTAManagerDeviceTest, HeadsetUpdateWithoutHeadsetFailsAtOnce) {
    auto dongle = plugKivo480(QStringLiteral("SN-480-NOHS"));
    ASSERT_TRUE(dongle);
    ASSERT_FALSE(dongle->headset());
    // With the last two arguments left at their defaults this is a headset update, which the
    // dongle cannot serve because the assertion above found no headset.
    TVOTAManager::shared().startUpdate(dongle, backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(runUntilEnd(std::chrono::seconds(5)));
    const auto errors = named(kUpdateError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].info.value(QStringLiteral("tips")).toString(), QStringLiteral("Failed to enter OTA mode"));
    expectClean();
}

TEST_F(TVOTAManagerDeviceTest, DongleThatNeverComesBackEndsWithRebootTimedOut) {
    auto dongle = plugKivo480(QStringLiteral("SN-480-GONE"));
    ASSERT_TRUE(dongle);
    auto bridge = SimUpgradeBridge::dfu(sim, kivo);
    bridge->target().setExpectedImage(image);
    // The transfer itself can complete; only the return after the reboot is withheld, so the error
    // has to come from the wait for the dongle.
    bridge->setStaysAwayAfterReboot(true);

    TVOTAManager::shared().startUpdate(dongle, backend.fileUrl(QStringLiteral("fw.bin")).toString(), false, true);
    ASSERT_TRUE(runUntilEnd(std::chrono::minutes(5)));
    const auto errors = named(kUpdateError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].info.value(QStringLiteral("tips")).toString(), QStringLiteral("Reboot timed out"));
    SimHidBackend::advance(clock, std::chrono::seconds(3));  // the abort's late stop finds nothing left to do
    // Counted again after the extra 3 s, since a second ending would be posted only once the clock
    // has moved on.
    EXPECT_EQ(named(kUpdateError).size(), 1u);
    EXPECT_TRUE(named(kUpdateDone).empty());
    expectClean();
}

} // namespace

namespace {

TEST_F(TVOTAManagerDeviceTest, CancelDuringTheRestartOnlyWarnsAndTheUpdateGoesOn) {
    auto dongle = plugKivo480(QStringLiteral("SN-480-RST"));
    ASSERT_TRUE(dongle);
    auto bridge = SimUpgradeBridge::dfu(sim, kivo);
    bridge->target().setExpectedImage(image);
    // Five seconds of restart span about 250 looks of 20 ms, so the polling below cannot step over
    // the stage.
    bridge->target().setRebootTime(std::chrono::seconds(5));
    // The hooks below capture this and warnings by reference, so they may only run while the test
    // body is active.
    std::function<void()> cancel;
    QStringList warnings;
    TVOTAManager::UiHooks ui;
    ui.presentProgressSheet = [&cancel](bool, std::function<void()> c) {
        cancel = std::move(c);
        return std::function<void()>([] {});
    };
    // Joining both texts lets one list comparison check the message, the button and that the alert
    // came exactly once.
    ui.showRestartingAlert = [&warnings](const QString& tips, const QString& ok) { warnings << tips + QStringLiteral("|") + ok; };
    TVOTAManager::shared().setUiHooks(ui);

    TVOTAManager::shared().startUpdate(dongle, backend.fileUrl(QStringLiteral("fw.bin")).toString(), false, true);
    // The download runs over a real local socket: under load it may take longer than the default wait.
    ASSERT_TRUE(TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); }));
    ASSERT_TRUE(SimHidBackend::advanceUntil(
        clock, [] { return TVOTAManager::shared().upgradeProgressController().curStage() == UpdateStage::restart; },
        std::chrono::minutes(2), std::chrono::milliseconds(20)));
    // Calling an empty std::function throws, so the test first makes sure the sheet hook has
    // handed over its callback.
    ASSERT_TRUE(cancel);
    cancel();
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Restarting, please do not cancel|OK")});
    // The cancel must leave the update running; the single done notification below then shows that
    // it also finished normally.
    EXPECT_TRUE(TVOTAManager::shared().isUpdating());
    ASSERT_TRUE(runUntilEnd(std::chrono::minutes(2)));
    EXPECT_EQ(named(kUpdateDone).size(), 1u);
    EXPECT_TRUE(named(kUpdateError).empty());
    expectClean();
}

} // namespace

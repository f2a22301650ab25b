#pragma once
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
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QRandomGenerator>
#include <QUrl>

struct PostedUpdateNotification {
    QString name;
    QVariantMap info;
};

// Updates through simulated dongles (and the headsets behind them) holding the upgrade target, with
// the package from the fake backend and everything after the download on the fake clock. Records the
// three update notifications.
class TVOTAManagerFixture : public ModelTest {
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
        TestAccess::reset(TVOTAManager::shared());
        for (auto t : tokens) Platform::NotificationCenter::defaultCenter().removeObserver(t);
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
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
    // A Kivo480 on its own whose firmware is the bridge's DFU target.
    std::shared_ptr<Dongle> bringUpDfuDongle(const QString& serialNumber) {
        dongleSim = sim.plugKivo480(serialNumber);
        bridge = SimUpgradeBridge::dfu(sim, dongleSim);
        bridge->target().setExpectedImage(image);
        if (!advanceUntil([this] { return model<Dongle480>() != nullptr; })) return nullptr;
        advance(1);
        return model<Dongle480>();
    }
    // A package address whose download the backend holds until releaseHeld().
    QString heldPackageUrl() {
        FakeBackend::Reply held;
        held.hold = true;
        held.body = image;
        held.contentType = "application/octet-stream";
        backend.setReply(QStringLiteral("/held.bin"), held);
        QUrl url = backend.baseUrl();
        url.setPath(url.path() + QStringLiteral("/held.bin"));
        return url.toString();
    }
    QString packageUrl() const { return backend.fileUrl(QStringLiteral("fw.bin")).toString(); }

    std::vector<PostedUpdateNotification> named(const char* name) const {
        std::vector<PostedUpdateNotification> out;
        for (const auto& p : posted) {
            if (p.name == QLatin1String(name)) out.push_back(p);
        }
        return out;
    }
    // The download runs in real time; everything after it on the fake clock.
    bool runUntilEnd(double limitSeconds) {
        // The download runs over a real local socket: under load it may take longer than the default wait.
        if (!TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); })) return false;
        return advanceUntil([this] { return !named(kUpdateDone).empty() || !named(kUpdateError).empty(); }, limitSeconds);
    }
    bool advanceUntilStage(UpdateStage stage, double limitSeconds = 30) {
        // The download runs over a real local socket: under load it may take longer than the default wait.
        if (!TestUtil::waitUntil([] { return !TVOTAManager::shared().isDownloading(); })) return false;
        return advanceUntil([stage] { return TVOTAManager::shared().upgradeProgressController().curStage() == stage; },
                            limitSeconds);
    }
    QStringList stageOrder() const {
        QStringList order;
        for (const auto& p : named(kUpdateProgressTips)) {
            const QString stage = p.info.value(QStringLiteral("tips")).toString().section(u'\n', 0, 0);
            if (!stage.isEmpty() && (order.isEmpty() || order.back() != stage)) order << stage;
        }
        return order;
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
    // Nothing of the update is left: no inhibit, no SPP listener, no stage timer.
    void expectClean() {
        EXPECT_FALSE(TVOTAManager::shared().isUpdating());
        EXPECT_FALSE(TVOTAManager::shared().isDownloading());
        EXPECT_FALSE(TVOTAManager::shared().hasSppListener());
        // The inhibit is released on a queue of its own: its last call has to have run.
        SleepManager::waitForPendingWork();
        EXPECT_EQ(SleepManager::assertionID(), 0u);
        EXPECT_FALSE(TVOTAManager::shared().isInhibitingSleep());
        EXPECT_FALSE(TVOTAManager::shared().upgradeProgressController().hasStepTimer());
        EXPECT_FALSE(TVOTAManager::shared().upgradeProgressController().hasTimeoutTimer());
    }
    // The single error's text, or "<n errors>" when there is not exactly one.
    QString errorText() const {
        const auto errors = named(kUpdateError);
        return errors.size() == 1 ? errors[0].info.value(QStringLiteral("tips")).toString() : QStringLiteral("<%1 errors>").arg(errors.size());
    }
    // Exactly one "UpdateError" with the title, `tips` and "dismiss", right after the reset report.
    void expectSingleError(const QString& tips) {
        const auto errors = named(kUpdateError);
        ASSERT_EQ(errors.size(), 1u) << errorText().toStdString();
        EXPECT_EQ(errors[0].info.value(QStringLiteral("title")).toString(), QStringLiteral("Update failed"));
        EXPECT_EQ(errors[0].info.value(QStringLiteral("tips")).toString(), tips);
        EXPECT_EQ(errors[0].info.value(QStringLiteral("dismiss")).toString(), QStringLiteral("1"));
        EXPECT_TRUE(named(kUpdateDone).empty());
        int at = -1;
        for (int i = 0; i < int(posted.size()); ++i) {
            if (posted[i].name == QLatin1String(kUpdateError)) at = i;
        }
        ASSERT_GE(at, 1);
        EXPECT_EQ(posted[at - 1].name, QLatin1String(kUpdateProgressTips));
        EXPECT_EQ(posted[at - 1].info.value(QStringLiteral("tips")).toString(), QString());
        EXPECT_EQ(posted[at - 1].info.value(QStringLiteral("progress")).toString(), QStringLiteral("0.0"));
    }

    FakeBackend backend;
    std::unique_ptr<SimUpgradeBridge> bridge;
    std::shared_ptr<Headset_JWNKTQ> headset;
    QByteArray image;
    std::vector<Platform::NotificationCenter::Token> tokens;
    std::vector<PostedUpdateNotification> posted;
};

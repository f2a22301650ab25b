/*
 * Runs the update manager without a dongle, from the network check through the download to the
 * ending, against a fake HTTP backend and a real event loop. The manager's output arrives on two
 * paths: notifications, which the fixture gathers in posting order, and UI hooks, which record
 * alerts and sheets and keep the sheet's cancel callback. A test starts an update, waits for an
 * ending or steers a held reply, then compares these records. Manager, network monitor,
 * notification center and defaults are shared by the whole process, so what one test changes has
 * to be put back before the next.
 */
#include "Components/NetworkMonitor.h"
#include "Components/SleepManager.h"
#include "Manager/TVOTAManager.h"
#include "Network/BackendConfiguration.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "support/FakeBackend.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One received notification, copied on delivery so that its content and its place in the order can
// be checked after the update has ended.
struct Posted {
    QString name;
    QVariantMap info;
};

// The orchestration up to the device: network check, download, endings and their notifications.
class TVOTAManagerFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.install();
        // A start is refused while the path is unsatisfied, so every test begins online and goes
        // offline only by its own call.
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        auto& center = Platform::NotificationCenter::defaultCenter();
        // All three names feed one vector, which keeps the order between progress reports and
        // endings; expectSingleError depends on that.
        for (const char* name : {kUpdateProgressTips, kUpdateDone, kUpdateError}) {
            tokens.push_back(center.addObserver(QString::fromLatin1(name), nullptr, [this](const Platform::Notification& n) {
                posted.push_back({n.name, n.userInfo});
            }));
        }
        TVOTAManager::UiHooks ui;
        ui.showAlert = [this](const QString& icon, const QString& title, const QString& tips, const QString& close) {
            // The four parts are joined with "|" so that a single string comparison covers icon,
            // title, text and button.
            alerts << (icon + QStringLiteral("|") + title + QStringLiteral("|") + tips + QStringLiteral("|") + close);
        };
        ui.presentProgressSheet = [this](bool isLanguage, std::function<void()> cancel) {
            sheets << isLanguage;
            // Kept so that a test can confirm the cancel at a moment of its choosing. The function
            // returned below is the manager's means of closing the sheet, and each call of it is
            // counted.
            cancelSheet = std::move(cancel);
            return std::function<void()>([this] { ++dismissed; });
        };
        manager().setUiHooks(ui);
    }
    void TearDown() override {
        TestAccess::reset(manager());
        // The observers capture the fixture while the notification center outlives it, so a token
        // left behind would append to a destroyed vector.
        for (auto t : tokens) Platform::NotificationCenter::defaultCenter().removeObserver(t);
        // Some tests leave the path unsatisfied, which would make the next start in this process
        // end in an alert.
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        BackendConfiguration::resetToDefaults();
    }
    static TVOTAManager& manager() { return TVOTAManager::shared(); }

    std::vector<Posted> named(const char* name) const {
        std::vector<Posted> out;
        for (const auto& p : posted) {
            if (p.name == QLatin1String(name)) out.push_back(p);
        }
        return out;
    }
    // True means that an ending was posted, success or failure alike; callers still have to check
    // which one.
    bool waitForEnd() {
        return TestUtil::waitUntil([this] { return !named(kUpdateError).empty() || !named(kUpdateDone).empty(); });
    }
    // The ending and the reset report just before it.
    void expectSingleError(const QString& tips) {
        const auto errors = named(kUpdateError);
        // A failed ASSERT leaves only this helper, not the calling test. The size checks here
        // protect the indexing that follows.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].info.value(QStringLiteral("title")).toString(), QStringLiteral("Update failed"));
        EXPECT_EQ(errors[0].info.value(QStringLiteral("tips")).toString(), tips);
        EXPECT_EQ(errors[0].info.value(QStringLiteral("dismiss")).toString(), QStringLiteral("1"));
        ASSERT_GE(posted.size(), 2u);
        // The error must be the very last notification and the reset the one before it. Were a
        // progress report posted after the error, this entry would be the error itself and the
        // name check would fail.
        const Posted& before = posted[posted.size() - 2];
        EXPECT_EQ(before.name, QLatin1String(kUpdateProgressTips));
        EXPECT_EQ(before.info.value(QStringLiteral("tips")).toString(), QString());
        EXPECT_EQ(before.info.value(QStringLiteral("progress")).toString(), QStringLiteral("0.0"));
        EXPECT_FALSE(manager().isUpdating());
        EXPECT_FALSE(manager().isDownloading());
        EXPECT_FALSE(manager().isInhibitingSleep()) << "the display-sleep inhibit is released";
        EXPECT_EQ(SleepManager::assertionID(), 0u);
        EXPECT_FALSE(manager().hasSppListener());
    }

    FakeBackend backend;
    std::vector<Platform::NotificationCenter::Token> tokens;
    std::vector<Posted> posted;
    QStringList alerts;
    // One entry per presented sheet, holding its language flag, so the size also counts the
    // sheets.
    QList<bool> sheets;
    std::function<void()> cancelSheet;
    int dismissed = 0;
};

TEST_F(TVOTAManagerFlowTest, OfflineStartShowsOnlyTheAlert) {
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    manager().startUpdate(nullptr, backend.fileUrl(QStringLiteral("fw.bin")).toString());
    // Runs whatever is still queued, so that the empty records below also rule out late
    // notifications.
    TestUtil::processEvents();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], QStringLiteral("update_exclamation|Update failed|A network error occurred. Please check the network "
                                        "status and try again.|Close"));
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_FALSE(manager().isUpdating());
    EXPECT_FALSE(manager().isInhibitingSleep()) << "display sleep untouched";
}

TEST_F(TVOTAManagerFlowTest, MissingPackageIsOneErrorAndNothingSent) {
    manager().startUpdate(nullptr, backend.fileUrl(QStringLiteral("missing.bin")).toString());
    // Checked before the event loop runs again: the sheet, the updating state and the sleep
    // inhibit are all in place when startUpdate returns.
    EXPECT_EQ(sheets, QList<bool>{false});
    EXPECT_TRUE(manager().isUpdating());
    EXPECT_TRUE(manager().isInhibitingSleep());
    ASSERT_TRUE(waitForEnd());
    // Gives a second error the chance to arrive before exactly one is demanded.
    TestUtil::processEvents();
    expectSingleError(QStringLiteral("Failed to download firmware"));
}

TEST_F(TVOTAManagerFlowTest, AddressThatIsNoUrl) {
    manager().startUpdate(nullptr, QStringLiteral("::not a url::"), true);
    // The sheet is presented even though the address then proves unusable, so this failure also
    // ends an update already begun.
    EXPECT_EQ(sheets, QList<bool>{true}) << "a language pack shows its own sheet";
    ASSERT_TRUE(waitForEnd());
    expectSingleError(QStringLiteral("Invalid URL for update."));
}

TEST_F(TVOTAManagerFlowTest, PlainHttpOutsideTheDevelopmentServerIsRefused) {
    manager().startUpdate(nullptr, QStringLiteral("http://cdn.example.com/fw.bin"));
    ASSERT_TRUE(waitForEnd());
    // The refusal carries the text of a failed download, not that of an invalid address.
    expectSingleError(QStringLiteral("Failed to download firmware"));
}

TEST_F(TVOTAManagerFlowTest, DownloadedPackageWithoutItsDongleFailsInsteadOfHanging) {
    backend.addFile(QStringLiteral("fw.bin"), QByteArray(2048, '\x11'));
    manager().startUpdate(nullptr, backend.fileUrl(QStringLiteral("fw.bin")).toString());
    ASSERT_TRUE(waitForEnd());
    expectSingleError(QStringLiteral("Device disconnected"));
    // Progress from the download shows that the missing dongle stopped the update only after the
    // transfer had begun. Only the text up to the line break is compared.
    bool sawDownloadProgress = false;
    for (const auto& p : named(kUpdateProgressTips)) {
        if (p.info.value(QStringLiteral("tips")).toString().startsWith(QStringLiteral("Downloading data...\n"))) sawDownloadProgress = true;
    }
    EXPECT_TRUE(sawDownloadProgress);
}

TEST_F(TVOTAManagerFlowTest, SecondStartIsRefusedAndCancelEndsQuietly) {
    FakeBackend::Reply held;
    // The backend records the request but withholds the answer until releaseHeld, which keeps the
    // update in its download for as long as the test needs.
    held.hold = true;
    held.body = QByteArray(1024, '\x22');
    held.contentType = "application/octet-stream";
    backend.setReply(QStringLiteral("/slow.bin"), held);
    QUrl url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/slow.bin"));
    manager().startUpdate(nullptr, url.toString());
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requests().isEmpty(); }));
    EXPECT_TRUE(manager().isDownloading());

    // Differs from the running update in both address and dongle flag, so either one leaking
    // through would show in the next checks.
    manager().startUpdate(nullptr, backend.fileUrl(QStringLiteral("other.bin")).toString(), false, true);
    EXPECT_EQ(manager().urlString(), url.toString()) << "the running update keeps its package";
    EXPECT_FALSE(manager().isDongleUpdate());
    EXPECT_EQ(sheets.size(), 1);

    ASSERT_TRUE(cancelSheet);
    EXPECT_EQ(dismissed, 0);
    cancelSheet();
    EXPECT_FALSE(manager().isUpdating());
    EXPECT_EQ(dismissed, 1) << "a confirmed cancel closes the sheet";
    EXPECT_FALSE(manager().isInhibitingSleep());
    backend.releaseHeld();
    // The condition is never true, so this simply runs the event loop for the whole limit; the
    // released reply must not turn the cancelled update into an error or a success.
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(named(kUpdateError).empty());
    EXPECT_TRUE(named(kUpdateDone).empty());
}

TEST_F(TVOTAManagerFlowTest, NetworkLostWhileDownloading) {
    FakeBackend::Reply held;
    held.hold = true;
    held.body = QByteArray(1024, '\x22');
    backend.setReply(QStringLiteral("/slow.bin"), held);
    QUrl url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/slow.bin"));
    manager().startUpdate(nullptr, url.toString());
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requests().isEmpty(); }));
    // The reply is still held, so the error can come only from the lost network and not from the
    // download's own result.
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    TestUtil::processEvents();
    expectSingleError(QStringLiteral("A network error occurred. Please check the network status and try again."));
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 200);
    // The reply released after the failure must not add a second ending.
    EXPECT_EQ(named(kUpdateError).size(), 1u);
}

TEST_F(TVOTAManagerFlowTest, DeveloperFileModes) {
    const QString path = TestUtil::tempRoot() + QStringLiteral("/dev-fw.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(512, '\x33'));
    }
    int asked = 0;
    // The chooser hook captures this by reference: changing it later changes what the next panel
    // answers, and an empty value stands for a closed panel.
    std::optional<QString> answer = path;
    TVOTAManager::UiHooks ui;
    ui.presentProgressSheet = [this](bool isLanguage, std::function<void()> cancel) {
        sheets << isLanguage;
        cancelSheet = std::move(cancel);
        return std::function<void()>([] {});
    };
    ui.chooseFirmwareFile = [&asked, &answer](std::function<void(std::optional<QString>)> done) {
        ++asked;
        done(answer);
    };
    manager().setUiHooks(ui);
    auto& defaults = Platform::UserDefaults::standard();

    // Mode 3 remembers the chosen file for later starts; nothing is downloaded.
    defaults.setValue(QStringLiteral("com.Tarvo.macOS.update.debug"), 3);
    manager().startUpdate(nullptr, QStringLiteral("https://cdn.example.com/never.bin"));
    TestUtil::processEvents();
    manager().startUpdate(nullptr, QStringLiteral("https://cdn.example.com/never.bin"));
    TestUtil::processEvents();
    // Two starts but one question: the second start took the remembered path.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(manager().selectedFilePath(), path);
    EXPECT_EQ(named(kUpdateError).size(), 2u) << "each run reads the file and finds no dongle";

    // Mode 1 asks every time; a closed panel ends the start without holding anything.
    TestAccess::reset(manager());
    manager().setUiHooks(ui);
    defaults.setValue(QStringLiteral("com.Tarvo.macOS.update.debug"), 1);
    answer.reset();
    manager().startUpdate(nullptr, QStringLiteral("https://cdn.example.com/never.bin"));
    TestUtil::processEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(manager().isUpdating());
    EXPECT_FALSE(manager().isInhibitingSleep());
    EXPECT_FALSE(manager().selectedFilePath());
    // The fixture's TearDown does not touch this key; left set, it would make later tests ask for
    // a file instead of downloading.
    defaults.remove(QStringLiteral("com.Tarvo.macOS.update.debug"));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(TVOTAManagerFlowTest, ProgressTextHasOneDecimalAndNoPercentSign) {
    FakeBackend::Reply held;
    // With the reply held, the download cannot finish and end the update while the progress is
    // examined.
    held.hold = true;
    backend.setReply(QStringLiteral("/slow.bin"), held);
    QUrl url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/slow.bin"));
    manager().startUpdate(nullptr, url.toString());
    posted.clear();
    // 2 + 36.7291667 % of the transfer's 96 points = 37.26 in total.
    manager().upgradeProgressController().updateRealProgress(UpdateStage::sendData, 36.7291667f, QStringLiteral("Updating..."));
    ASSERT_FALSE(posted.empty());
    // 37.26 is rounded to 37.3; cutting off the digits would give 37.2.
    EXPECT_EQ(posted.back().info.value(QStringLiteral("progress")).toString(), QStringLiteral("37.3"));
    EXPECT_EQ(posted.back().info.value(QStringLiteral("tips")).toString(), QStringLiteral("Updating..."));
    // Cancelling before the release ends the update first, so the late reply has no running
    // download to complete.
    cancelSheet();
    backend.releaseHeld();
}

} // namespace

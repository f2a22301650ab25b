#include "Manager/SoftwareUpdateManager.h"

#include "Components/NetworkMonitor.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Paths.h"
#include "support/FakeBackend.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A small Debian package as the installer: "ar" magic, "debian-binary" first, some payload.
QByteArray debPackage(int payload = 4096) {
    QByteArray d = QByteArrayLiteral("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n");
    d.append(QByteArray(payload, 'x'));
    return d;
}

struct Recorder {
    QStringList alerts;           // tips of each alert
    int presented = 0;
    int dismissed = 0;
    bool sheetShown = false;
    std::function<void()> cancel;
    std::function<void()> install;
    QList<float> percents;
    QStringList opened;
    bool canShowSuccess = true;
};

class SoftwareUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.install();
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        QDir(Platform::Paths::cacheDir()).removeRecursively();
        auto& m = SoftwareUpdateManager::shared();
        m.resetForTesting();
        m.setRunningVersionForTesting(QStringLiteral("2.1.0"));
        SoftwareUpdateManager::UiHooks hooks;
        hooks.showAlert = [this](const std::optional<QString>&, const QString& tips) { rec.alerts << tips; };
        hooks.presentProgressSheet = [this](std::function<void()> cancel) {
            ++rec.presented;
            rec.sheetShown = true;
            rec.cancel = std::move(cancel);
            return true;
        };
        hooks.isProgressSheetShown = [this] { return rec.sheetShown; };
        hooks.updateTips = [this](const QString&, float p) { rec.percents << p; };
        hooks.dismissProgressSheet = [this] {
            ++rec.dismissed;
            rec.sheetShown = false;
        };
        hooks.showSuccessState = [this](std::function<void()> install) {
            if (!rec.canShowSuccess) return false;
            rec.install = std::move(install);
            return true;
        };
        m.setUiHooks(hooks);
        m.setInstallerOpener([this](const QString& path) {
            rec.opened << path;
            return true;
        });
        backend.addFile(QStringLiteral("tarvo_2.2.0.deb"), debPackage());
    }
    void TearDown() override {
        SoftwareUpdateManager::shared().resetForTesting();
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        BackendConfiguration::resetToDefaults();
        TestUtil::processEvents();
    }

    void offer(const QString& versionName, const QString& url, qint64 fileLength) {
        backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"),
                            QJsonObject{{QStringLiteral("fileLength"), fileLength}, {QStringLiteral("name"), QStringLiteral("Tarvo Studio")},
                                        {QStringLiteral("os"), 1}, {QStringLiteral("remark"), QStringLiteral("notes")},
                                        {QStringLiteral("url"), url}, {QStringLiteral("version"), 220},
                                        {QStringLiteral("versionName"), versionName}});
    }
    QString packageUrl() const { return backend.fileUrl(QStringLiteral("tarvo_2.2.0.deb")).toString(); }
    QString apiUrl(const QString& path) const {
        QUrl url = backend.baseUrl();
        url.setPath(url.path() + path);
        return url.toString();
    }
    // Starts a self-update whose download the backend holds until releaseHeld().
    bool startHeldDownload() {
        FakeBackend::Reply held;
        held.hold = true;
        held.body = debPackage();
        backend.setReply(QStringLiteral("/dl/held.deb"), held);
        SoftwareUpdateManager::shared().startUpdate(apiUrl(QStringLiteral("/dl/held.deb")), false);
        return TestUtil::waitUntil([this] { return backend.lastRequest(QStringLiteral("/dl/held.deb")).has_value(); });
    }
    // Files left in the cache folder.
    QStringList cacheEntries() const {
        return QDir(Platform::Paths::cacheDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    FakeBackend backend;
    Recorder rec;
};

TEST(SoftwareUpdateVersions, NumericOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"2.9.1", "2.10.0", -1}, {"2.1", "2.1.0", -1}, {"2.1.0", "2.1.0", 0}, {"2.1.0", "2.0.9", 1},
        {"", "1.0", -1},         {"1.02", "1.2", 0},   {"1.0a", "1.0b", -1}, {"99999999999999999999.1", "99999999999999999999.2", -1},
    };
    for (const auto& c : cases) {
        const int r = SoftwareUpdateManager::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(SoftwareUpdateVersions, CacheNameIsTheAddressDigest) {
    const QString url = QStringLiteral("https://dl.example/tarvo.deb");
    const QString name = SoftwareUpdateManager::cacheFileName(url);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}_Tarvo Studio\\.deb$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(name.left(32), QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex()));
    EXPECT_NE(name, SoftwareUpdateManager::cacheFileName(url + QStringLiteral("?v=2")));
}

TEST_F(SoftwareUpdateManagerTest, NewerVersionDownloadsVerifiesAndOpensAfterTheUser) {
    offer(QStringLiteral("2.10.0"), packageUrl(), debPackage().size());
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }, 15000));
    EXPECT_EQ(rec.presented, 1);
    EXPECT_TRUE(rec.alerts.isEmpty());
    const QString path = SoftwareUpdateManager::cachePath(packageUrl());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(cacheEntries(), QStringList{SoftwareUpdateManager::cacheFileName(packageUrl())});
    for (float p : rec.percents) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 100.0f);
    }
    EXPECT_TRUE(rec.opened.isEmpty()) << "nothing is opened before the user's turn";
    rec.install();
    EXPECT_EQ(rec.opened, QStringList{path});
    EXPECT_EQ(backend.lastRequest(QStringLiteral("/app/homePage/pcVersion"))->queryValue(QStringLiteral("os")), QStringLiteral("1"));
}

TEST_F(SoftwareUpdateManagerTest, SameOrOlderVersionIsUpToDate) {
    for (const char* offered : {"2.1.0", "2.0.9"}) {
        rec = Recorder{};
        offer(QString::fromLatin1(offered), packageUrl(), debPackage().size());
        SoftwareUpdateManager::shared().startUpdate(QString(), true);
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
        EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Up to date")}) << offered;
        EXPECT_EQ(rec.presented, 0);
        EXPECT_TRUE(cacheEntries().isEmpty());
    }
}

TEST_F(SoftwareUpdateManagerTest, RecordMissingAKeyFails) {
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("url"), packageUrl()}, {QStringLiteral("versionName"), QStringLiteral("9.0")}});
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")});
    EXPECT_EQ(rec.presented, 0);
}

// Each bad download ends as "Update failed" with the sheet closed and nothing in the cache.
TEST_F(SoftwareUpdateManagerTest, BadDownloadsFailAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::function<QString(FakeBackend&)> url;
        std::optional<qint64> fileLength;
    };
    const qint64 size = debPackage().size();
    auto scripted = [this](const char* path, FakeBackend::Reply reply) {
        backend.setReply(QString::fromLatin1(path), reply);
        return apiUrl(QString::fromLatin1(path));
    };
    const Case cases[] = {
        {"bad status", [&](FakeBackend&) { FakeBackend::Reply r; r.status = 500; r.body = debPackage(); return scripted("/dl/e500.deb", r); }, size},
        {"not found", [&](FakeBackend& b) { return b.fileUrl(QStringLiteral("missing.deb")).toString(); }, std::nullopt},
        {"empty body", [&](FakeBackend&) { FakeBackend::Reply r; r.body = {}; return scripted("/dl/empty.deb", r); }, std::nullopt},
        {"short body", [&](FakeBackend&) { FakeBackend::Reply r; r.body = debPackage().left(100); r.chunkCount = 2; return scripted("/dl/short.deb", r); }, size},
        {"wrong length", [&](FakeBackend&) { return packageUrl(); }, size + 1},
        {"not a package", [&](FakeBackend&) { FakeBackend::Reply r; r.body = "<html>captive portal</html>"; return scripted("/dl/html.deb", r); }, std::nullopt},
        {"plain http", [&](FakeBackend&) { return QStringLiteral("http://downloads.tarvo.invalid/tarvo.deb"); }, std::nullopt},
        {"no file name", [&](FakeBackend&) { return QStringLiteral("https://downloads.tarvo.invalid/.."); }, std::nullopt},
    };
    for (const auto& c : cases) {
        rec = Recorder{};
        QDir(Platform::Paths::cacheDir()).removeRecursively();
        const QString url = c.url(backend);
        SoftwareUpdateManager::shared().downloadAndUpdate(url, false, c.fileLength);
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }, 15000)) << c.name;
        EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")}) << c.name;
        EXPECT_EQ(rec.presented, 1) << c.name;
        EXPECT_FALSE(rec.sheetShown) << c.name << ": the sheet is closed";
        EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating()) << c.name;
        EXPECT_TRUE(cacheEntries().isEmpty()) << c.name << ": " << cacheEntries().join(u',').toStdString();
        EXPECT_TRUE(rec.opened.isEmpty()) << c.name;
    }
}

TEST_F(SoftwareUpdateManagerTest, ACachedFileIsUsedOnlyWhenItPassesTheChecks) {
    const QString path = SoftwareUpdateManager::cachePath(packageUrl());
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("truncated");
    }
    SoftwareUpdateManager::shared().startUpdate(packageUrl(), false);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }, 15000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), debPackage()) << "the broken cache file was replaced by the verified download";
    EXPECT_EQ(cacheEntries().size(), 1);

    // A good cached file is handed on without downloading.
    rec.install = nullptr;
    backend.clearRequests();
    SoftwareUpdateManager::shared().downloadAndUpdate(packageUrl(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    rec.install();
    EXPECT_EQ(rec.opened.size(), 1);
}

TEST_F(SoftwareUpdateManagerTest, NetworkLostMidDownloadEndsWithOneAlertAndNoFile) {
    ASSERT_TRUE(startHeldDownload());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("A network error occurred. Please check the network status and try again.")});
    EXPECT_FALSE(rec.sheetShown);
    EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating());
    EXPECT_TRUE(cacheEntries().isEmpty());
    EXPECT_FALSE(rec.install);
}

TEST_F(SoftwareUpdateManagerTest, NetworkLostWhileAskingIgnoresTheLateAnswer) {
    offer(QStringLiteral("9.0.0"), packageUrl(), debPackage().size());
    FakeBackend::Reply slow;
    slow.hold = true;
    slow.body = FakeBackend::defaultEnvelope(QStringLiteral("/app/homePage/pcVersion"));
    backend.setReply(QStringLiteral("/app/homePage/pcVersion"), slow);
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return backend.lastRequest(QStringLiteral("/app/homePage/pcVersion")).has_value(); }));
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_EQ(rec.alerts.size(), 1);
    EXPECT_EQ(rec.presented, 0) << "no sheet for an update that has ended";
}

TEST_F(SoftwareUpdateManagerTest, CancelEndsQuietlyAndASecondStartIsRefusedMeanwhile) {
    ASSERT_TRUE(startHeldDownload());
    SoftwareUpdateManager::shared().startUpdate(packageUrl(), false);
    EXPECT_EQ(rec.presented, 1) << "the second start is refused";
    ASSERT_TRUE(rec.cancel);
    rec.sheetShown = false;
    rec.cancel();
    EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating());
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(rec.alerts.isEmpty());
    EXPECT_FALSE(rec.install);
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(SoftwareUpdateManagerTest, OfflineAtTheStartAsksNothing) {
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    backend.clearRequests();
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    TestUtil::processEvents();
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("A network error occurred. Please check the network status and try again.")});
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating());
}

TEST_F(SoftwareUpdateManagerTest, WithoutAWindowTheInstallerWaitsForTheUser) {
    rec.canShowSuccess = false;
    SoftwareUpdateManager::shared().startUpdate(packageUrl(), false);
    ASSERT_TRUE(TestUtil::waitUntil([] { return SoftwareUpdateManager::shared().pendingInstallerPath().has_value(); }, 15000));
    TestUtil::processEvents();
    EXPECT_TRUE(rec.opened.isEmpty());
    rec.canShowSuccess = true;
    SoftwareUpdateManager::shared().offerPendingInstaller();
    ASSERT_TRUE(rec.install);
    rec.install();
    EXPECT_EQ(rec.opened.size(), 1);
    EXPECT_FALSE(SoftwareUpdateManager::shared().pendingInstallerPath().has_value());
}

TEST_F(SoftwareUpdateManagerTest, APackageThatIsNotOneIsDeletedNotOpened) {
    const QString path = Platform::Paths::cacheDir() + QStringLiteral("/x_Tarvo Studio.deb");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nrm -rf ~\n");
    }
    SoftwareUpdateManager::shared().installPkg(path);
    TestUtil::processEvents();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(rec.opened.isEmpty());
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")});

    rec.alerts.clear();
    SoftwareUpdateManager::shared().installPkg(path);   // gone: a log line only
    TestUtil::processEvents();
    EXPECT_TRUE(rec.alerts.isEmpty());
}

} // namespace

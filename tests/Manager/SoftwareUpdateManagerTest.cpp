/*
 * Runs whole self-updates of the shared SoftwareUpdateManager against a fake backend and checks
 * what the user, the cache folder, the backend and the log get to see. A test offers a release
 * record or scripts a reply, starts an update, then spins the event loop until the recorder holds
 * an alert or an install callback, the two ways an update is seen to end. The manager, the network
 * monitor, the logger and the cache folder are shared by the whole process, so the fixture puts
 * them into a known state before each test and resets the manager and the network after it.
 * Replies can be held by the backend; those tests first wait for the request to arrive, then
 * change the network or cancel, and only then release the answer.
 */
#include "Manager/SoftwareUpdateManager.h"

#include "Components/NetworkMonitor.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Manager/FirmwareDownloader.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Stability/Logger.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/LoggedLines.h"
#include "support/SignedPackages.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"
#include "support/TricklingReply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using Signer = SignedPackages::Signer;

// The installer: a small Debian package signed by the maker's (test) key.
QByteArray debPackage(Signer signer = Signer::maker, const QString& version = QStringLiteral("2.2.0")) {
    // Repeated calls with the same arguments must give the same bytes: tests take the expected
    // length from one call and compare the cached file with another.
    return SignedPackages::shared().package(signer, version);
}

// What the manager did to the user interface, filled by the hooks set in SetUp. The hooks reach it
// through the fixture, so a test may assign a fresh Recorder{} between rows without setting the
// hooks again.
struct Recorder {
    QStringList alerts;           // tips of each alert
    int presented = 0;
    int dismissed = 0;
    bool sheetShown = false;
    // Handed over when the progress sheet is presented; empty until then.
    std::function<void()> cancel;
    // Set only when the success state could be shown, so a filled callback is the tests' signal
    // that a package passed its checks and waits for the user.
    std::function<void()> install;
    QList<float> percents;
    QStringList opened;
    // When false, the success hook refuses and keeps no install callback, as if there were no
    // window to show it in.
    bool canShowSuccess = true;
};

// Each test gets a new fixture, hence an empty recorder and its own backend, while the manager
// under test stays the same object throughout.
class SoftwareUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once and the test body is not run; TearDown still
        // is.
        ASSERT_TRUE(SignedPackages::shared().isValid()) << SignedPackages::shared().error().toStdString();
        backend.install();
        // Set explicitly, because an update started while the path is unsatisfied ends with the
        // network alert before it asks anything.
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        QDir(Platform::Paths::cacheDir()).removeRecursively();
        auto& m = SoftwareUpdateManager::shared();
        TestAccess::reset(m);
        // The baseline for every offer: 2.1.0 and 2.0.9 count as up to date, 2.10.0 as newer.
        TestAccess::setRunningVersion(m, QStringLiteral("2.1.0"));
        // Packages are checked against this key, so those made with Signer::none or Signer::other
        // have to fail.
        TestAccess::setSigningKey(m, SignedPackages::shared().makerKey());
        SoftwareUpdateManager::UiHooks hooks;
        // The title is dropped; tests compare the tips alone.
        hooks.showAlert = [this](const std::optional<QString>&, const QString& tips) { rec.alerts << tips; };
        hooks.presentProgressSheet = [this](std::function<void()> cancel) {
            ++rec.presented;
            rec.sheetShown = true;
            rec.cancel = std::move(cancel);
            return true;
        };
        // Answers from the flag that the present and dismiss hooks keep, so the manager sees a
        // sheet that behaves consistently.
        hooks.isProgressSheetShown = [this] { return rec.sheetShown; };
        hooks.updateTips = [this](const QString&, float p) { rec.percents << p; };
        hooks.dismissProgressSheet = [this] {
            ++rec.dismissed;
            rec.sheetShown = false;
        };
        hooks.showSuccessState = [this](std::function<void()> install) {
            // Refuses before the callback is stored, so rec.install stays empty and a test can
            // tell a refusal from a shown success state.
            if (!rec.canShowSuccess) return false;
            rec.install = std::move(install);
            return true;
        };
        m.setUiHooks(hooks);
        // Takes the place of launching the system's installer: the path is noted and success
        // reported, so nothing is really installed.
        m.setInstallerOpener([this](const QString& path) {
            rec.opened << path;
            return true;
        });
        // This is the package behind packageUrl(). Its file name says 2.2.0 whatever version name
        // a test offers with it.
        backend.addFile(QStringLiteral("tarvo_2.2.0.deb"), debPackage());
    }
    void TearDown() override {
        // The probe a test sets captures that test's local counters by reference. They are gone by
        // now, so it must be dropped before anything else can call it.
        TestAccess::firmwareGatherProbe() = nullptr;
        TestAccess::reset(SoftwareUpdateManager::shared());
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        BackendConfiguration::resetToDefaults();
        // Lets events already queued run while the backend and the recorder still exist, since the
        // callbacks given to the manager capture this fixture.
        TestUtil::processEvents();
    }

    // Builds a complete release record. The number under "version" is 220 in each one, so tests
    // that differ only in versionName show that the name decides whether the release is newer.
    static QJsonObject release(const QString& versionName, const QString& url, qint64 fileLength) {
        return QJsonObject{{QStringLiteral("fileLength"), fileLength}, {QStringLiteral("name"), QStringLiteral("Tarvo Studio")},
                           {QStringLiteral("os"), 1}, {QStringLiteral("remark"), QStringLiteral("notes")},
                           {QStringLiteral("url"), url}, {QStringLiteral("version"), 220},
                           {QStringLiteral("versionName"), versionName}};
    }
    // Answers the version check with code 0 and this record. It matters only to updates started
    // without an address, which have to ask for one.
    void offer(const QString& versionName, const QString& url, qint64 fileLength) {
        backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"), release(versionName, url, fileLength));
    }
    // Starts a self-update whose version check the backend holds (answering `reply` on
    // releaseHeld()), then loses the network while it waits.
    bool loseTheNetworkWhileAsking(FakeBackend::Reply reply) {
        // The reply was passed by value, so holding it leaves the caller's table row unchanged.
        reply.hold = true;
        backend.setReply(QStringLiteral("/app/homePage/pcVersion"), reply);
        SoftwareUpdateManager::shared().startUpdate(QString(), true);
        // The network may only be lost once the request has reached the backend. Any earlier and
        // the update could end at its offline check, with no answer left to arrive late.
        if (!TestUtil::waitUntil([this] { return backend.lastRequest(QStringLiteral("/app/homePage/pcVersion")).has_value(); }))
            return false;
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
        // Waiting for the network alert makes sure the update has ended before the path comes
        // back.
        if (!TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); })) return false;
        // Back online, so that the late answer is judged by itself and a following update is not
        // turned away as offline.
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        return true;
    }
    QString packageUrl() const { return backend.fileUrl(QStringLiteral("tarvo_2.2.0.deb")).toString(); }
    // Replies are scripted under a path without the base address's own path, so that path is put
    // in front here to make the request match.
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
        // Given an address, the manager skips the version check and downloads at once. No release
        // record is involved, so no length is known for the package.
        SoftwareUpdateManager::shared().startUpdate(apiUrl(QStringLiteral("/dl/held.deb")), false);
        return TestUtil::waitUntil([this] { return backend.lastRequest(QStringLiteral("/dl/held.deb")).has_value(); });
    }
    // Files left in the cache folder.
    QStringList cacheEntries() const {
        // Hidden entries are listed too, so a partial file with a leading dot also counts as left
        // behind.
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
    // Fields compare as numbers: 2.9.1 is below 2.10.0 because 9 < 10, although as text "9" sorts
    // after "1", and 1.02 equals 1.2. When one version is the start of the other, the shorter is
    // lower, so 2.1 is below 2.1.0. Letters still order 1.0a before 1.0b. The twenty-digit fields
    // exceed a 64-bit integer, yet they must compare equal so that the last field, 1 against 2,
    // decides.
    const Case cases[] = {
        {"2.9.1", "2.10.0", -1}, {"2.1", "2.1.0", -1}, {"2.1.0", "2.1.0", 0}, {"2.1.0", "2.0.9", 1},
        {"", "1.0", -1},         {"1.02", "1.2", 0},   {"1.0a", "1.0b", -1}, {"99999999999999999999.1", "99999999999999999999.2", -1},
    };
    for (const auto& c : cases) {
        const int r = SoftwareUpdateManager::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign of the result counts; the expression turns a positive value into 1, a
        // negative one into -1 and leaves 0.
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(SoftwareUpdateVersions, CacheNameIsTheAddressDigest) {
    const QString url = QStringLiteral("https://dl.example/tarvo.deb");
    const QString name = SoftwareUpdateManager::cacheFileName(url);
    // An MD5 digest is 16 bytes, hence 32 hex digits, followed by a fixed suffix. Nothing of the
    // address itself appears in the name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}_Tarvo Studio\\.deb$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(name.left(32), QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex()));
    // The query is part of what is digested, so two addresses that differ only there do not share
    // a cached file.
    EXPECT_NE(name, SoftwareUpdateManager::cacheFileName(url + QStringLiteral("?v=2")));
}

TEST_F(SoftwareUpdateManagerTest, NewerVersionDownloadsVerifiesAndOpensAfterTheUser) {
    // The record has to give the package's exact size, or the download is refused.
    offer(QStringLiteral("2.10.0"), packageUrl(), debPackage().size());
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    EXPECT_EQ(rec.presented, 1);
    EXPECT_TRUE(rec.alerts.isEmpty());
    const QString path = SoftwareUpdateManager::cachePath(packageUrl());
    EXPECT_TRUE(QFile::exists(path));
    // Comparing the whole listing also proves that no temporary file stays beside the finished
    // package.
    EXPECT_EQ(cacheEntries(), QStringList{SoftwareUpdateManager::cacheFileName(packageUrl())});
    for (float p : rec.percents) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 100.0f);
    }
    EXPECT_TRUE(rec.opened.isEmpty()) << "nothing is opened before the user's turn";
    rec.install();
    // The installer need not have been opened by the time the callback returns, so the test waits
    // for it.
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.opened.isEmpty(); }));
    EXPECT_EQ(rec.opened, QStringList{path});
    EXPECT_EQ(backend.lastRequest(QStringLiteral("/app/homePage/pcVersion"))->queryValue(QStringLiteral("os")), QStringLiteral("1"));
}

TEST_F(SoftwareUpdateManagerTest, SameOrOlderVersionIsUpToDate) {
    for (const char* offered : {"2.1.0", "2.0.9"}) {
        // A fresh recorder for each pass, since the alert of the pass before would end the wait
        // below at once.
        rec = Recorder{};
        offer(QString::fromLatin1(offered), packageUrl(), debPackage().size());
        SoftwareUpdateManager::shared().startUpdate(QString(), true);
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
        EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Up to date")}) << offered;
        // The version is judged before the sheet is presented, so a user who is up to date sees
        // only the alert.
        EXPECT_EQ(rec.presented, 0);
        EXPECT_TRUE(cacheEntries().isEmpty());
    }
}

TEST_F(SoftwareUpdateManagerTest, RecordMissingAKeyFails) {
    // Version 9.0 is newer than the running 2.1.0 and the address is good, so only the keys left
    // out can make this update fail.
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("url"), packageUrl()}, {QStringLiteral("versionName"), QStringLiteral("9.0")}});
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")});
    EXPECT_EQ(rec.presented, 0);
}

// Each bad download ends as "Update failed" with the sheet closed and nothing in the cache.
TEST_F(SoftwareUpdateManagerTest, BadDownloadsFailAndLeaveNoFile) {
    // The address comes from a function, so a row's reply is scripted just before that row runs. A
    // row without a fileLength has no length to be held to and must fail on another check.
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
    // Each row breaks one thing. "bad status" sends a whole package of the right length, so the
    // 500 alone must fail it; "wrong length" serves a good package but expects one byte more; the
    // HTML page has no expected length and fails on its content. The two .invalid hosts use a
    // reserved domain that never resolves, so no outside server is involved.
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
        // Emptied for each row, so whatever the listing shows at the end was left by this row.
        QDir(Platform::Paths::cacheDir()).removeRecursively();
        const QString url = c.url(backend);
        SoftwareUpdateManager::shared().downloadAndUpdate(url, false, c.fileLength);
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); })) << c.name;
        EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")}) << c.name;
        // The sheet is presented once in each row, even for addresses that could never be
        // downloaded, so a failure always has a sheet to close.
        EXPECT_EQ(rec.presented, 1) << c.name;
        EXPECT_FALSE(rec.sheetShown) << c.name << ": the sheet is closed";
        // The manager must be idle again here, because it refuses a second update while one is
        // running and the next row would then never start.
        EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating()) << c.name;
        EXPECT_TRUE(cacheEntries().isEmpty()) << c.name << ": " << cacheEntries().join(u',').toStdString();
        EXPECT_TRUE(rec.opened.isEmpty()) << c.name;
    }
}

TEST_F(SoftwareUpdateManagerTest, ACachedFileIsUsedOnlyWhenItPassesTheChecks) {
    FakeBackend::Reply served;
    served.body = debPackage();
    served.contentType = "application/octet-stream";
    backend.setReply(QStringLiteral("/dl/cached.deb"), served);
    const QString url = apiUrl(QStringLiteral("/dl/cached.deb"));
    const QString path = SoftwareUpdateManager::cachePath(url);
    // A file at the cache name that is not the maker's package is downloaded again, whatever it
    // looks like: cut short, an unsigned package of the right length, one signed by another key.
    const QByteArray strays[] = {QByteArray("truncated"), debPackage(Signer::none), debPackage(Signer::other)};
    for (const QByteArray& stray : strays) {
        // The callback is the signal this loop waits for; one kept from an earlier pass would end
        // the wait before the new download is done.
        rec.install = nullptr;
        // With the request list empty, a request found afterwards can only come from this pass.
        backend.clearRequests();
        // The pass before left a verified package at this name, which has to go before the next
        // stray file is put there.
        QFile::remove(path);
        {
            // The inner scope closes the file, so its bytes are flushed before the manager looks
            // at it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(stray);
        }
        SoftwareUpdateManager::shared().downloadAndUpdate(url, true, debPackage().size());
        ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
        EXPECT_TRUE(backend.lastRequest(QStringLiteral("/dl/cached.deb")).has_value()) << "downloaded again";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), debPackage()) << "the stray cache file was replaced by the verified download";
        EXPECT_EQ(cacheEntries().size(), 1);
    }

    // A good cached file is handed on without downloading.
    rec.install = nullptr;
    // The file now at the cache name is the verified download of the last pass. Forgetting the
    // earlier requests lets the check below prove that it was used without asking the backend.
    backend.clearRequests();
    SoftwareUpdateManager::shared().downloadAndUpdate(url, true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    EXPECT_FALSE(backend.lastRequest(QStringLiteral("/dl/cached.deb")).has_value());
    rec.install();
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.opened.isEmpty(); }));
    EXPECT_EQ(rec.opened.size(), 1);
}

// A fresh download is the one installed, even when an earlier good package lies at the cache name.
TEST_F(SoftwareUpdateManagerTest, AFreshDownloadAlwaysReplacesTheCachedFile) {
    // The file placed here is the maker's own package, of version 2.1.5, so it would pass the
    // signature check. Only the rule that a new download replaces it can put the other bytes
    // there.
    const QString path = SoftwareUpdateManager::cachePath(packageUrl());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(debPackage(Signer::maker, QStringLiteral("2.1.5")));
    }
    offer(QStringLiteral("2.10.0"), packageUrl(), debPackage().size());
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both packages carry a good signature, so the contents have to be compared to tell 2.2.0 from
    // 2.1.5.
    EXPECT_EQ(file.readAll(), debPackage());
    EXPECT_EQ(cacheEntries(), QStringList{SoftwareUpdateManager::cacheFileName(packageUrl())});
}

// A link at the cache name is replaced by the download; the file it pointed to is never written.
TEST_F(SoftwareUpdateManagerTest, ALinkAtTheCacheNameIsReplacedNotFollowed) {
    // A folder outside the cache, removed with its contents when the test ends.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.path() + QStringLiteral("/important.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString path = SoftwareUpdateManager::cachePath(packageUrl());
    // The cache name becomes a link to the file outside. Opening it for writing would follow the
    // link and overwrite that file.
    ASSERT_TRUE(QFile::link(victim, path));
    offer(QStringLiteral("2.10.0"), packageUrl(), debPackage().size());
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep me"));
    // The link itself must be gone and a regular file be in its place; reading the right bytes
    // through a link would not prove that.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), debPackage());
}

TEST_F(SoftwareUpdateManagerTest, NetworkLostMidDownloadEndsWithOneAlertAndNoFile) {
    ASSERT_TRUE(startHeldDownload());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    // The body arrives only after the update has failed, and must bring neither a second alert nor
    // a file.
    backend.releaseHeld();
    // The condition is never true, so this just runs the event loop for a fixed spell. When the
    // expected result is that nothing happens, there is no event to wait for.
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("A network error occurred. Please check the network status and try again.")});
    EXPECT_FALSE(rec.sheetShown);
    EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating());
    EXPECT_TRUE(cacheEntries().isEmpty());
    EXPECT_FALSE(rec.install);
}

// A newer version offered after the network was lost while the check asked starts nothing: the
// update was already told as failed. The answer is seen in the log, which says so.
TEST_F(SoftwareUpdateManagerTest, NetworkLostWhileAskingIgnoresTheLateAnswer) {
    // The closure shares ownership of the list, so the list lives as long as the logger keeps the
    // closure.
    auto lines = std::make_shared<QStringList>();
    Logger::share().setStoreClosure([lines](const LogEntity& e) { lines->append(e.content); });
    // Removes the log closure on every way out, including the early return of a failed ASSERT.
    struct Restore {
        ~Restore() { Logger::share().setStoreClosure({}); }
    } restore;
    // 9.0.0 is newer than 2.1.0 and its record is complete, so on a running update this answer
    // would start a download.
    ASSERT_TRUE(loseTheNetworkWhileAsking(
        FakeBackend::envelope(0, QStringLiteral("success"), release(QStringLiteral("9.0.0"), packageUrl(), debPackage().size()))));
    backend.releaseHeld();
    // The ignored answer shows nothing to the user, so its log line is the only sign that it was
    // handled. Checking for missing alerts or requests before that would prove nothing.
    ASSERT_TRUE(TestUtil::waitUntil(
        [&lines] { return lines->filter(QStringLiteral("a newer version was offered after the update ended")).size() == 1; }));
    TestUtil::processEvents();
    EXPECT_EQ(rec.alerts.size(), 1);
    EXPECT_EQ(rec.presented, 0) << "no sheet for an update that has ended";
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/files/tarvo_2.2.0.deb")).isEmpty()) << "a download was started";
}

// The network lost while the version check waits: the network alert shows at once, and the check's
// answer is still said when it comes, a failure as "Update failed" and the same version as "Up to
// date".
TEST_F(SoftwareUpdateManagerTest, NetworkLostWhileAskingStillSaysTheCheckOutcome) {
    const QString network = QStringLiteral("A network error occurred. Please check the network status and try again.");
    // The alerts are the full expected sequence, in order, with the network alert first.
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        QStringList alerts;
    };
    // "refused" has a non-zero code, "noRecord" has code 0 but no record, and "sameVersion" offers
    // the running 2.1.0. The length of 100 in the last one does not matter, as that update never
    // gets as far as a download.
    const Case cases[] = {
        {"refused", FakeBackend::envelope(5001, QStringLiteral("busy")), {network, QStringLiteral("Update failed")}},
        {"noRecord", FakeBackend::envelope(0, QStringLiteral("success")), {network, QStringLiteral("Update failed")}},
        {"sameVersion", FakeBackend::envelope(0, QStringLiteral("success"), release(QStringLiteral("2.1.0"), packageUrl(), 100)),
         {network, QStringLiteral("Up to date")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.alerts.clear();
        rec.presented = 0;
        // Needed by loseTheNetworkWhileAsking(): a version request left from the row before would
        // satisfy its wait, and the network would be lost before the new request had arrived.
        backend.clearRequests();
        ASSERT_TRUE(loseTheNetworkWhileAsking(c.reply));
        backend.releaseHeld();
        // The network alert is already there, so this waits for the second one. The events run
        // afterwards give a surplus third alert the chance to show up.
        ASSERT_TRUE(TestUtil::waitUntil([&] { return rec.alerts.size() == c.alerts.size(); }));
        TestUtil::processEvents();
        EXPECT_EQ(rec.alerts, c.alerts);
        EXPECT_EQ(rec.presented, 0);
        EXPECT_TRUE(backend.requestsTo(QStringLiteral("/files/tarvo_2.2.0.deb")).isEmpty()) << "a download was started";
        EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating());
    }
}

// A late answer of an ended self-update never ends the one started since.
TEST_F(SoftwareUpdateManagerTest, ALateCheckAnswerLeavesTheSelfUpdateStartedSince) {
    // The refusal stays held, so the first update has ended while its answer is still to come.
    ASSERT_TRUE(loseTheNetworkWhileAsking(FakeBackend::envelope(5001, QStringLiteral("busy"))));
    ASSERT_TRUE(startHeldDownload());
    // Lets both answers go: the refusal meant for the ended update and the package for the running
    // one.
    backend.releaseHeld();
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    TestUtil::processEvents();
    // With no newer update the late refusal would be told as "Update failed". Here it has to stay
    // silent, or the user would take it for a failure of the running download.
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("A network error occurred. Please check the network status and try again.")});
}

TEST_F(SoftwareUpdateManagerTest, CancelEndsQuietlyAndASecondStartIsRefusedMeanwhile) {
    ASSERT_TRUE(startHeldDownload());
    // A download is already held, so this call must change nothing: no second sheet, and no alert
    // either, as the check at the end confirms.
    SoftwareUpdateManager::shared().startUpdate(packageUrl(), false);
    EXPECT_EQ(rec.presented, 1) << "the second start is refused";
    ASSERT_TRUE(rec.cancel);
    // Cancel comes from the sheet, so the flag is cleared by hand to show it as already closed
    // when the callback runs.
    rec.sheetShown = false;
    rec.cancel();
    // Checked without running events: cancelling has to end the update before the callback
    // returns.
    EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating());
    // The package still arrives after the cancel and must be dropped without an alert, a success
    // state or a file.
    backend.releaseHeld();
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(rec.alerts.isEmpty());
    EXPECT_FALSE(rec.install);
    EXPECT_TRUE(cacheEntries().isEmpty());
}

TEST_F(SoftwareUpdateManagerTest, OfflineAtTheStartAsksNothing) {
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    // Any request found at the end then belongs to the start made while offline.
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
    // The success state was refused, so the verified package is kept as pending instead of being
    // opened without the user's consent.
    ASSERT_TRUE(TestUtil::waitUntil([] { return SoftwareUpdateManager::shared().pendingInstallerPath().has_value(); }));
    TestUtil::processEvents();
    EXPECT_TRUE(rec.opened.isEmpty());
    rec.canShowSuccess = true;
    SoftwareUpdateManager::shared().offerPendingInstaller();
    // Checked straight after the call, so the offer must reach the hook before
    // offerPendingInstaller() returns.
    ASSERT_TRUE(rec.install);
    rec.install();
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.opened.isEmpty(); }));
    EXPECT_EQ(rec.opened.size(), 1);
    // Once opened it is no longer pending, so a later offer would not bring up the same installer
    // again.
    EXPECT_FALSE(SoftwareUpdateManager::shared().pendingInstallerPath().has_value());
}

TEST_F(SoftwareUpdateManagerTest, APackageThatIsNotOneIsDeletedNotOpened) {
    const QString path = Platform::Paths::cacheDir() + QStringLiteral("/x_Tarvo Studio.deb");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A shell script under a .deb name: the content has to decide, not the extension.
        f.write("#!/bin/sh\nrm -rf ~\n");
    }
    // installPkg() checks the file itself, so a path that never came through a download is held to
    // the same rules.
    SoftwareUpdateManager::shared().installPkg(path);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(rec.opened.isEmpty());
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")});

    // Clears the first alert, so the list shows only what the second call does with the file that
    // is now missing.
    rec.alerts.clear();
    SoftwareUpdateManager::shared().installPkg(path);   // gone: a log line only
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(rec.alerts.isEmpty());
}

// A package without the maker's good signature is deleted and the user told; nothing reaches the
// installer. Only the maker's signed package is opened.
TEST_F(SoftwareUpdateManagerTest, OnlyThePackageSignedByTheMakerReachesTheInstaller) {
    QByteArray broken = debPackage();
    // Flips a single bit of the middle byte, for example 0x41 to 0x51. The size stays the same, so
    // the length check passes and the signature check has to catch the change.
    broken[broken.size() / 2] = static_cast<char>(broken[broken.size() / 2] ^ 0x10);
    struct Case {
        const char* name;
        QByteArray package;
        bool installed;
    };
    const Case cases[] = {
        {"unsigned", debPackage(Signer::none), false},
        {"broken signature", broken, false},
        {"signed by another key", debPackage(Signer::other), false},
        {"signed by the maker", debPackage(), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        rec = Recorder{};
        QDir(Platform::Paths::cacheDir()).removeRecursively();
        // Each row gets its own name, signed-1.deb to signed-4.deb, and with it its own address
        // and cache file.
        const QString name = QStringLiteral("signed-%1.deb").arg(++n);
        backend.addFile(name, c.package);
        const QString url = backend.fileUrl(name).toString();
        // The record gives the size of this row's package, so no row can fail on its length.
        offer(QStringLiteral("2.10.0"), url, c.package.size());
        SoftwareUpdateManager::shared().startUpdate(QString(), true);
        // Waits for either outcome, so a wrong one fails at the checks below with the row's name
        // instead of running into a timeout.
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty() || rec.install; })) << c.name;
        if (!c.installed) {
            EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")}) << c.name;
            EXPECT_FALSE(rec.install) << c.name;
            EXPECT_TRUE(cacheEntries().isEmpty()) << c.name << ": " << cacheEntries().join(u',').toStdString();
            continue;
        }
        ASSERT_TRUE(rec.install) << c.name;
        rec.install();
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.opened.isEmpty(); })) << c.name;
        EXPECT_EQ(rec.opened, QStringList{SoftwareUpdateManager::cachePath(url)}) << c.name;
        EXPECT_TRUE(rec.alerts.isEmpty()) << c.name;
    }

    // A verified package changed on disk before the user's turn is refused when it is opened.
    ASSERT_TRUE(rec.install || !rec.opened.isEmpty());
    // Relies on the maker's package being the last row: the recorder still holds its path, and the
    // file is still in the cache folder.
    const QString path = rec.opened.value(0);
    {
        QFile file(path);
        // Opened for reading and writing, so the content is kept. The eight bytes written in the
        // middle change the package but not its length.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write("tampered");
    }
    // The path was copied out above, so the recorder can be cleared before the refusal is awaited.
    rec = Recorder{};
    // The package passed its checks when it was downloaded. Refusing it now shows that the check
    // is made again at the moment of opening.
    SoftwareUpdateManager::shared().installPkg(path);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")});
    EXPECT_TRUE(rec.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The release record's length is the package's length in bytes: a record without one, or a
// download of any other length, fails however the body arrives.
TEST_F(SoftwareUpdateManagerTest, TheRecordsLengthIsRequiredAndHeldTo) {
    const QByteArray package = debPackage();
    // Scripts a body sent in three pieces and returns its address. Such a reply does not announce
    // its length, so only counting the received bytes can tell that it is too short or too long.
    auto chunked = [this](const char* path, const QByteArray& body) {
        FakeBackend::Reply r;
        r.body = body;
        r.contentType = "application/octet-stream";
        r.chunkCount = 3;
        backend.setReply(QString::fromLatin1(path), r);
        return apiUrl(QString::fromLatin1(path));
    };
    struct Case {
        const char* name;
        QString url;
        qint64 fileLength;
    };
    // Zero and negative lengths fail even with a whole, signed package behind the address. The
    // others miss the record's length in both directions: half the package, one byte more or less
    // than the record says, and a body that runs 1,048,576 bytes past it.
    const Case cases[] = {
        {"record length 0, body cut in half", chunked("/dl/half.deb", package.left(package.size() / 2)), 0},
        {"record length 0, whole package", packageUrl(), 0},
        {"record length negative", packageUrl(), -5},
        {"body cut in half without Content-Length", chunked("/dl/half2.deb", package.left(package.size() / 2)), package.size()},
        {"body longer than the record, without Content-Length", chunked("/dl/long.deb", package + QByteArray(1 << 20, 'z')), package.size()},
        {"record shorter than the package", packageUrl(), package.size() - 1},
        {"record longer than the package", packageUrl(), package.size() + 1},
    };
    for (const Case& c : cases) {
        rec = Recorder{};
        QDir(Platform::Paths::cacheDir()).removeRecursively();
        offer(QStringLiteral("2.10.0"), c.url, c.fileLength);
        SoftwareUpdateManager::shared().startUpdate(QString(), true);
        ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty() || rec.install; })) << c.name;
        EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")}) << c.name;
        EXPECT_FALSE(rec.install) << c.name;
        EXPECT_TRUE(cacheEntries().isEmpty()) << c.name << ": " << cacheEntries().join(u',').toStdString();
    }
}

// The download goes to its file as it arrives, on a worker thread: part of it is on disk while the
// rest is on its way (sent without a length), and the main thread writes none of it.
TEST_F(SoftwareUpdateManagerTest, TheDownloadIsWrittenToItsFileAsItArrives) {
    // Atomic, because the probe is called from the thread that writes the download while the test
    // reads the counts on the main thread.
    std::atomic<int> writes{0}, writesOnMain{0};
    TestAccess::firmwareGatherProbe() = [&](qint64) {
        ++writes;
        if (Platform::Dispatch::isMainThread()) ++writesOnMain;
    };
    // Six pieces 400 ms apart leave about two seconds between the first and the last, long enough
    // to catch the file while it is incomplete.
    FakeBackend::Reply slow;
    slow.body = debPackage();
    slow.contentType = "application/octet-stream";
    slow.chunkCount = 6;
    slow.chunkIntervalMs = 400;
    backend.setReply(QStringLiteral("/dl/slow.deb"), slow);
    offer(QStringLiteral("2.10.0"), apiUrl(QStringLiteral("/dl/slow.deb")), slow.body.size());
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    qint64 partial = 0;
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        for (const QFileInfo& info : QDir(Platform::Paths::cacheDir()).entryInfoList(QDir::Files | QDir::Hidden)) {
            // Both bounds are strict: an empty file shows that nothing was written yet, and a
            // full-sized one is no longer partial.
            if (info.size() > 0 && info.size() < slow.body.size()) partial = info.size();
        }
        // Also stops when the update completes. If nothing was seen on disk by then, the check
        // below fails with its message instead of a timeout.
        return partial > 0 || bool(rec.install);
    }));
    EXPECT_GT(partial, 0) << "nothing reached the disk before the whole package had arrived";
    EXPECT_FALSE(rec.install);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return bool(rec.install); }));
    EXPECT_EQ(cacheEntries(), QStringList{SoftwareUpdateManager::cacheFileName(apiUrl(QStringLiteral("/dl/slow.deb")))});
    // More than one write shows that the body was not collected first and stored in one go.
    EXPECT_GT(writes.load(), 1);
    EXPECT_EQ(writesOnMain.load(), 0) << "the main thread wrote the download";
}

// A download that keeps trickling in ends at a deadline that grows with the record's length: then
// "Update failed", the sheet closed and the partial file removed. Until then it goes on.
TEST_F(SoftwareUpdateManagerTest, ATricklingDownloadEndsAtADeadlineThatGrowsWithItsLength) {
    using namespace std::chrono_literals;
    const FakeBackend::Reply trickle = tricklingReply();
    backend.setReply(QStringLiteral("/dl/trickle.deb"), trickle);
    // True once some bytes are on disk, hidden files included, under whatever name the download
    // uses until it is finished.
    auto partialFile = [this] {
        for (const QFileInfo& info : QDir(Platform::Paths::cacheDir()).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (info.size() > 0) return true;
        }
        return false;
    };
    // The two lengths, 21,504 and 62,914,560 bytes, lie far apart, so a single fixed deadline
    // would hardly fit the limits checked for both.
    struct Case {
        const char* name;
        qint64 length;
    } cases[] = {{"21 KB", 21 * 1024}, {"60 MB", 60LL * 1024 * 1024}};
    for (const Case& c : cases) {
        rec = Recorder{};
        const std::chrono::milliseconds deadline = SoftwareUpdateManager::downloadDeadline(c.length);
        // Long enough for the package at the floor rate, and no longer than a few minutes beyond.
        EXPECT_GE(deadline, std::chrono::milliseconds(c.length * 1000 / SoftwareUpdateManager::kFloorBytesPerSecond)) << c.name;
        // Multiplying by 1000 before dividing gives the time in milliseconds and keeps the part of
        // a second that a whole-number division would drop.
        EXPECT_LE(deadline, std::chrono::milliseconds(c.length * 1000 / SoftwareUpdateManager::kFloorBytesPerSecond) + 5min) << c.name;
        // Created before the download starts, so that its deadline is set on this clock. Minutes
        // then pass by advancing it, without any real waiting.
        FakeScheduler clock;
        SoftwareUpdateManager::shared().downloadAndUpdate(apiUrl(QStringLiteral("/dl/trickle.deb")), false, c.length);
        // The bytes arrive in real time, so the partial file has to be there before the clock is
        // moved. Otherwise its removal at the deadline would prove nothing.
        ASSERT_TRUE(TestUtil::waitUntil(partialFile)) << c.name;
        // One second short of the deadline the update must still be running; the second added
        // below reaches it exactly.
        clock.advance(deadline - 1s);
        TestUtil::processEvents();
        EXPECT_TRUE(rec.alerts.isEmpty()) << c.name;
        EXPECT_TRUE(SoftwareUpdateManager::shared().isUpdating()) << c.name;
        EXPECT_TRUE(partialFile()) << c.name;
        clock.advance(1s);
        TestUtil::processEvents();
        EXPECT_EQ(rec.alerts, QStringList{QStringLiteral("Update failed")}) << c.name;
        EXPECT_EQ(rec.dismissed, 1) << c.name;
        EXPECT_FALSE(SoftwareUpdateManager::shared().isUpdating()) << c.name;
        EXPECT_TRUE(cacheEntries().isEmpty()) << c.name << ": " << cacheEntries().join(u',').toStdString();
    }
}

// An oversized version text and an address with user-info and query reach the log only as
// bounded excerpts, without the user-info and the query.
// A refused version check logs the refusal's code and the length of the server's message: never its
// words, so neither the access token it echoes nor an address in it.
TEST_F(SoftwareUpdateManagerTest, ARefusedVersionCheckLogsTheMessageWithoutTheRequestsSecrets) {
    // The token has to be stored before the check is made, so that there is one for the refusal to
    // echo.
    ASSERT_TRUE(UserStore::saveToken(FakeBackend::defaultToken()));
    backend.scriptSecrets();
    LoggedLines lines;
    // Clears the stored user data even when an ASSERT leaves the test early, so later tests do not
    // run with this token.
    struct Restore {
        ~Restore() { UserStore::clearUserDataForLogout(); }
    } restore;
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    // Flushed before the lines are read, so that nothing still waiting to be logged escapes the
    // checks.
    TestUtil::flushRunLog();
    const QString all = lines.joined();
    // The pattern leaves the code and the length open, but wants a placeholder where the server's
    // message would have been.
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("self-update: version request failed: code \\d+: <text, \\d+ characters>"))))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Version check refused"))) << all.toStdString();
    for (const QString& secret : FakeBackend::secretsHandedOut() + QStringList{FakeBackend::defaultToken()})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString() << "\n" << all.toStdString();
}

// A refusal whose "result" is no release record is still the backend's refusal: the log names its
// code, not "other error".
TEST_F(SoftwareUpdateManagerTest, ARefusalWithAnUnreadableResultLogsItsCode) {
    FakeBackend::Reply refusal;
    // The result is an empty string where a record is expected. Reading it as one fails, but the
    // non-zero code has to be reported ahead of that.
    refusal.body = R"({"code":40401,"message":"No release for Ann","result":""})";
    backend.setReply(QStringLiteral("/app/homePage/pcVersion"), refusal);
    LoggedLines lines;
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    TestUtil::flushRunLog();
    const QString all = lines.joined();
    // The message is exactly 18 characters long, so the log keeps its length without its words.
    EXPECT_TRUE(all.contains(QStringLiteral("self-update: version request failed: code 40401: <text, 18 characters>"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("other error"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Ann"))) << all.toStdString();
}

TEST_F(SoftwareUpdateManagerTest, TheLogShowsBoundedExcerptsAndAddressesWithoutSecrets) {
    auto lines = std::make_shared<QStringList>();
    Logger::share().setStoreClosure([lines](const LogEntity& e) { lines->append(e.content); });
    struct Restore {
        ~Restore() { Logger::share().setStoreClosure({}); }
    } restore;
    // No such file is served, so the update goes as far as logging the address and then fails with
    // an alert, which ends the wait.
    QUrl url = backend.fileUrl(QStringLiteral("missing.deb"));
    url.setUserInfo(QStringLiteral("dl-user:dl-Pass77"));
    url.setQuery(QStringLiteral("sig=QuerySecret99"));
    // The version text is "9." followed by 3,993,600 nines. Its first field is above the running
    // 2, so it counts as newer and the update goes on to the download.
    offer(QStringLiteral("9.") + QString(3900 * 1024, QLatin1Char('9')), url.toString(), 4800);
    SoftwareUpdateManager::shared().startUpdate(QString(), true);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !rec.alerts.isEmpty(); }));
    TestUtil::flushRunLog();
    qsizetype longest = 0;
    for (const QString& line : *lines) longest = std::max(longest, line.size());
    // The version text alone has nearly four million characters, so a line that held it whole
    // would be far over this limit.
    EXPECT_LT(longest, 4000) << "a value was logged whole";
    const QString all = lines->join(QLatin1Char('\n'));
    // The address by its shape: host, port, how many segments, the package's extension.
    EXPECT_TRUE(all.contains(QStringLiteral("self-update: downloading http://127.0.0.1:%1/<2 segments>.deb").arg(backend.port()))) << all.toStdString();
    // Not even the file name is logged: its path appears only as a count of segments and the
    // extension.
    EXPECT_FALSE(all.contains(QStringLiteral("missing"))) << all.toStdString();
    for (const char* secret : {"dl-user", "dl-Pass77", "QuerySecret99"}) {
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret;
    }
}

} // namespace

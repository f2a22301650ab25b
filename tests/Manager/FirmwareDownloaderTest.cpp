/*
 * Runs the firmware downloader against a fake HTTP backend and checks when a package is accepted,
 * refused, stopped or dropped. A download reports through callbacks after its start call has
 * returned, and ends in a result or, once cancelled, in silence. In memory, a body may be longer
 * than the record says but not shorter, and has an upper bound; in a file it must match exactly,
 * or nothing is left behind. Replies are set on the backend before the request that uses them.
 */
#include "Manager/FirmwareDownloader.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Dispatch.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class FirmwareDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override { backend.install(); }
    void TearDown() override {
        // The probe can hold references to locals of a test body that has already returned, so it
        // must not stay set for the next test.
        TestAccess::firmwareGatherProbe() = nullptr;
        // The configuration is shared by the whole process; one test shortens a time limit that
        // would otherwise carry over into later tests.
        BackendConfiguration::resetToDefaults();
    }
    // Adds to the path of the base URL instead of replacing it, so path has to begin with a slash.
    QUrl apiUrl(const char* path) const {
        QUrl url = backend.baseUrl();
        url.setPath(url.path() + QString::fromLatin1(path));
        return url;
    }

    // Starts a download and waits for its result, so a test can use it like a plain call.
    // Percentages are added to progress, which is not cleared here: a test that fetches repeatedly
    // clears it before looking at the last value. expectedLength is the length from the record;
    // timeoutMs limits the wait of the test, not the download.
    FirmwareDownloader::Result fetch(const QUrl& url, std::optional<qint64> expectedLength = std::nullopt, int timeoutMs = 5000) {
        bool done = false;
        FirmwareDownloader::Result result;
        downloader.start(
            url,
            [this](float percent) {
                // Dividing by a total of zero would give infinity or NaN, which this check reports
                // by its own name ahead of the range checks.
                EXPECT_TRUE(std::isfinite(percent));
                EXPECT_GE(percent, 0.0f);
                EXPECT_LE(percent, 100.0f);
                progress.push_back(percent);
            },
            [&](const FirmwareDownloader::Result& r) {
                done = true;
                result = r;
            },
            expectedLength);
        // Completion has to come after start has returned, so a caller can finish its own setup
        // first. Refused URLs are held to this as well.
        EXPECT_FALSE(done) << "never completes inside start()";
        EXPECT_TRUE(TestUtil::waitUntil([&] { return done; }, timeoutMs));
        return result;
    }

    // Members are destroyed in reverse order, so the downloader goes before the backend it talks
    // to.
    FakeBackend backend;
    FirmwareDownloader downloader;
    std::vector<float> progress;
};

TEST_F(FirmwareDownloaderTest, PublishedLengthGivesProgressToOneHundred) {
    const QByteArray image(200 * 1024, '\x5A');
    backend.addFile(QStringLiteral("fw.bin"), image, true);
    const auto r = fetch(backend.fileUrl(QStringLiteral("fw.bin")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.data, image);
    ASSERT_FALSE(progress.empty());
    // Compared exactly: the last report has to be 100 itself, not a value that rounding left just
    // below.
    EXPECT_EQ(progress.back(), 100.0f);
}

TEST_F(FirmwareDownloaderTest, UnknownLengthNeverDividesByZero) {
    // The false withholds the Content-Length, and fetch gets no record length either, so the
    // downloader has no total to divide by.
    backend.addFile(QStringLiteral("nolen.bin"), QByteArray(4096, '\x01'), false);
    const auto r = fetch(backend.fileUrl(QStringLiteral("nolen.bin")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.data.size(), 4096);
    // Any percentage given stays within 0 to 100 (checked as it arrives).
}

TEST_F(FirmwareDownloaderTest, RecordLengthDecidesWhetherThePackageIsComplete) {
    const QByteArray image(8192, '\x33');
    backend.addFile(QStringLiteral("nolen.bin"), image, false);
    backend.addFile(QStringLiteral("len.bin"), image, true);
    backend.addFile(QStringLiteral("empty.bin"), QByteArray(), false);
    FakeBackend::Reply cut;   // chunked, closed after what it sent
    cut.body = image.left(5000);
    cut.contentType = "application/octet-stream";
    cut.chunkCount = 5;
    cut.chunkIntervalMs = 10;
    backend.setReply(QStringLiteral("/cut.bin"), cut);
    QUrl cutUrl = backend.baseUrl();
    cutUrl.setPath(cutUrl.path() + QStringLiteral("/cut.bin"));
    // The rows follow one rule: the body must not be empty and must not be shorter than the
    // record. With 8192 bytes, a record of 8193 fails by a single byte while 8000 and 4096 pass. A
    // record of 0 does not make an empty package valid.
    struct Case {
        const char* name;
        QUrl url;
        std::optional<qint64> expected;
        bool ok;
    } cases[] = {
        {"no length, record agrees", backend.fileUrl(QStringLiteral("nolen.bin")), 8192, true},
        {"no length, record longer", backend.fileUrl(QStringLiteral("nolen.bin")), 9000, false},
        // The record's unit is not stated: a package longer than its number is kept.
        {"no length, record shorter", backend.fileUrl(QStringLiteral("nolen.bin")), 4096, true},
        {"published length, record shorter", backend.fileUrl(QStringLiteral("len.bin")), 8000, true},
        {"published length, record longer", backend.fileUrl(QStringLiteral("len.bin")), 8193, false},
        {"chunked reply cut short", cutUrl, 8192, false},
        {"empty package", backend.fileUrl(QStringLiteral("empty.bin")), 0, false},
        {"record without a length", backend.fileUrl(QStringLiteral("nolen.bin")), std::nullopt, true},
    };
    for (const auto& c : cases) {
        progress.clear();
        const auto r = fetch(c.url, c.expected);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error.toStdString();
        if (!c.ok) {
            // A failure hands over no partial data: the 5000 bytes of the cut reply are dropped.
            EXPECT_TRUE(r.data.isEmpty()) << c.name;
        }
    }
    // Without a published length, the record's length gives the percentage.
    progress.clear();
    // 8192 of 8192 bytes make 100, although the server gave no total.
    ASSERT_TRUE(fetch(backend.fileUrl(QStringLiteral("nolen.bin")), 8192).ok);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100.0f);
}

// A body that never ends is gathered on the worker thread and stopped once it is far past any
// device image: the download fails saying so, and what was held never passed the bound, however
// long the server would have gone on. A body longer than its record is still taken up to there.
TEST_F(FirmwareDownloaderTest, AnEndlessBodyIsStoppedAtItsBound) {
    // The probe is expected to run on a worker thread while the main thread waits and later reads
    // the numbers, hence the atomics.
    std::atomic<qint64> mostStored{0};
    std::atomic<int> pieces{0}, piecesOnMain{0};
    // Gets the number of bytes held so far. It keeps the peak and counts the calls made on the
    // main thread, where gathering a large body would hold up the event loop.
    TestAccess::firmwareGatherProbe() = [&](qint64 stored) {
        ++pieces;
        if (Platform::Dispatch::isMainThread()) ++piecesOnMain;
        if (stored > mostStored) mostStored = stored;
    };
    FakeBackend::Reply endless;
    endless.endless = true;
    endless.body = QByteArray(64 * 1024, '\x5A');
    endless.contentType = "application/octet-stream";
    backend.setReply(QStringLiteral("/endless.bin"), endless);
    // A copy in which only the header differs, so a different outcome can only come from the
    // announced length.
    FakeBackend::Reply announced = endless;   // says 255 MB up front
    announced.headers = {{"Content-Length", QByteArray::number(255LL * 1024 * 1024)}};
    backend.setReply(QStringLiteral("/announced.bin"), announced);

    constexpr qint64 kMiB = 1024 * 1024;
    // The limits fit a floor of 32 MiB and four times the record above it: four times 110,592 is
    // 442,368, well under the floor, while four times 10 MiB is 40 MiB. The announced 255 MiB
    // already exceeds the limit of its row, so nothing need be gathered there.
    struct Case {
        const char* name;
        const char* path;
        std::optional<qint64> record;
        qint64 limit;
        bool gathers;   // the bound is found by gathering, not from the announced length
    } cases[] = {
        {"a device image's record", "/endless.bin", 110'592, 32 * kMiB, true},
        {"a large record", "/endless.bin", 10 * kMiB, 40 * kMiB, true},
        {"255 MB announced", "/announced.bin", 110'592, 32 * kMiB, false},
    };
    EXPECT_EQ(FirmwareDownloader::inMemoryLimit(std::nullopt), 32 * kMiB);
    for (const Case& c : cases) {
        // Reset for each row: the peak of the 40 MiB row would otherwise fail the 32 MiB check
        // that follows it.
        mostStored = 0;
        pieces = 0;
        piecesOnMain = 0;
        EXPECT_EQ(FirmwareDownloader::inMemoryLimit(c.record), c.limit) << c.name;
        const auto r = fetch(apiUrl(c.path), c.record, 60'000);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.data.isEmpty()) << c.name;
        // The message names the limit in bytes, 33554432 for 32 MiB, which tells this failure from
        // a time-out or a lost connection.
        EXPECT_TRUE(r.error.contains(QStringLiteral("larger than %1 bytes").arg(c.limit))) << c.name << ": " << r.error.toStdString();
        EXPECT_LE(mostStored.load(), c.limit) << c.name;
        EXPECT_EQ(piecesOnMain.load(), 0) << c.name << ": the main thread gathered the body";
        if (c.gathers) {
            // The peak has to come within 1 MiB of the limit, otherwise the download was stopped
            // too early. More than one piece shows that the body was not taken in a single block.
            EXPECT_GT(mostStored.load(), c.limit - kMiB) << c.name;
            EXPECT_GT(pieces.load(), 1) << c.name;
        }
    }
    EXPECT_FALSE(downloader.isRunning());
}

// A package whose server goes quiet fails once no byte has come for the no-progress limit; one that
// keeps moving, however slowly, is not cut, even when it takes longer than the limit in all.
TEST_F(FirmwareDownloaderTest, AServerGoneQuietFailsOneThatKeepsMovingDoesNot) {
    // The default is checked first, because the rest of the test works with a limit of one second.
    EXPECT_EQ(BackendConfiguration::defaults().packageTransferTimeout, std::chrono::seconds(30));
    // Begins with a copy of the current settings, so only the time limit changes and the others
    // stay in force.
    BackendConfiguration configuration = BackendConfiguration::current();
    configuration.packageTransferTimeout = std::chrono::milliseconds(1000);
    BackendConfiguration::setCurrent(configuration);
    FakeBackend::Reply quiet;
    quiet.hold = true;
    backend.setReply(QStringLiteral("/quiet.bin"), quiet);
    FakeBackend::Reply slow;
    // 15 chunks at 100 ms take about 1.5 seconds, longer than the limit of 1 second, but each
    // pause is only a tenth of it. A limit on the total time would fail this download.
    slow.body = QByteArray(15 * 256, '\x5A');
    slow.chunkCount = 15;
    slow.chunkIntervalMs = 100;
    slow.contentType = "application/octet-stream";
    backend.setReply(QStringLiteral("/slow.bin"), slow);

    const auto quietResult = fetch(apiUrl("/quiet.bin"), std::nullopt, 30'000);
    EXPECT_FALSE(quietResult.ok);
    EXPECT_TRUE(quietResult.data.isEmpty());
    EXPECT_FALSE(quietResult.error.isEmpty());
    EXPECT_FALSE(downloader.isRunning());

    const auto slowResult = fetch(apiUrl("/slow.bin"), std::nullopt, 30'000);
    ASSERT_TRUE(slowResult.ok) << slowResult.error.toStdString();
    EXPECT_EQ(slowResult.data, slow.body);
}

TEST_F(FirmwareDownloaderTest, NonSuccessStatusesAreFailures) {
    EXPECT_FALSE(fetch(backend.fileUrl(QStringLiteral("missing.bin"))).ok);

    FakeBackend::Reply errorPage;
    errorPage.status = 500;
    // The body is not empty, so it is the status that has to cause the failure. Otherwise an error
    // page would be handed on as firmware.
    errorPage.body = "<html>firmware-looking body</html>";
    errorPage.contentType = "text/html";
    backend.setReply(QStringLiteral("/broken.bin"), errorPage);
    QUrl url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/broken.bin"));
    const auto r = fetch(url);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.data.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("500"))) << r.error.toStdString();

    FakeBackend::Reply empty;
    // No error status is set on this reply; the missing body alone has to make it fail.
    empty.body = QByteArray();
    backend.setReply(QStringLiteral("/empty.bin"), empty);
    url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/empty.bin"));
    EXPECT_FALSE(fetch(url).ok);
}

TEST_F(FirmwareDownloaderTest, OnlyHttpsOrTheDevelopmentServer) {
    struct Row {
        const char* url;
        bool allowed;
    };
    // Among these rows plain http passes only for the loopback host. The same scheme with another
    // host is refused, and so are local files, ftp and text that is no URL.
    const Row rows[] = {{"https://cdn.example.com/fw.bin", true},  {"http://cdn.example.com/fw.bin", false},
                        {"ftp://cdn.example.com/fw.bin", false},   {"file:///etc/passwd", false},
                        {"not a url", false},                      {"", false},
                        {"http://127.0.0.1:29002/files/fw.bin", true}};
    for (const Row& r : rows) EXPECT_EQ(FirmwareDownloader::isAllowedUrl(QUrl(QString::fromUtf8(r.url))), r.allowed) << r.url;

    // A refused URL is answered through the callback too, with an error text, so a caller needs no
    // separate path for it.
    const auto refused = fetch(QUrl(QStringLiteral("http://cdn.example.com/fw.bin")));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
}

TEST_F(FirmwareDownloaderTest, CancelledDownloadNeverCompletes) {
    backend.addFile(QStringLiteral("fw.bin"), QByteArray(1024, '\x02'), true);
    bool done = false;
    downloader.start(backend.fileUrl(QStringLiteral("fw.bin")), {}, [&](const FirmwareDownloader::Result&) { done = true; });
    // Comes right after start, before the test has waited for anything, so the download is dropped
    // at its earliest point.
    downloader.cancel();
    // The condition is never true, so this waits the full 300 ms and gives a stray callback time
    // to arrive. The return value carries no information.
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(done);
    EXPECT_FALSE(downloader.isRunning());
}

// Downloads into a file: exactly the announced length, or the file is gone.
TEST_F(FirmwareDownloaderTest, FileDownloadsKeepOnlyAPackageOfTheExactLength) {
    const QByteArray image(8192, '\x44');
    backend.addFile(QStringLiteral("nolen.bin"), image, false);
    backend.addFile(QStringLiteral("len.bin"), image, true);
    FakeBackend::Reply cut;
    cut.body = image.left(5000);
    cut.contentType = "application/octet-stream";
    cut.chunkCount = 5;
    backend.setReply(QStringLiteral("/cut.bin"), cut);
    FakeBackend::Reply endless;   // far more than announced, without a Content-Length
    endless.body = QByteArray(4 * 1024 * 1024, '\x01');
    endless.contentType = "application/octet-stream";
    endless.chunkCount = 64;
    backend.setReply(QStringLiteral("/endless.bin"), endless);
    auto api = [this](const char* path) {
        QUrl url = backend.baseUrl();
        url.setPath(url.path() + QString::fromLatin1(path));
        return url;
    };
    // A given length must match exactly: 8000 fails for a body of 8192 bytes, though the in-memory
    // download accepts that. An announced 0 counts as a length and fails, while nullopt means that
    // none was given and passes.
    struct Case {
        const char* name;
        QUrl url;
        std::optional<qint64> length;
        bool ok;
    } cases[] = {
        {"no Content-Length, exact", backend.fileUrl(QStringLiteral("nolen.bin")), 8192, true},
        {"Content-Length, exact", backend.fileUrl(QStringLiteral("len.bin")), 8192, true},
        {"no Content-Length, longer than announced", backend.fileUrl(QStringLiteral("nolen.bin")), 8000, false},
        {"Content-Length, longer than announced", backend.fileUrl(QStringLiteral("len.bin")), 8000, false},
        {"shorter than announced", backend.fileUrl(QStringLiteral("len.bin")), 9000, false},
        {"cut short", api("/cut.bin"), 8192, false},
        {"never stops", api("/endless.bin"), 4800, false},
        {"announced length 0", backend.fileUrl(QStringLiteral("len.bin")), 0, false},
        {"no length announced", backend.fileUrl(QStringLiteral("len.bin")), std::nullopt, true},
        {"missing", backend.fileUrl(QStringLiteral("missing.bin")), 8192, false},
    };
    // One folder serves all rows, so each has to leave it empty or the file count of the next
    // would be off.
    QTemporaryDir folder;
    for (const auto& c : cases) {
        bool done = false;
        FirmwareDownloader::FileResult result;
        downloader.startToFile(c.url, folder.path(), c.length, {}, [&](const FirmwareDownloader::FileResult& r) {
            done = true;
            result = r;
        });
        EXPECT_FALSE(done) << "never completes inside startToFile()";
        ASSERT_TRUE(TestUtil::waitUntil([&] { return done; })) << c.name;
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error.toStdString();
        // Hidden is needed because names that begin with a dot, as those of unfinished downloads
        // do, are not listed without it.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        if (c.ok) {
            QFile file(result.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(file.readAll(), image) << c.name;
            // Exactly one file: the result, with no working file beside it.
            EXPECT_EQ(left.size(), 1) << c.name;
            // A finished package stays where it is until the caller removes it, which here is the
            // test.
            QFile::remove(result.path);
        } else {
            EXPECT_TRUE(left.isEmpty()) << c.name << ": " << left.join(u',').toStdString();
        }
    }
}

TEST_F(FirmwareDownloaderTest, CancelledFileDownloadNeverCompletesAndLeavesNoFile) {
    FakeBackend::Reply held;
    held.hold = true;
    held.body = QByteArray(1024, '\x02');
    backend.setReply(QStringLiteral("/held.bin"), held);
    QUrl url = backend.baseUrl();
    url.setPath(url.path() + QStringLiteral("/held.bin"));
    QTemporaryDir folder;
    bool done = false;
    downloader.startToFile(url, folder.path(), 1024, {}, [&](const FirmwareDownloader::FileResult&) { done = true; });
    // Waiting for the request makes sure that the cancel meets a transfer under way, unlike the
    // in-memory test, which cancels at once.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return backend.lastRequest(QStringLiteral("/held.bin")).has_value(); }));
    downloader.cancel();
    // Let go only after the cancel: the 1024 bytes match the announced length, so they would
    // complete the download if it were still listening.
    backend.releaseHeld();
    // The file may disappear a little after cancel has returned, so the folder is watched until it
    // is empty instead of being checked once.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(); }));
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(done);
    EXPECT_FALSE(downloader.isRunning());
}

// A download an end cut short (a quit, a crash, a kill) leaves its file: the next start removes
// such files, and nothing else in the folder.
TEST(FirmwareDownloaderLeftovers, AStartRemovesTheFilesOfDownloadsAnEarlierRunLeft) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A leftover is named with a dot, download- and six more characters. The first two names fit.
    // The third has seven characters after the dash and the last lacks the dot, so both stay, as
    // does the package.
    const QStringList names{QStringLiteral(".download-a1B2c3"), QStringLiteral(".download-Zz9x8Y"), QStringLiteral(".download-longer7"),
                            QStringLiteral("0a1b_Tarvo Studio.deb"), QStringLiteral("download-a1B2c3")};
    for (const QString& name : names) {
        // Opening for writing creates an empty file, and the QFile closes it at the end of each
        // pass.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FirmwareDownloader::removeLeftovers(folder.path()), 2);
    // Sorted by name, because the comparison of the two lists depends on their order.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral(".download-longer7"), QStringLiteral("0a1b_Tarvo Studio.deb"), QStringLiteral("download-a1B2c3")}));
}

// A package on its way over the real socket takes no time on the fake clock: a time-out there
// comes after it, however slowly the machine moves it; one the backend holds back lets time pass.
TEST_F(FirmwareDownloaderTest, TheFakeClockWaitsForAPackageUnderWayButNotForOneHeldBack) {
    FakeScheduler clock;
    backend.addFile(QStringLiteral("fw.bin"), QByteArray(64 * 1024, '\x5A'), true);
    bool done = false;
    downloader.start(backend.fileUrl(QStringLiteral("fw.bin")), nullptr, [&](const FirmwareDownloader::Result& r) { done = r.ok; });
    EXPECT_TRUE(TestUtil::realWorkPending());
    bool doneFirst = false;
    // Notes whether the download had finished at the moment this fires, 20 ms into fake time;
    // checking done after the advance would not show which came first.
    Platform::Dispatch::main().after(std::chrono::milliseconds(20), [&] { doneFirst = done; });
    // A clock that ignored the transfer would reach the 20 ms at once and leave doneFirst false.
    // It has to let the package arrive before it moves on.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(doneFirst) << "a time-out on the clock came before the package under way";
    EXPECT_TRUE(FirmwareDownloader::transfersUnderWay().isEmpty());

    FakeBackend::Reply held;
    held.hold = true;
    backend.setReply(QStringLiteral("/held.bin"), held);
    downloader.start(apiUrl("/held.bin"), nullptr, [](const FirmwareDownloader::Result&) {});
    // The request must have reached the backend before the clock is advanced, since only then is
    // the reply being held back.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return backend.requestsTo(QStringLiteral("/held.bin")).size() == 1; }));
    bool passed = false;
    Platform::Dispatch::main().after(std::chrono::milliseconds(20), [&] { passed = true; });
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(passed);
    // Held is not finished: the transfer is still listed although it no longer stops the clock.
    EXPECT_EQ(FirmwareDownloader::transfersUnderWay().size(), 1);
    downloader.cancel();
    // The list may empty only some time after cancel, so this waits for it, which also keeps the
    // transfer from lasting into the next test.
    EXPECT_TRUE(TestUtil::waitUntil([] { return FirmwareDownloader::transfersUnderWay().isEmpty(); }));
}

} // namespace

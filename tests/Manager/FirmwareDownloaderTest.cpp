#include "Manager/FirmwareDownloader.h"
#include "Network/BackendConfiguration.h"
#include "support/FakeBackend.h"
#include "support/TestUtil.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class FirmwareDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override { backend.install(); }
    void TearDown() override { BackendConfiguration::resetToDefaults(); }

    FirmwareDownloader::Result fetch(const QUrl& url, std::optional<qint64> expectedLength = std::nullopt) {
        bool done = false;
        FirmwareDownloader::Result result;
        downloader.start(
            url,
            [this](float percent) {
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
        EXPECT_FALSE(done) << "never completes inside start()";
        EXPECT_TRUE(TestUtil::waitUntil([&] { return done; }));
        return result;
    }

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
    EXPECT_EQ(progress.back(), 100.0f);
}

TEST_F(FirmwareDownloaderTest, UnknownLengthNeverDividesByZero) {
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
    struct Case {
        const char* name;
        QUrl url;
        std::optional<qint64> expected;
        bool ok;
    } cases[] = {
        {"no length, record agrees", backend.fileUrl(QStringLiteral("nolen.bin")), 8192, true},
        {"no length, record longer", backend.fileUrl(QStringLiteral("nolen.bin")), 9000, false},
        {"no length, record shorter", backend.fileUrl(QStringLiteral("nolen.bin")), 4096, false},
        {"published length, record differs", backend.fileUrl(QStringLiteral("len.bin")), 8000, false},
        {"chunked reply cut short", cutUrl, 8192, false},
        {"empty package", backend.fileUrl(QStringLiteral("empty.bin")), 0, false},
        {"record without a length", backend.fileUrl(QStringLiteral("nolen.bin")), std::nullopt, true},
    };
    for (const auto& c : cases) {
        progress.clear();
        const auto r = fetch(c.url, c.expected);
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(r.data.isEmpty()) << c.name;
        }
    }
    // Without a published length, the record's length gives the percentage.
    progress.clear();
    ASSERT_TRUE(fetch(backend.fileUrl(QStringLiteral("nolen.bin")), 8192).ok);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100.0f);
}

TEST_F(FirmwareDownloaderTest, NonSuccessStatusesAreFailures) {
    EXPECT_FALSE(fetch(backend.fileUrl(QStringLiteral("missing.bin"))).ok);

    FakeBackend::Reply errorPage;
    errorPage.status = 500;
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
    const Row rows[] = {{"https://cdn.example.com/fw.bin", true},  {"http://cdn.example.com/fw.bin", false},
                        {"ftp://cdn.example.com/fw.bin", false},   {"file:///etc/passwd", false},
                        {"not a url", false},                      {"", false},
                        {"http://127.0.0.1:29002/files/fw.bin", true}};
    for (const Row& r : rows) EXPECT_EQ(FirmwareDownloader::isAllowedUrl(QUrl(QString::fromUtf8(r.url))), r.allowed) << r.url;

    const auto refused = fetch(QUrl(QStringLiteral("http://cdn.example.com/fw.bin")));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
}

TEST_F(FirmwareDownloaderTest, CancelledDownloadNeverCompletes) {
    backend.addFile(QStringLiteral("fw.bin"), QByteArray(1024, '\x02'), true);
    bool done = false;
    downloader.start(backend.fileUrl(QStringLiteral("fw.bin")), {}, [&](const FirmwareDownloader::Result&) { done = true; });
    downloader.cancel();
    TestUtil::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(done);
    EXPECT_FALSE(downloader.isRunning());
}

} // namespace

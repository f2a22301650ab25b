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

    FirmwareDownloader::Result fetch(const QUrl& url) {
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
            });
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

// The fake backend's own contract, which later tests rely on: static files and scripted replies.
#include "Platform/Dispatch.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

namespace {
struct Fetched {
    int status = 0;
    QByteArray body;
    QVariant length;
};

Fetched get(QNetworkAccessManager& nam, const QUrl& url) {
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    EXPECT_TRUE(TestUtil::waitUntil([reply] { return reply->isFinished(); }));
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
              reply->header(QNetworkRequest::ContentLengthHeader)};
    reply->deleteLater();
    return f;
}
} // namespace

TEST(FakeBackend, ServesFilesWithAndWithoutLengthAnd404) {
    FakeBackend backend;
    QByteArray firmware(70000, '\0');
    for (int i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 7);
    backend.addFile(QStringLiteral("fw.bin"), firmware, true);
    backend.addFile(QStringLiteral("installer.deb"), "installer bytes", false);
    QNetworkAccessManager nam;
    const Fetched a = get(nam, backend.fileUrl(QStringLiteral("fw.bin")));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, firmware);
    EXPECT_EQ(a.length.toLongLong(), firmware.size());
    const Fetched b = get(nam, backend.fileUrl(QStringLiteral("installer.deb")));
    EXPECT_EQ(b.status, 200);
    EXPECT_EQ(b.body, QByteArray("installer bytes"));
    EXPECT_FALSE(b.length.isValid());
    EXPECT_EQ(get(nam, backend.fileUrl(QStringLiteral("missing.bin"))).status, 404);
}

TEST(FakeBackend, DefaultEnvelopesAndOneShotReplies) {
    FakeBackend backend;
    QNetworkAccessManager nam;
    const QUrl url(backend.baseUrl().toString() + QStringLiteral("/app/user/logout"));
    EXPECT_EQ(get(nam, url).body, FakeBackend::defaultEnvelope(QStringLiteral("/app/user/logout")));
    FakeBackend::Reply once;
    once.once = true;
    once.status = 503;
    once.body = "busy";
    backend.setReply(QStringLiteral("/app/user/logout"), once);
    EXPECT_EQ(get(nam, url).status, 503);
    EXPECT_EQ(get(nam, url).status, 200);
    EXPECT_EQ(get(nam, QUrl(backend.baseUrl().toString() + QStringLiteral("/no/such/route"))).status, 404);
    ASSERT_EQ(backend.requests().size(), 4);
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("/app/user/logout"));
    EXPECT_EQ(backend.requests()[0].method, QByteArray("GET"));
}

TEST(FakeBackend, AResponderAnswersByWhatWasAskedAndOtherwiseLeavesTheRouteItsReplies) {
    FakeBackend backend;
    QNetworkAccessManager nam;
    const QString path = QStringLiteral("/app/firmware/latest");
    backend.setEnvelope(path, 0, QStringLiteral("scripted"));
    backend.setResponder(path, [](const FakeBackend::RecordedRequest& request) -> std::optional<FakeBackend::Reply> {
        if (request.parameter(QStringLiteral("productType")) != QLatin1String("8")) return std::nullopt;
        return FakeBackend::envelope(0, QStringLiteral("computed for ") + request.parameter(QStringLiteral("versionName")));
    });
    const QString base = backend.baseUrl().toString() + path;
    EXPECT_TRUE(get(nam, QUrl(base + QStringLiteral("?productType=8&versionName=1.0.0"))).body.contains("computed for 1.0.0"));
    EXPECT_TRUE(get(nam, QUrl(base + QStringLiteral("?productType=5&versionName=1.0.0"))).body.contains("scripted"));
    backend.clearReplies();
    EXPECT_EQ(get(nam, QUrl(base + QStringLiteral("?productType=8"))).body, FakeBackend::defaultEnvelope(path));
}

// The fake clock waits for an answer on its way over the real socket before it moves, so a time-out
// on the clock never overtakes it; an answer the backend keeps back because the test asked for it
// (held, delayed, streamed) holds nothing up, and a released one is waited for again.
TEST(FakeBackend, TheFakeClockWaitsForAnswersUnderWayButNotForThoseKeptBack) {
    FakeScheduler clock;
    FakeBackend backend;
    FakeBackend::Reply held;
    held.hold = true;
    backend.setReply(QStringLiteral("/held"), held);
    FakeBackend::Reply slow;
    slow.delayMs = 60000;
    backend.setReply(QStringLiteral("/slow"), slow);
    // The application's network access lives under the application object.
    auto* nam = new QNetworkAccessManager(QCoreApplication::instance());
    const auto request = [&](const QString& path) {
        return nam->get(QNetworkRequest(QUrl(backend.baseUrl().toString() + path)));
    };
    QNetworkReply* heldReply = request(QStringLiteral("/held"));
    QNetworkReply* slowReply = request(QStringLiteral("/slow"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return backend.requests().size() == 2; }));
    EXPECT_FALSE(TestUtil::realWorkPending());
    bool timedOut = false;
    Platform::Dispatch::main().after(std::chrono::milliseconds(100), [&] { timedOut = true; });
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(timedOut) << "the clock waited for answers kept back on purpose";
    EXPECT_FALSE(heldReply->isFinished());
    EXPECT_FALSE(slowReply->isFinished());

    QNetworkReply* plain = request(QStringLiteral("/app/user/logout"));
    EXPECT_TRUE(TestUtil::realWorkPending());
    bool answeredFirst = false;
    Platform::Dispatch::main().after(std::chrono::milliseconds(20), [&] { answeredFirst = plain->isFinished(); });
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(answeredFirst) << "a time-out on the clock came before an answer under way";

    backend.releaseHeld();
    EXPECT_TRUE(TestUtil::realWorkPending());
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(heldReply->isFinished());
    EXPECT_EQ(heldReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    slowReply->abort();
    delete nam;
}

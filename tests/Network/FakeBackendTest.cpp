// The fake backend's own contract, which later tests rely on: static files and scripted replies.
#include "Platform/Dispatch.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/LogMarkers.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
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

// Marker mode: a reply carries the markers in its message, keys and addresses while the codes and
// the package address the application fetches still serve; every written form of a marker is found
// again, and an ordinary log line is not taken for one.
TEST(FakeBackend, MarkerModeHandsOutMarkersThatAreFoundInEveryForm) {
    const LogMarkers markers(LogMarkers::testSeed());
    FakeBackend backend;
    backend.markEverything(markers, {QStringLiteral("/app/homePage/pcVersion")});
    backend.addFile(QStringLiteral("fw.bin"), "firmware bytes");
    backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("versionName"), QStringLiteral("2.0.1")},
                                    {QStringLiteral("url"), backend.fileUrl(QStringLiteral("fw.bin")).toString()}});
    QNetworkAccessManager nam;
    const Fetched offer = get(nam, QUrl(backend.baseUrl().toString() + QStringLiteral("/app/firmware/latest")));
    const QJsonObject envelope = QJsonDocument::fromJson(offer.body).object();
    EXPECT_EQ(envelope.value(QStringLiteral("code")).toInt(), 0);
    EXPECT_FALSE(markers.leaks(envelope.value(QStringLiteral("message")).toString()).isEmpty());
    const QJsonObject result = envelope.value(QStringLiteral("result")).toObject();
    EXPECT_TRUE(result.contains(markers.longNumber())) << offer.body.toStdString();
    EXPECT_TRUE(result.value(QStringLiteral("versionName")).toString().startsWith(QLatin1String("2.0.1+")));
    const QUrl package(result.value(QStringLiteral("url")).toString());
    EXPECT_TRUE(package.toString().contains(markers.pathSegment())) << package.toString().toStdString();
    EXPECT_EQ(get(nam, package).body, QByteArray("firmware bytes"));
    // Refused once, then answered; an unknown route's error page shows markers too.
    const QUrl version(backend.baseUrl().toString() + QStringLiteral("/app/homePage/pcVersion"));
    EXPECT_NE(QJsonDocument::fromJson(get(nam, version).body).object().value(QStringLiteral("code")).toInt(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(get(nam, version).body).object().value(QStringLiteral("code")).toInt(), 0);
    EXPECT_FALSE(markers.leaks(QString::fromUtf8(get(nam, QUrl(backend.baseUrl().toString() + QStringLiteral("/no/route"))).body)).isEmpty());

    for (int variant = 0; variant < 12; ++variant) {
        for (const QString& form : {markers.grouped(markers.longNumber(), 4, variant), markers.grouped(markers.shortNumber(), 3, variant),
                                    markers.otherScriptDigits(markers.shortNumber(), variant), markers.backupCode(variant),
                                    markers.emailFolded(variant), LogMarkers::fullWidth(markers.word(variant)), markers.word(variant).toUpper()}) {
            EXPECT_EQ(markers.leaks(QStringLiteral("said: ") + form + QLatin1Char('.')).size(), 1) << variant << " " << form.toStdString();
        }
    }
    // The search's own reading: a word with a tag character inside (which a viewer shows as
    // nothing), and a word behind JSON, HTML or double percent-encoding escapes.
    const QString word = markers.word(1);
    QString escapedJson;
    QString escapedHtml;
    for (const QChar c : word) {
        escapedJson += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        escapedHtml += QStringLiteral("&#x%1;").arg(c.unicode(), 0, 16);
    }
    const char32_t tagA = 0xE0041;
    for (const QString& form : {word.left(4) + QString::fromUcs4(&tagA, 1) + word.mid(4), escapedJson, escapedHtml,
                                QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(word, {}, word.toLatin1()))))}) {
        EXPECT_EQ(markers.leaks(QStringLiteral("said: ") + form + QLatin1Char('.')).size(), 1) << form.toStdString();
    }
    const QStringList ordinary{QStringLiteral("🔷[2026-12-17 01:21:11:189] [DeviceUpdateProtocol.cpp:28] device.getUpdateInfo {\"versionName\":\"1.0.0\"}"),
                               QStringLiteral("返回:{\"code\":40000,\"message\":\"<text, 312 characters>\",\"result\":\"<text, 11 characters>\"}"),
                               QStringLiteral("xdg-open[4640]: <line, 120 characters>"),
                               QStringLiteral("12A55A2C0001010000280096060100000020000000020000000400000011000000030000000400000009")};
    for (const QString& line : ordinary) EXPECT_TRUE(markers.leaks(line).isEmpty()) << line.toStdString();
    EXPECT_FALSE(markers.leaks(QStringLiteral("print(_:) - UserID:") + markers.word(0)).isEmpty());
}

TEST(FakeBackend, EndsTheSessionOnTheNextRequestOrOnEveryOne) {
    FakeBackend backend;
    QNetworkAccessManager nam;
    const QUrl scripted(backend.baseUrl().toString() + QStringLiteral("/app/user/userData"));
    const QUrl other(backend.baseUrl().toString() + QStringLiteral("/app/homePage/pcVersion"));
    backend.setEnvelope(QStringLiteral("/app/user/userData"), 0, QStringLiteral("scripted"));
    const QByteArray ended10000 = FakeBackend::sessionEndReply(FakeBackend::SessionEnd::code10000).body;

    backend.endSession(FakeBackend::SessionEnd::code10000, false);
    const Fetched next = get(nam, scripted);
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, ended10000);
    EXPECT_EQ(get(nam, scripted).body, FakeBackend::envelope(0, QStringLiteral("scripted")).body) << "only the next request";

    backend.endSession(FakeBackend::SessionEnd::http401);
    for (const QUrl& url : {scripted, other, scripted}) {
        const Fetched f = get(nam, url);
        EXPECT_EQ(f.status, 401);
        const QJsonObject o = QJsonDocument::fromJson(f.body).object();
        EXPECT_EQ(o.value(QStringLiteral("code")).toInt(), 401);
        EXPECT_EQ(o.value(QStringLiteral("message")).toString(), FakeBackend::tokenExpiredMessage);
    }
    backend.endSession(std::nullopt);
    EXPECT_EQ(get(nam, other).status, 200);
    // Those requests carried no token: every one to the account's own routes is named.
    EXPECT_EQ(backend.requestsWithoutToken(),
              QStringList({QStringLiteral("/app/user/userData"), QStringLiteral("/app/user/userData"), QStringLiteral("/app/user/userData"),
                           QStringLiteral("/app/user/userData")}));
}

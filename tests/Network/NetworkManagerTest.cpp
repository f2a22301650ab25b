#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Network/APIRetStruct.h"
#include "Network/BackendConfiguration.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/LogMarkers.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {
using Inner = NetworkError::InnerErrorReason;
using Server = NetworkError::ServerErrorReason;

// One request's outcome.
template <typename T>
struct Outcome {
    std::optional<T> success;
    std::optional<NetworkError> failure;
    int calls = 0;
    bool done() const { return calls > 0; }
};

// The log lines written while it lives; `errors` holds those at level error.
struct LogLines {
    std::shared_ptr<QStringList> lines = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> errors = std::make_shared<QStringList>();
    LogLines() {
        Logger::share().setStoreClosure([l = lines, e = errors](const LogEntity& entity) {
            l->append(entity.content);
            if (entity.level == LogLevel::error) e->append(entity.content);
        });
    }
    ~LogLines() { Logger::share().setStoreClosure({}); }
};

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        m_backend.install();
        InMemorySecretStore::shared().setAvailable(true);
        InMemorySecretStore::shared().clear();
        Platform::UserDefaults::standard().remove(UserStore::UserKey);
        // Signed in: the account's own routes, which most cases here send, go out only with a token.
        ASSERT_TRUE(UserStore::saveToken(QStringLiteral("pipeline-tok-5Hq")));
    }
    void TearDown() override {
        for (auto t : m_tokens) Platform::NotificationCenter::defaultCenter().removeObserver(t);
        UserStore::clearUserDataForLogout();
    }

    template <typename T = APIRetStruct<QJsonValue>>
    Outcome<T> send(const Route& route, int timeoutMs = 5000) {
        Outcome<T> out;
        Network().route<T>(
            route,
            [&out](T value) {
                out.success = std::move(value);
                ++out.calls;
            },
            [&out](NetworkError e) {
                out.failure = e;
                ++out.calls;
            });
        EXPECT_EQ(out.calls, 0) << "answered inside the call";
        EXPECT_TRUE(TestUtil::waitUntil([&] { return out.done(); }, timeoutMs));
        TestUtil::processEvents();
        EXPECT_EQ(out.calls, 1);
        return out;
    }

    void script(const QString& path, const QByteArray& body, int status = 200, const QByteArray& type = "application/json") {
        FakeBackend::Reply r;
        r.body = body;
        r.status = status;
        r.contentType = type;
        m_backend.setReply(path, r);
    }

    FakeBackend m_backend;
    std::vector<Platform::NotificationCenter::Token> m_tokens;
};
} // namespace

TEST_F(Pipeline, EnvelopesAndErrors) {
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        std::optional<NetworkError> error; // none: success
        QString text;
    };
    const QString path = QStringLiteral("/app/homePage/sysArticle");
    const Case cases[] = {
        {"code 0 with result", R"({"code":0,"message":"ok","result":{"k":1}})", 200, std::nullopt, {}},
        {"code 0 without result", R"({"code":0})", 200, std::nullopt, {}},
        {"code 0 under HTTP 500", R"({"code":0,"result":1})", 500, std::nullopt, {}},
        {"code missing", R"({"result":{"k":1}})", 200, NetworkError::serverError(Server::responseError(1, QString())), QString()},
        {"code missing with message", R"({"message":"m"})", 200, NetworkError::serverError(Server::responseError(1, "m")), "m"},
        {"code 20001 with message", R"({"code":20001,"message":"Wrong password"})", 200,
         NetworkError::serverError(Server::responseError(20001, "Wrong password")), "Wrong password"},
        {"code 20001 without message", R"({"code":20001})", 200, NetworkError::serverError(Server::responseError(20001, QString())), QString()},
        {"code 10001 (no sign-out)", R"({"code":10001,"message":"x"})", 200, NetworkError::serverError(Server::responseError(10001, "x")), "x"},
        {"code as a string", R"({"code":"0"})", 200, NetworkError::innerError(Inner::otherError), "other error"},
        {"message of the wrong type", R"({"code":3,"message":[]})", 200, NetworkError::innerError(Inner::otherError), "other error"},
        {"HTML error page", "<html><body><h1>502 Bad Gateway</h1></body></html>", 502, NetworkError::innerError(Inner::otherError), "other error"},
        {"not UTF-8", "{\"code\":5,\"message\":\"\xC3\x28\"}", 200, NetworkError::innerError(Inner::otherError), "other error"},
        {"binary garbage", QByteArray("\x00\x01\x02\xff", 4), 200, NetworkError::innerError(Inner::otherError), "other error"},
        {"empty body", "", 200, NetworkError::innerError(Inner::otherError), "other error"},
        {"JSON array", "[]", 200, NetworkError::innerError(Inner::otherError), "other error"},
        {"404 with envelope", R"({"code":404,"message":"nope"})", 404, NetworkError::serverError(Server::responseError(404, "nope")), "nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(path, c.body, c.status, c.status == 502 ? QByteArray("text/html") : QByteArray("application/json"));
        const auto out = send(Route::sysArticle("en_US", "1"));
        if (!c.error) {
            ASSERT_TRUE(out.success);
            EXPECT_EQ(out.success->code, 0);
        } else {
            ASSERT_TRUE(out.failure);
            EXPECT_EQ(*out.failure, *c.error);
            EXPECT_EQ(out.failure->errorDescription(), c.text);
        }
    }
}

TEST_F(Pipeline, CodeZeroWithoutResultHasAbsentResult) {
    script(QStringLiteral("/app/user/userData"), R"({"code":0,"message":"ok"})");
    const auto out = send<APIRetStruct<User>>(Route::userData());
    ASSERT_TRUE(out.success);
    EXPECT_FALSE(out.success->result);
    // A result of the wrong shape fails the whole envelope.
    script(QStringLiteral("/app/user/userData"), R"({"code":0,"result":{"nickname":"no id"}})");
    const auto bad = send<APIRetStruct<User>>(Route::userData());
    ASSERT_TRUE(bad.failure);
    EXPECT_EQ(*bad.failure, NetworkError::innerError(Inner::otherError));
}

TEST_F(Pipeline, NoServerIsAMethodError) {
    BackendConfiguration c = BackendConfiguration::allAt(QUrl(QStringLiteral("http://127.0.0.1:1/apis")));
    BackendConfiguration::setCurrent(c);
    const auto out = send(Route::logout());
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(*out.failure, NetworkError::innerError(Inner::methodError));
    EXPECT_EQ(out.failure->errorDescription(),
              QStringLiteral("A network error occurred. Please check the network status and try again."));
    // A connection dropped without an answer.
    m_backend.install();
    FakeBackend::Reply drop;
    drop.dropConnection = true;
    m_backend.setReply(QStringLiteral("/app/user/logout"), drop);
    const auto dropped = send(Route::logout());
    ASSERT_TRUE(dropped.failure);
    EXPECT_EQ(*dropped.failure, NetworkError::innerError(Inner::methodError));
}

namespace {
// What a log line's first line says after its call site ("[file:line] function - ").
QString firstLineMessage(const QString& content) {
    const QString first = content.section(QLatin1Char('\n'), 0, 0);
    const qsizetype dash = first.indexOf(QStringLiteral(" - "));
    return dash < 0 ? first : first.mid(dash + 3);
}
} // namespace

// Every error line of a failed request says what failed on its first line: the reporter's line
// (address, reply, parameters) leads with the transport error when no answer came, and with what
// was wrong with the answer otherwise.
TEST_F(Pipeline, EveryErrorLineOfAFailureSaysWhatFailedOnItsFirstLine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString cause;  // what the reporter's line starts with; empty: any text
    };
    const QString path = QStringLiteral("/app/user/logout");
    const Case cases[] = {
        {"nothing listens", [] { BackendConfiguration::setCurrent(BackendConfiguration::allAt(QUrl(QStringLiteral("http://127.0.0.1:1/apis")))); },
         QStringLiteral("The request failed: ConnectionRefusedError")},
        {"connection dropped", [&] {
             FakeBackend::Reply drop;
             drop.dropConnection = true;
             m_backend.setReply(path, drop);
         }, {}},
        {"HTML page", [&] { script(path, "<html><body>502</body></html>", 502, "text/html"); }, {}},
        {"refused with a code", [&] { m_backend.setEnvelope(path, 20001, QStringLiteral("Wrong password")); },
         QStringLiteral("The backend answered code 20001")},
        {"answer without a code", [&] { script(path, R"({"message":"m"})"); }, QStringLiteral("The backend's answer has no code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_backend.install();
        c.arrange();
        LogLines log;
        const auto out = send(Route::logout());
        ASSERT_TRUE(out.failure);
        ASSERT_GE(log.errors->size(), 2) << log.lines->join(QLatin1Char('\n')).toStdString();
        for (const QString& line : *log.errors) {
            EXPECT_FALSE(firstLineMessage(line).trimmed().isEmpty()) << "an error line without a message: " << line.toStdString();
        }
        const auto reporter = std::find_if(log.errors->cbegin(), log.errors->cend(),
                                           [](const QString& l) { return l.contains(QStringLiteral("请求的URL:")); });
        ASSERT_NE(reporter, log.errors->cend());
        if (!c.cause.isEmpty()) {
            EXPECT_EQ(firstLineMessage(*reporter).toStdString(), c.cause.toStdString()) << reporter->toStdString();
        }
    }
    // A download that finds nothing listening says so too.
    BackendConfiguration::setCurrent(BackendConfiguration::allAt(QUrl(QStringLiteral("http://127.0.0.1:1/apis"))));
    LogLines log;
    std::optional<NetworkError> failed;
    Network().download(Route::logout(), [] {}, [&failed](NetworkError e) { failed = e; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return failed.has_value(); }));
    const auto reporter = std::find_if(log.errors->cbegin(), log.errors->cend(),
                                       [](const QString& l) { return l.contains(QStringLiteral("download(_:success:failure:)")); });
    ASSERT_NE(reporter, log.errors->cend()) << log.lines->join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(firstLineMessage(*reporter).toStdString(), "The request failed: ConnectionRefusedError");
}

// What support needs of a failure stays in its line, however little else does: the route and host
// of the request also when no reply came, the HTTP status of a reply that is no JSON, the envelope's
// code of a refusal whatever its "result" holds (and the caller hears the refusal, not "other
// error"), and the transport error's kind.
TEST_F(Pipeline, WhatSupportNeedsStaysInTheFailureLine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList kept;  // in the reporter's line
        std::optional<qint64> refusedWith = std::nullopt;
    };
    const QString path = QStringLiteral("/app/user/logout");
    const QString route = QStringLiteral(" 请求的URL: http://127.0.0.1:%1/apis/app/user/logout\n").arg(m_backend.port());
    const Case cases[] = {
        {"nothing listens",
         [] { BackendConfiguration::setCurrent(BackendConfiguration::allAt(QUrl(QStringLiteral("http://127.0.0.1:1/apis")))); },
         {QStringLiteral("The request failed: ConnectionRefusedError\n"), QStringLiteral(" 请求的URL: http://127.0.0.1:1/apis/app/user/logout\n"),
          QStringLiteral("返回:nil\n")}},
        {"connection dropped",
         [&] {
             FakeBackend::Reply drop;
             drop.dropConnection = true;
             m_backend.setReply(path, drop);
         },
         {route, QStringLiteral("返回:nil\n")}},
        {"an HTML 502", [&] { script(path, "<html><body>Bad gateway for Ann</body></html>", 502, "text/html"); },
         {route, QStringLiteral("返回:nil (HTTP 502, 45 bytes)\n")}},
        {"a refusal whose result is no record", [&] { script(path, R"({"code":20001,"message":"Ann is locked","result":"Ann"})"); },
         {QStringLiteral("The backend answered code 20001\n"), route, QStringLiteral(R"(返回:{"code":20001,"message":"<text, 13 characters>","result":"<text, 3 characters>"})")},
         20001},
        {"a refusal without a result", [&] { m_backend.setEnvelope(path, 20002, QStringLiteral("Ann is locked")); },
         {QStringLiteral("The backend answered code 20002\n"), route}, 20002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_backend.install();
        c.arrange();
        LogLines log;
        const auto out = send<APIRetStruct<User>>(Route::logout());
        ASSERT_TRUE(out.failure);
        const auto reporter = std::find_if(log.errors->cbegin(), log.errors->cend(),
                                           [](const QString& l) { return l.contains(QStringLiteral("请求的URL:")); });
        ASSERT_NE(reporter, log.errors->cend()) << log.lines->join(QLatin1Char('\n')).toStdString();
        for (const QString& kept : c.kept) EXPECT_TRUE(reporter->contains(kept)) << kept.toStdString() << "\n" << reporter->toStdString();
        EXPECT_FALSE(log.lines->join(QLatin1Char('\n')).contains(QStringLiteral("Ann"))) << log.lines->join(QLatin1Char('\n')).toStdString();
        if (c.refusedWith) {
            ASSERT_TRUE(out.failure->isServerError());
            EXPECT_EQ(out.failure->serverReason().code(), *c.refusedWith);
            EXPECT_EQ(out.failure->serverReason().msg(), QStringLiteral("Ann is locked"));
        }
    }
}

// The sign-out codes sign out first, then the failure follows: to its sender when the request is not
// made for the session (a version check), else to nobody (the account's record list), the answer
// being of the session it ended.
TEST_F(Pipeline, SignOutCodesPostFirstThenClearTheStore) {
    const struct {
        Route route;
        QString path;
        bool failureDelivered;
    } routes[] = {{Route::pcVersion(), QStringLiteral("/app/homePage/pcVersion"), true},
                  {Route::serNumList(), QStringLiteral("/app/user/serNumList"), false}};
    for (const auto& r : routes) {
        for (const qint64 code : {10000, 10003}) {
            SCOPED_TRACE(r.path.toStdString() + " " + std::to_string(code));
            ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-live")));
            UserStore::saveUser(User(QStringLiteral("u1"), {}, QStringLiteral("n"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}));
            UserStore::saveQuit(2);
            UserStore::appFirstLaunch();

            int posts = 0;
            bool loginSeenByObserver = false;
            QString tokenSeenByObserver;
            const auto token = Platform::NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(kLogoutNotification), nullptr,
                [&](const Platform::Notification&) {
                    ++posts;
                    loginSeenByObserver = User::isLogin();
                    tokenSeenByObserver = UserStore::token();
                },
                Platform::NotificationCenter::Queue::Main);
            m_backend.setEnvelope(r.path, code, QStringLiteral("Signed in elsewhere"));
            Outcome<APIRetStruct<QJsonValue>> out;
            Network().route<APIRetStruct<QJsonValue>>(
                r.route, [&out](APIRetStruct<QJsonValue>) { ++out.calls; },
                [&out](NetworkError e) {
                    out.failure = e;
                    ++out.calls;
                });
            ASSERT_TRUE(TestUtil::waitUntil([&] { return posts > 0; }));
            ASSERT_TRUE(TestUtil::waitForAnswers());
            TestUtil::processEvents();
            Platform::NotificationCenter::defaultCenter().removeObserver(token);

            EXPECT_EQ(posts, 1);
            EXPECT_TRUE(loginSeenByObserver);
            EXPECT_EQ(tokenSeenByObserver, QStringLiteral("tok-live"));
            EXPECT_EQ(out.calls, r.failureDelivered ? 1 : 0);
            if (r.failureDelivered) {
                ASSERT_TRUE(out.failure);
                EXPECT_EQ(*out.failure, NetworkError::serverError(Server::responseError(code, QStringLiteral("Signed in elsewhere"))));
            }
            EXPECT_FALSE(User::isLogin());
            EXPECT_FALSE(UserStore::getUser());
            EXPECT_EQ(UserStore::quit(), 0);
            EXPECT_FALSE(UserStore::appIsFirstLaunch());
        }
    }
    // Any other code leaves the sign-in alone.
    ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-live")));
    m_backend.setEnvelope(QStringLiteral("/app/user/serNumList"), 10001, QStringLiteral("x"));
    send(Route::serNumList());
    EXPECT_TRUE(User::isLogin());
}

// The backend ends the session by its sign-out code or by refusing the token with HTTP 401, on a
// request of any route: the pipeline signs out as it does for the codes, posting first. A 401 to a
// request that carried no token, or a success under 401, ends nothing.
TEST_F(Pipeline, TheBackendEndsTheSessionByItsCodeOrByRefusingTheToken) {
    FakeBackend::Reply page;
    page.status = 401;
    page.contentType = "text/html";
    page.body = "<html><body>401 Unauthorized</body></html>";
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        bool signedIn;
        bool ends;
        std::optional<NetworkError> error;  // none: success
    };
    const Case cases[] = {
        {"code 10000", FakeBackend::sessionEndReply(FakeBackend::SessionEnd::code10000), true, true,
         NetworkError::serverError(Server::responseError(10000, FakeBackend::tokenExpiredMessage))},
        {"HTTP 401 with its own code", FakeBackend::sessionEndReply(FakeBackend::SessionEnd::http401), true, true,
         NetworkError::serverError(Server::responseError(401, FakeBackend::tokenExpiredMessage))},
        {"HTTP 401 with a page", page, true, true, NetworkError::innerError(Inner::otherError)},
        {"HTTP 401 carrying code 0", FakeBackend::envelope(0, QStringLiteral("ok"), QJsonObject{}, 401), true, false, std::nullopt},
        {"HTTP 403", FakeBackend::envelope(403, QStringLiteral("Forbidden"), std::nullopt, 403), true, false,
         NetworkError::serverError(Server::responseError(403, QStringLiteral("Forbidden")))},
        {"HTTP 401 to a request without a token", FakeBackend::sessionEndReply(FakeBackend::SessionEnd::http401), false, false,
         NetworkError::serverError(Server::responseError(401, FakeBackend::tokenExpiredMessage))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserStore::clearUserDataForLogout();
        if (c.signedIn) {
            ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-live")));
        }
        int posts = 0;
        QString tokenSeenByObserver;
        const auto observer = Platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kLogoutNotification), nullptr,
            [&](const Platform::Notification&) {
                ++posts;
                tokenSeenByObserver = UserStore::token();
            },
            Platform::NotificationCenter::Queue::Main);
        // A route a guest uses too: the session ends on any request that carried the token.
        m_backend.setReply(QStringLiteral("/app/homePage/pcVersion"), c.reply);
        const auto out = send(Route::pcVersion());
        Platform::NotificationCenter::defaultCenter().removeObserver(observer);
        EXPECT_EQ(posts, c.ends ? 1 : 0);
        EXPECT_EQ(tokenSeenByObserver, c.ends ? QStringLiteral("tok-live") : QString());
        EXPECT_EQ(User::isLogin(), c.signedIn && !c.ends);
        EXPECT_EQ(out.failure, c.error);
        EXPECT_EQ(out.success.has_value(), !c.error.has_value());
    }
}

// A request of the account's own is never sent without a token: it fails at once (never inside
// the call), saying that nobody is signed in, and the log says it was not sent. Routes a guest
// uses still go out with the empty "token" header.
TEST_F(Pipeline, AnAccountRequestWithoutATokenFailsUnsent) {
    UserStore::clearUserDataForLogout();
    LogLines log;
    const Route accountRoutes[] = {
        Route::userData(), Route::serNumList(), Route::logout(), Route::delUser(), Route::addSerNum(QStringLiteral("SN1")),
        Route::delSerNum(QStringLiteral("7")), Route::sendUpdatePassCode(1), Route::updatePass(1, QStringLiteral("pw"), QStringLiteral("123456")),
        Route::updateUserData(std::nullopt, std::nullopt, QStringLiteral("Ada"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
    };
    for (const Route& route : accountRoutes) {
        SCOPED_TRACE(route.path().toStdString());
        EXPECT_TRUE(route.needsToken());
        const auto out = send(route);
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(*out.failure, NetworkError::innerError(Inner::oauthExpireOrInvalid));
        EXPECT_TRUE(log.errors->filter(QStringLiteral("Not sent: nobody is signed in")).join(QLatin1Char('\n')).contains(route.path()));
    }
    TestUtil::processEvents();
    EXPECT_TRUE(m_backend.requests().isEmpty());
    const auto guest = send(Route::pcVersion());
    EXPECT_FALSE(Route::pcVersion().needsToken());
    EXPECT_TRUE(guest.success);
    const auto sent = m_backend.lastRequest(QStringLiteral("/app/homePage/pcVersion"));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->hasHeader("token"));
    EXPECT_TRUE(sent->header("token").isEmpty());
}

TEST_F(Pipeline, FailuresWithoutACallbackAreStillLogged) {
    QTemporaryDir dir;
    const QString logPath = dir.path() + QStringLiteral("/run.log");
    Logger::setLogFilePath(logPath);
    m_backend.setEnvelope(QStringLiteral("/app/user/delUser"), 30001, QStringLiteral("refused-xyz"));
    bool succeeded = false;
    Network().route<APIRetStruct<EmptyEntity>>(Route::delUser(), [&](auto) { succeeded = true; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return m_backend.requests().size() == 1; }));
    TestUtil::waitUntil([] { return false; }, 200);
    TestUtil::flushRunLog();
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(succeeded);
    // The body line and the reporter's line, each with the message's length only.
    EXPECT_EQ(log.count(QStringLiteral(R"("message":"<text, 11 characters>")")), 2) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("refused-xyz"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("请求的URL: http://127.0.0.1:%1/apis/app/user/delUser").arg(m_backend.port())));
    EXPECT_TRUE(log.contains(QStringLiteral("route(_:success:failure:)")));
    Logger::setLogFilePath(QString());
}

TEST_F(Pipeline, CallableFromAnyThreadAnsweredOnTheMainThread) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    QThread* worker = QThread::create([&] {
        Network().route<APIRetStruct<EmptyEntity>>(Route::logout(), [&](auto) {
            onMain = Platform::Dispatch::isMainThread();
            done = true;
        });
    });
    worker->start();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done.load(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(onMain);
}

// The 10 s limit is a no-progress limit. The limit is a setting, so these run with a short one.
TEST_F(Pipeline, SilentServerFailsAfterTheNoProgressLimit) {
    m_backend.install(600);
    FakeBackend::Reply held;
    held.hold = true;
    held.body = FakeBackend::defaultEnvelope(QStringLiteral("/app/user/logout"));
    m_backend.setReply(QStringLiteral("/app/user/logout"), held);
    QElapsedTimer clock;
    clock.start();
    const auto out = send(Route::logout(), 8000);
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(*out.failure, NetworkError::innerError(Inner::methodError));
    EXPECT_GE(clock.elapsed(), 500);
    m_backend.releaseHeld();
}

TEST_F(Pipeline, MovingTransferIsNotCutOff) {
    m_backend.install(1500);
    // 16 chunks 200 ms apart: over 3 s in all, twice the limit, but never 1.5 s without a byte.
    QJsonObject o{{QStringLiteral("code"), 0}, {QStringLiteral("result"), QString(4000, QLatin1Char('x'))}};
    FakeBackend::Reply slow;
    slow.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    slow.chunkCount = 16;
    slow.chunkIntervalMs = 200;
    m_backend.setReply(QStringLiteral("/app/homePage/pcVersion"), slow);
    QElapsedTimer clock;
    clock.start();
    const auto out = send<APIRetStruct<QString>>(Route::pcVersion(), 15000);
    ASSERT_TRUE(out.success);
    EXPECT_EQ(out.success->result->size(), 4000);
    EXPECT_GE(clock.elapsed(), 3000);
}

TEST_F(Pipeline, DelayedReplyWithinTheLimitSucceeds) {
    m_backend.install(2000);
    FakeBackend::Reply late;
    late.delayMs = 300;
    late.body = FakeBackend::defaultEnvelope(QStringLiteral("/app/user/logout"));
    m_backend.setReply(QStringLiteral("/app/user/logout"), late);
    EXPECT_TRUE(send(Route::logout()).success);
}

TEST_F(Pipeline, TricklingServerFailsAtTheOverallDeadline) {
    // Never silent for the no-progress limit, but far slower than the deadline allows.
    m_backend.install(3000);
    auto configuration = BackendConfiguration::current();
    configuration.requestDeadline = std::chrono::milliseconds(1200);
    BackendConfiguration::setCurrent(configuration);
    QJsonObject o{{QStringLiteral("code"), 0}, {QStringLiteral("result"), QString(400, QLatin1Char('x'))}};
    FakeBackend::Reply trickle;
    trickle.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    trickle.chunkCount = 40;
    trickle.chunkIntervalMs = 150;   // 6 s in all
    m_backend.setReply(QStringLiteral("/app/homePage/pcVersion"), trickle);
    QElapsedTimer clock;
    clock.start();
    const auto out = send<APIRetStruct<QString>>(Route::pcVersion(), 10000);
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(*out.failure, NetworkError::innerError(Inner::methodError));
    EXPECT_LT(clock.elapsed(), 5000) << "the whole trickle was waited for";
    BackendConfiguration::resetToDefaults();
}

TEST_F(Pipeline, OversizedReplyIsRefusedAndOnlyAnExcerptIsLogged) {
    LogLines log;
    const auto& lines = log.lines;
    // An error envelope of 6 MB: refused, not decoded or logged whole.
    QJsonObject huge{{QStringLiteral("code"), 500}, {QStringLiteral("message"), QString(6 * 1024 * 1024, QLatin1Char('m'))}};
    script(QStringLiteral("/app/user/logout"), QJsonDocument(huge).toJson(QJsonDocument::Compact));
    auto out = send(Route::logout(), 20000);
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(*out.failure, NetworkError::innerError(Inner::otherError));
    // A long but acceptable error: its message is cut for display and the log carries an excerpt.
    QJsonObject longMessage{{QStringLiteral("code"), 500}, {QStringLiteral("message"), QString(200000, QLatin1Char('w'))}};
    script(QStringLiteral("/app/user/logout"), QJsonDocument(longMessage).toJson(QJsonDocument::Compact));
    out = send(Route::logout());
    ASSERT_TRUE(out.failure && out.failure->isServerError());
    EXPECT_EQ(out.failure->serverReason().code(), 500);
    EXPECT_LE(out.failure->serverReason().msg().size(), 300);
    EXPECT_TRUE(out.failure->serverReason().msg().startsWith(QStringLiteral("www")));
    TestUtil::flushRunLog();
    qsizetype longest = 0;
    for (const QString& line : *lines) longest = std::max(longest, line.size());
    EXPECT_LT(longest, 4000) << "a reply body was logged whole";
}

TEST_F(Pipeline, AccountIdentifiersAreMaskedInTheLog) {
    LogLines log;
    const auto& lines = log.lines;
    const QString email = QStringLiteral("zq.person@example.net");
    const QString phone = QStringLiteral("13912345678");
    m_backend.setEnvelope(QStringLiteral("/app/auth/loginByPassword"), 20001, QStringLiteral("Wrong password"));
    send<APIRetStruct<User>>(Route::loginByPassword(2, email, QStringLiteral("pw-123456")));
    send<APIRetStruct<User>>(Route::loginByPassword(1, phone, QStringLiteral("pw-123456")));
    TestUtil::flushRunLog();
    const QString all = lines->join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral(R"({"code":20001,"message":"<text, 14 characters>"})")));
    EXPECT_FALSE(all.contains(email));
    EXPECT_FALSE(all.contains(phone));
}

TEST_F(Pipeline, DownloadIgnoresStatusAndBody) {
    FakeBackend::Reply notFound;
    notFound.status = 404;
    notFound.body = "<html>404</html>";
    notFound.contentType = "text/html";
    m_backend.setReply(QStringLiteral("/app/user/logout"), notFound);
    bool ok = false;
    std::optional<NetworkError> err;
    Network().download(Route::logout(), [&] { ok = true; }, [&](NetworkError e) { err = e; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return ok || err; }));
    EXPECT_TRUE(ok);
    BackendConfiguration::setCurrent(BackendConfiguration::allAt(QUrl(QStringLiteral("http://127.0.0.1:1/apis"))));
    ok = false;
    Network().download(Route::logout(), [&] { ok = true; }, [&](NetworkError e) { err = e; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return ok || err; }));
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, NetworkError::innerError(Inner::methodError));
}

TEST_F(Pipeline, RedirectsToAnotherOriginAreNotFollowed) {
    FakeBackend elsewhere;
    FakeBackend::Reply redirect;
    redirect.status = 302;
    redirect.body = "";
    redirect.headers = {{"Location", (elsewhere.baseUrl().toString() + QStringLiteral("/app/user/userData")).toUtf8()}};
    m_backend.setReply(QStringLiteral("/app/user/userData"), redirect);
    ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-stays-home")));
    const auto out = send(Route::userData());
    ASSERT_TRUE(out.failure);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    m_backend.install(); // `elsewhere` reset the configuration when it went away
}

TEST_F(Pipeline, AnAddressThatCannotBeFormedIsNotSent) {
    BackendConfiguration::setCurrent(BackendConfiguration::allAt(QUrl()));
    const auto out = send(Route::logout());
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(*out.failure, NetworkError::innerError(Inner::methodError));
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// No password, verification code, beta key or access token reaches the run log, whatever fails.
TEST_F(Pipeline, SecretsNeverReachTheRunLog) {
    QTemporaryDir dir;
    const QString logPath = dir.path() + QStringLiteral("/run.log");
    Logger::setLogFilePath(logPath);
    auto lines = std::make_shared<QStringList>();
    Logger::share().setStoreClosure([lines](const LogEntity& e) { lines->append(e.content); });
    struct Restore {
        ~Restore() {
            Logger::share().setStoreClosure({});
            Logger::setLogFilePath(QString());
        }
    } restore;

    const QString password = QStringLiteral("Pw-Zq81#secret");
    const QString code = QStringLiteral("739164");
    const QString betaKey = QStringLiteral("BETA-KEY-55X");
    const QString serverToken = QStringLiteral("srv-token-Hh2k9");
    const QString storedToken = FakeBackend::defaultToken();

    // Refused sign-ins, an HTML page, a silent server, a dropped connection.
    m_backend.setEnvelope(QStringLiteral("/app/auth/loginByPassword"), 20001, QStringLiteral("Wrong password"));
    send<APIRetStruct<User>>(Route::loginByPassword(2, "a@x.com", password));
    script(QStringLiteral("/app/auth/loginByCode"), "<html>500 " + code.toUtf8() + "</html>", 500, "text/html");
    send<APIRetStruct<User>>(Route::loginByCode(2, "a@x.com", code));
    // A reply that carries a token but no code fails, and is logged without the token.
    script(QStringLiteral("/app/auth/register"),
           QJsonDocument(QJsonObject{{QStringLiteral("result"),
                                      QJsonObject{{QStringLiteral("id"), QStringLiteral("u9")}, {QStringLiteral("token"), serverToken}}}})
               .toJson());
    send<APIRetStruct<User>>(Route::register_(2, "a@x.com", password, code, "1", "US", true));
    // A token in a non-JSON-decodable-as-envelope reply.
    script(QStringLiteral("/app/user/userData"),
           QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("0")},
                                     {QStringLiteral("result"), QJsonObject{{QStringLiteral("token"), serverToken}}}})
               .toJson());
    send<APIRetStruct<User>>(Route::userData());

    // A successful sign-in stores the token; later failures carry it in their header only.
    m_backend.clearReplies();
    const auto ok = send<APIRetStruct<User>>(Route::loginByPassword(2, "a@x.com", password));
    ASSERT_TRUE(ok.success && ok.success->result);
    ASSERT_TRUE(UserStore::completeSignIn(*ok.success->result));
    ASSERT_EQ(UserStore::token(), storedToken);
    m_backend.setEnvelope(QStringLiteral("/app/user/updatePass"), 20002, QStringLiteral("Bad code"));
    send<APIRetStruct<EmptyEntity>>(Route::updatePass(2, password, code));
    m_backend.setEnvelope(QStringLiteral("/app/firmware/beta/latest"), 40001, QStringLiteral("Invalid key"));
    send(Route::firmwareBetaLatest(11, "1.0", betaKey, "1", "A1B2C3D4E5F6"));
    m_backend.install(400);
    FakeBackend::Reply held;
    held.hold = true;
    m_backend.setReply(QStringLiteral("/app/firmware/beta/latest"), held);
    send(Route::firmwareBetaLatest(11, "1.0", betaKey, "1", "A1B2C3D4E5F6"));
    m_backend.setReply(QStringLiteral("/app/auth/loginByCode"), held);
    send(Route::loginByCode(2, "a@x.com", code));
    m_backend.releaseHeld();

    TestUtil::flushRunLog();
    Logger::share().setStoreClosure({});
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    Logger::setLogFilePath(QString());

    // The failures were logged...
    // ...each backend message by its length.
    EXPECT_TRUE(log.contains(QStringLiteral(R"("message":"<text, 14 characters>")"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(R"("message":"<text, 11 characters>")"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Wrong password")));
    EXPECT_TRUE(log.contains(QStringLiteral("******")));
    EXPECT_GE(log.count(QStringLiteral("请求的URL:")), 7);
    // ...and no secret with them.
    const QString all = log + lines->join(QLatin1Char('\n'));
    for (const QString& secret : {password, code, betaKey, serverToken, storedToken}) {
        EXPECT_FALSE(all.contains(secret)) << "leaked: " << secret.toStdString();
    }
}

// A configured backend address with a user-info and a query: a refused request's lines and a
// failed transfer's line show neither, whatever the query's keys; the request's parameters show as
// sent, the secret ones masked.
TEST_F(Pipeline, RequestLinesShowTheAddressWithoutUserInfoOrQuery) {
    QUrl base = m_backend.baseUrl();
    base.setUserInfo(QStringLiteral("simuser:simpass"));
    base.setQuery(QStringLiteral("sig=simsig&auth=simauth&access_token=simtoken&X-Amz-Signature=simamz"));
    BackendConfiguration::setCurrent(BackendConfiguration::allAt(base));
    QUrl closed = base;
    closed.setPort(1);
    LogLines log;
    m_backend.setEnvelope(QStringLiteral("/app/user/updatePass"), 20002, QStringLiteral("Bad code"));
    EXPECT_TRUE(send<APIRetStruct<EmptyEntity>>(Route::updatePass(2, QStringLiteral("Pw-x81"), QStringLiteral("739164"))).failure);
    BackendConfiguration::setCurrent(BackendConfiguration::allAt(closed));
    EXPECT_TRUE(send<APIRetStruct<EmptyEntity>>(Route::logout()).failure);
    BackendConfiguration::resetToDefaults();
    TestUtil::flushRunLog();
    const QString all = log.lines->join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("请求的URL: http://127.0.0.1:%1/apis/app/user/updatePass\n").arg(m_backend.port()))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("\"accountType\":2"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral(R"("message":"<text, 8 characters>")")));
    for (const char* secret : {"simuser", "simpass", "simsig", "simauth", "simtoken", "simamz", "Pw-x81", "739164"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret << "\n" << all.toStdString();
}

// Credentials in a reply are masked under any spelling of their key, and a reply that echoes one of
// the request's secrets (or the stored token) in another field has it masked there too.
TEST_F(Pipeline, SecretsUnderOtherKeysOrEchoedInTheReplyAreMasked) {
    const QString password = QStringLiteral("Pw-Echo#4471");
    const QString storedToken = QStringLiteral("stored-tok-Kk29");
    const QString replyToken = QStringLiteral("reply-tok-Qq77");
    const QString code = QStringLiteral("482913");
    ASSERT_TRUE(UserStore::saveToken(storedToken));
    struct Case {
        const char* name;
        QJsonObject reply;
        QString secret;
    };
    const Case cases[] = {
        {"capitalised key", {{QStringLiteral("code"), 500}, {QStringLiteral("result"), QJsonObject{{QStringLiteral("Token"), replyToken}}}}, replyToken},
        {"session key", {{QStringLiteral("code"), 500}, {QStringLiteral("session"), replyToken}}, replyToken},
        {"upper-case key", {{QStringLiteral("code"), 500}, {QStringLiteral("ACCESS_TOKEN"), replyToken}}, replyToken},
        {"password echoed in the message", {{QStringLiteral("code"), 500}, {QStringLiteral("message"), QStringLiteral("bad password ") + password}}, password},
        {"token echoed in the message", {{QStringLiteral("code"), 500}, {QStringLiteral("message"), QStringLiteral("token ") + storedToken + QStringLiteral(" expired")}}, storedToken},
        {"code echoed as a number",
         {{QStringLiteral("code"), 500},
          {QStringLiteral("data"), QJsonObject{{QStringLiteral("echo"), 482913}, {QStringLiteral("arr"), QJsonArray{482913}}}}},
         code},
        {"code echoed as a key", {{QStringLiteral("code"), 500}, {QStringLiteral("data"), QJsonObject{{code, QStringLiteral("x")}}}}, code},
    };
    for (const Case& c : cases) {
        LogLines log;
        script(QStringLiteral("/app/user/updatePass"), QJsonDocument(c.reply).toJson(QJsonDocument::Compact));
        const auto out = send<APIRetStruct<EmptyEntity>>(Route::updatePass(2, password, code));
        EXPECT_TRUE(out.failure) << c.name;
        TestUtil::flushRunLog();
        const QString all = log.lines->join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QStringLiteral("请求的URL:"))) << c.name;
        EXPECT_FALSE(all.contains(c.secret)) << c.name << ": " << all.toStdString();
    }
}

// A large reply is decoded on a worker thread; its answer still comes on the main thread, once.
TEST_F(Pipeline, LargeRepliesAreDecodedOffTheMainThread) {
    for (const int size : {3900 * 1024, 512}) {
        const QJsonObject reply{{QStringLiteral("code"), 500}, {QStringLiteral("message"), QString(size, QLatin1Char('e'))}};
        script(QStringLiteral("/app/user/logout"), QJsonDocument(reply).toJson(QJsonDocument::Compact));
        std::atomic<int> decodedOnMain{-1};
        std::optional<NetworkError> failure;
        bool failureOnMain = false;
        int calls = 0;
        Network().request(
            Route::logout(),
            [&decodedOnMain](const QByteArray& body, QString* error) -> std::optional<NetworkManager::Decoded> {
                decodedOnMain = Platform::Dispatch::isMainThread() ? 1 : 0;
                const auto envelope = APIRetStruct<EmptyEntity>::decode(body, error);
                if (!envelope) return std::nullopt;
                return NetworkManager::Decoded{envelope->code, envelope->message, [] {}};
            },
            [&](NetworkError e) {
                failure = e;
                failureOnMain = Platform::Dispatch::isMainThread();
                ++calls;
            });
        ASSERT_TRUE(TestUtil::waitUntil([&] { return calls > 0; })) << size;
        TestUtil::processEvents();
        EXPECT_EQ(calls, 1) << size;
        ASSERT_TRUE(failure && failure->isServerError()) << size;
        EXPECT_EQ(failure->serverReason().code(), 500);
        EXPECT_TRUE(failureOnMain) << size;
        const int expectedOnMain = size > 64 * 1024 ? 0 : 1;
        EXPECT_EQ(decodedOnMain.load(), expectedOnMain) << size << ": large replies are decoded on a worker, small ones where they arrive";
    }
}

// A backend that renews a cookie on every reply: each new value is known from its reply on, and the
// value it replaces goes, so that what is held for the session does not grow with the replies.
TEST_F(Pipeline, ARenewedCookieReplacesItsOldValueAmongTheKnownSecrets) {
    const auto reply = [](const QByteArray& cookie) {
        FakeBackend::Reply r = FakeBackend::envelope(0, QStringLiteral("success"), QJsonValue());
        r.headers = {{"Set-Cookie", "rnw_sess=" + cookie + "; Path=/"}};
        return r;
    };
    m_backend.setReply(QStringLiteral("/app/homePage/sysArticle"), reply("first-Kq7Zt2"));
    send(Route::sysArticle("en_US", "1"));
    m_backend.setReply(QStringLiteral("/app/homePage/sysArticle"), reply("second-Kq7Zt2"));
    send(Route::sysArticle("en_US", "1"));
    LogRedaction::settleKnownSecrets();
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("sent second-Kq7Zt2")), QStringLiteral("sent ******"));
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("sent first-Kq7Zt2")), QStringLiteral("sent first-Kq7Zt2"));
}

// A whole session against a backend that names its secrets as no list does, sets cookies, and
// echoes what it knows in other escapes and spellings: the run log keeps of each reply its path,
// envelope code, the keys the application reads and the harmless values, and of each message its
// length, nothing else.
TEST_F(Pipeline, TheRunLogKeepsOfWhatTheBackendSaysOnlyWhatIsKnownHarmless) {
    QTemporaryDir dir;
    const QString logPath = dir.path() + QStringLiteral("/run.log");
    Logger::setLogFilePath(logPath);
    struct Restore {
        ~Restore() { Logger::setLogFilePath(QString()); }
    } restore;

    const QString email = QStringLiteral("Mira.Okafor+studio@Example.org");
    const QString password = QStringLiteral("Lumen#2291-pw");
    const QString betaKey = QStringLiteral("Qm/7+vex=Lo");
    // Signing in: the record names the account's phone and a handed-out grant; the backend sets two cookies.
    QJsonObject user = FakeBackend::signInUser();
    user.insert(QStringLiteral("phone"), QStringLiteral("+44 7700 900318"));
    user.insert(QStringLiteral("email"), email);
    user.insert(QStringLiteral("refresh_token"), QStringLiteral("rfr/5Hq+9Zt="));
    FakeBackend::Reply signIn = FakeBackend::envelope(0, QStringLiteral("success"), user);
    signIn.headers = {{"Set-Cookie", "brkx_sess=thimblewortquay; Path=/; HttpOnly"}, {"Set-Cookie", "qk_csrf=lanternfold; Path=/"}};
    m_backend.setReply(FakeBackend::SignInPaths::loginByPassword, signIn);
    const auto signedIn = send<APIRetStruct<User>>(Route::loginByPassword(2, email, password));
    ASSERT_TRUE(signedIn.success && signedIn.success->result);
    ASSERT_TRUE(UserStore::completeSignIn(*signedIn.success->result));

    struct Case {
        const char* name;
        QByteArray reply;
        QStringList secrets; // none of these may reach the run log, in any case
        QStringList kept;    // what support needs of the reply
    };
    const Case cases[] = {
        {"credentials under names no list holds",
         R"({"code":40110,"message":"Denied","result":{"qvx_grant":"lanternmoss","vendorNonce":"R7t-flint-Q9","versionName":"2.4.1"}})",
         {QStringLiteral("lanternmoss"), QStringLiteral("R7t-flint-Q9")},
         {QStringLiteral("\"code\":40110"), QStringLiteral("\"message\":\"<text, 6 characters>\""), QStringLiteral("\"versionName\":\"2.4.1\""),
          QStringLiteral("\"<2 other keys>\":null")}},
        {"a header dump's names as array elements", R"({"code":40111,"result":[["X-Relay-Pass","Basic ZmVybnM6Z2xhZGU="]]})",
         {QStringLiteral("ZmVybnM6Z2xhZGU")}, {QStringLiteral("\"code\":40111")}},
        {"a cookie echoed as a header", R"({"code":40112,"message":"Cookie rejected: brkx_sess=thimblewortquay; path=/"})",
         {QStringLiteral("thimblewortquay")}, {QStringLiteral("\"code\":40112")}},
        {"a cookie echoed alone", R"({"code":40113,"message":"session lanternfold expired"})", {QStringLiteral("lanternfold")},
         {QStringLiteral("\"code\":40113,\"message\":\"<text, 27 characters>\"")}},
        {"a token as a header line", R"({"code":40114,"message":"X-Relay-Security-Token: Vq3x-ember-7Tn2 refused"})",
         {QStringLiteral("Vq3x-ember-7Tn2")}, {QStringLiteral("\"code\":40114")}},
        {"the handed-out grant in JSON escapes", R"({"code":40115,"message":"grant rfr\\u002F5Hq\\u002B9Zt\\u003D revoked"})",
         {QStringLiteral("5Hq")}, {QStringLiteral("\"code\":40115")}},
        {"the e-mail address in JSON escapes", R"({"code":40116,"message":"account mira.okafor\\u002Bstudio\\u0040example.org locked"})",
         {QStringLiteral("mira.okafor")}, {QStringLiteral("\"code\":40116")}},
        {"the e-mail address in lower case without its tag", R"({"code":40117,"message":"mira.okafor@example.org is locked"})",
         {QStringLiteral("mira.okafor")}, {QStringLiteral("\"code\":40117")}},
        {"the phone in its national form and as a number", R"({"code":40118,"message":"call 07700-900-318","result":{"contactNo":447700900318}})",
         {QStringLiteral("900-318"), QStringLiteral("447700900318"), QStringLiteral("07700")}, {QStringLiteral("\"code\":40118")}},
        {"a host and port with a query and no path", R"({"code":40119,"message":"mirror dl.example:8443?grant=Wq4Tz8 failed"})",
         {QStringLiteral("Wq4Tz8")}, {QStringLiteral("\"code\":40119")}},
        {"an address hard-wrapped at a line break", "{\"code\":40120,\"message\":\"get https://dl.example/pkg?tkn=Hx2\\nPq7Lm9 now\"}",
         {QStringLiteral("Hx2"), QStringLiteral("Pq7Lm9")}, {QStringLiteral("\"code\":40120")}},
        {"an address written with entities",
         R"({"code":40121,"message":"see https&#x3A;&#x2F;&#x2F;dl.example&#x2F;pkg&#x3F;tkn&#x3D;Jw5Rb2Nc"})", {QStringLiteral("Jw5Rb2Nc")},
         {QStringLiteral("\"code\":40121")}},
    };
    for (const Case& c : cases) {
        script(QStringLiteral("/app/homePage/sysArticle"), c.reply);
        EXPECT_TRUE(send(Route::sysArticle("en_US", "1")).failure) << c.name;
    }
    // The typed beta code, echoed twice percent-encoded, as entities, and encoded with "/" kept.
    const QByteArray betaEchoes[] = {R"({"code":40130,"message":"key Qm%252F7%252Bvex%253DLo invalid"})",
                                     R"({"code":40131,"message":"key Qm&#x2F;7&#43;vex&equals;Lo invalid"})",
                                     R"({"code":40132,"message":"key Qm/7%2Bvex%3DLo invalid"})"};
    for (const QByteArray& echo : betaEchoes) {
        script(QStringLiteral("/app/firmware/beta/latest"), echo);
        EXPECT_TRUE(send(Route::firmwareBetaLatest(11, "1.0", betaKey, "1", "A1B2C3D4E5F6")).failure);
    }
    TestUtil::flushRunLog();
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());

    for (const Case& c : cases) {
        for (const QString& secret : c.secrets) EXPECT_FALSE(log.contains(secret, Qt::CaseInsensitive)) << c.name << ": " << secret.toStdString();
        for (const QString& kept : c.kept) EXPECT_TRUE(log.contains(kept)) << c.name << ": " << kept.toStdString();
    }
    for (const char* secret : {"vex", "thimblewortquay", "lanternfold", "Okafor", "900318", "Lumen"}) {
        EXPECT_FALSE(log.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret << "\n" << log.toStdString();
    }
    // What support needs to explain each failure.
    EXPECT_TRUE(log.contains(QStringLiteral("请求的URL: http://127.0.0.1:%1/apis/app/homePage/sysArticle\n").arg(m_backend.port())));
    EXPECT_TRUE(log.contains(QStringLiteral("The backend answered code 40132")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"productType\":11")));
    EXPECT_FALSE(log.contains(QStringLiteral("qvx_grant"))) << log.toStdString();
}

// A failed request's lines name the route the application asked for: a same-origin redirect's
// target is the backend's word, not the application's own route, and a refusal's code longer than
// an envelope code shows only its length, in every line that names it.
TEST_F(Pipeline, AFailureNamesTheRequestedRouteAndCodesByTheirShape) {
    LogLines log;
    const QString planted = QStringLiteral("/apis/app/zq4479460958123/ada-love");
    FakeBackend::Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", (QStringLiteral("http://127.0.0.1:%1").arg(m_backend.port()) + planted).toUtf8()}};
    m_backend.setReply(QStringLiteral("/app/user/userData"), redirect);
    m_backend.setEnvelope(QStringLiteral("/app/zq4479460958123/ada-love"), 4479460958123, QStringLiteral("moved"));
    const auto redirected = send(Route::userData());
    ASSERT_TRUE(redirected.failure);
    // The redirect was followed: the answer came from its target.
    ASSERT_TRUE(m_backend.lastRequest(QStringLiteral("/app/zq4479460958123/ada-love")));

    m_backend.setEnvelope(QStringLiteral("/app/homePage/sysArticle"), 40110, QStringLiteral("denied"));
    ASSERT_TRUE(send(Route::sysArticle("en_US", "1")).failure);
    TestUtil::flushRunLog();
    const QString all = log.lines->join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("请求的URL: http://127.0.0.1:%1/apis/app/user/userData\n").arg(m_backend.port()))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("The backend answered code <number, 13 characters>"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("The backend answered code 40110"))) << all.toStdString();
    EXPECT_EQ(redirected.failure->descriptionForLog(), QStringLiteral("code <number, 13 characters>: <text, 5 characters>"));
    for (const char* planted : {"zq4479", "4479460958123", "ada-love"}) EXPECT_FALSE(all.contains(QLatin1String(planted))) << planted << "\n" << all.toStdString();
}

// Marker mode: a refusal carries values that fit the harmless shapes loosely yet carry markers, and
// lines echo the secrets the application knows with unseen characters inside; the run log keeps
// none of them, and shows the planted values by their kind and length.
TEST_F(Pipeline, PlantedValuesOfHarmlessShapesAndUnseenSecretsStayOutOfTheRunLog) {
    LogLines log;
    const LogMarkers markers(LogMarkers::testSeed());
    m_backend.markEverything(markers, {QStringLiteral("/app/homePage/sysArticle")});
    m_backend.setEnvelope(QStringLiteral("/app/firmware/beta/latest"), 40120, QStringLiteral("denied"));
    m_backend.setEnvelope(FakeBackend::SignInPaths::loginByPassword, 40121, QStringLiteral("denied"));
    // The typed beta code and a password are known to every line from the moment they are sent.
    ASSERT_TRUE(send(Route::firmwareBetaLatest(11, "1.0", markers.backupCode(0), "1", "A1B2C3D4E5F6")).failure);
    ASSERT_TRUE(send(Route::loginByPassword(2, markers.email(), markers.word(5))).failure);
    ASSERT_TRUE(send(Route::sysArticle("en_US", "1")).failure);
    for (int variant = 0; variant < 12; ++variant) {
        Logger::info(QStringLiteral("echo %1 / %2").arg(LogMarkers::withUnseen(markers.backupCode(0), variant), LogMarkers::withUnseen(markers.word(5), variant)));
    }
    TestUtil::flushRunLog();
    const QString all = log.lines->join(QLatin1Char('\n'));
    EXPECT_EQ(markers.leaks(all), QStringList()) << all.toStdString();
    // The planted values were there, and showed by their kind and length.
    const QJsonObject shaped = markers.shapedValues();
    for (auto it = shaped.begin(); it != shaped.end(); ++it) {
        const QString kind = it.value().isDouble() ? QStringLiteral("number") : QStringLiteral("text");
        // Characters (code points): a word in tag characters counts one a letter.
        const qsizetype length = it.value().isDouble() ? 12 : it.value().toString().toUcs4().size();
        EXPECT_TRUE(all.contains(QStringLiteral("\"%1\":\"<%2, %3 characters>\"").arg(it.key(), kind).arg(length))) << it.key().toStdString();
    }
    EXPECT_EQ(all.count(QStringLiteral("echo ****** / ******")), 12) << all.toStdString();
}

namespace {
enum class Happening { sessionEndsUnderWay, sessionEndedBeforeSent, stoppedPastTheTimeOut };
struct WaitCase {
    const char* name;
    bool boundByItsSender;  // Route::inSession, else by being sent signed in
    Happening happening;
    bool answered;          // the success callback, else no callback at all
    int sent;               // requests the backend saw
    const char* line;       // the run log's line for it, when it is dropped
};
const WaitCase kWaitCases[] = {
    {"bound to a session that ends while it is under way: aborted", true, Happening::sessionEndsUnderWay, false, 1,
     "Dropped, its session has ended: "},
    {"sent signed in, its session ends while it is under way: aborted", false, Happening::sessionEndsUnderWay, false, 1,
     "Dropped, its session has ended: "},
    {"bound to a session that ended before it was sent: never sent", true, Happening::sessionEndedBeforeSent, false, 0,
     "Not sent, its session has ended: "},
    {"answered as the application is stopped past the no-progress limit: read", true, Happening::stoppedPastTheTimeOut, true, 1,
     nullptr},
};
} // namespace

// A request made for the signed-in session ends with it, sent or not, bound by its sender or by
// being sent signed in: neither of its callbacks runs any more, and one line says so. An answer
// that arrived while the application was stopped is read before any time-out is judged, the time
// it was stopped not counting as time it waited.
TEST_F(Pipeline, ARequestEndsWithItsSessionAndOutlastsAStall) {
    const QString path = QStringLiteral("/app/feedback/add");
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.name);
        m_backend.install(800);
        m_backend.clearRequests();
        ASSERT_TRUE(UserStore::saveToken(QStringLiteral("pipeline-tok-5Hq")));
        LogLines log;
        FakeBackend::Reply held;
        held.hold = true;
        held.body = FakeBackend::defaultEnvelope(path);
        m_backend.setReply(path, held);
        const quint64 session = Network().session();
        if (c.happening == Happening::sessionEndedBeforeSent)
            Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
        Route route = Route::feedback(QStringLiteral("86"), QStringLiteral("Ada"), QStringLiteral("Crackles."), std::nullopt,
                                      QStringLiteral("ada@example.com"), std::nullopt, std::nullopt, std::nullopt);
        if (c.boundByItsSender) route.inSession(session);
        Outcome<APIRetStruct<EmptyEntity>> out;
        Network().route<APIRetStruct<EmptyEntity>>(
            route,
            [&out](APIRetStruct<EmptyEntity> value) {
                out.success = std::move(value);
                ++out.calls;
            },
            [&out](NetworkError e) {
                out.failure = e;
                ++out.calls;
            });
        if (c.happening != Happening::sessionEndedBeforeSent) {
            ASSERT_TRUE(TestUtil::waitUntil([&] { return m_backend.requestsTo(path).size() == 1; }));
        }
        switch (c.happening) {
        case Happening::sessionEndsUnderWay:
            Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
            break;
        case Happening::sessionEndedBeforeSent: break;
        case Happening::stoppedPastTheTimeOut:
            // The answer leaves the backend; the application is stopped three times the limit.
            m_backend.releaseHeld();
            QThread::msleep(2400);
            break;
        }
        if (c.answered) {
            ASSERT_TRUE(TestUtil::waitUntil([&] { return out.done(); }, 8000));
        } else {
            ASSERT_TRUE(TestUtil::waitUntil([&] { return !log.lines->filter(QLatin1String(c.line)).isEmpty(); }, 8000));
        }
        m_backend.releaseHeld();
        ASSERT_TRUE(TestUtil::waitForAnswers());
        TestUtil::processEvents();
        EXPECT_EQ(out.calls, c.answered ? 1 : 0);
        EXPECT_EQ(out.success.has_value(), c.answered);
        EXPECT_EQ(m_backend.requestsTo(path).size(), c.sent);
        if (c.line) {
            const QStringList lines = log.lines->filter(QStringLiteral("its session has ended"));
            ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(lines.first().contains(path)) << lines.first().toStdString();
        }
        m_backend.clearReplies();
    }
}

// A request not made for a session (a version check, a document) answers whatever happens to the
// session; an answer to a request sent with an earlier sign-in ends nothing of the one now, whether
// it says so by the sign-out code or by refusing its token: the new sign-in, signed in with the same
// token again, stays.
TEST_F(Pipeline, AnAnswerToAnEarlierSignInEndsNothingOfTheNextOne) {
    const QString path = QStringLiteral("/app/homePage/pcVersion");
    for (const auto how : {FakeBackend::SessionEnd::code10000, FakeBackend::SessionEnd::http401}) {
        SCOPED_TRACE(how == FakeBackend::SessionEnd::code10000 ? "10000" : "401");
        ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-live")));
        FakeBackend::Reply held = FakeBackend::sessionEndReply(how);
        held.hold = true;
        m_backend.setReply(path, held);
        Outcome<APIRetStruct<QJsonValue>> out;
        Network().route<APIRetStruct<QJsonValue>>(
            Route::pcVersion(), [&out](APIRetStruct<QJsonValue>) { ++out.calls; },
            [&out](NetworkError e) {
                out.failure = e;
                ++out.calls;
            });
        ASSERT_TRUE(TestUtil::waitUntil([&] { return m_backend.requestsTo(path).size() == 1; }));
        // The user signs out and in again meanwhile.
        UserStore::clearUserDataForLogout();
        Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
        ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-live")));
        int posts = 0;
        const auto observer = Platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kLogoutNotification), nullptr, [&posts](const Platform::Notification&) { ++posts; },
            Platform::NotificationCenter::Queue::Main);
        m_backend.releaseHeld();
        ASSERT_TRUE(TestUtil::waitUntil([&] { return out.done(); }));
        TestUtil::processEvents();
        Platform::NotificationCenter::defaultCenter().removeObserver(observer);
        EXPECT_EQ(out.calls, 1) << "a request not made for a session lost its answer";
        EXPECT_TRUE(out.failure);
        EXPECT_EQ(posts, 0) << "the answer signed the next sign-in out";
        EXPECT_EQ(UserStore::token(), QStringLiteral("tok-live"));
        m_backend.clearRequests();
        m_backend.clearReplies();
    }
}

// A request its sender cancels goes no further: not answered, aborted under way, and none of its
// callbacks runs, whatever comes back.
TEST_F(Pipeline, ACancelledRequestIsAbortedAndAnswersNothing) {
    const QString path = QStringLiteral("/app/feedback/log/upload/single");
    LogLines log;
    FakeBackend::Reply held;
    held.hold = true;
    held.body = FakeBackend::defaultEnvelope(path);
    m_backend.setReply(path, held);
    int calls = 0;
    const NetworkManager::Request upload = Network().route<APIRetStruct<QString>>(
        Route::uploadLogs(QByteArray(256 * 1024, 'x')), [&calls](APIRetStruct<QString>) { ++calls; },
        [&calls](NetworkError) { ++calls; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return m_backend.requestsTo(path).size() == 1; }));
    upload.cancel();
    upload.cancel();
    m_backend.releaseHeld();
    ASSERT_TRUE(TestUtil::waitForAnswers());
    TestUtil::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.lines->filter(QStringLiteral("Cancelled by its sender: ")).size(), 1);
    EXPECT_TRUE(log.errors->isEmpty()) << log.errors->join(QLatin1Char('\n')).toStdString();
}

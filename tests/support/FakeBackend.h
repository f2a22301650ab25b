#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class FakeBackendServer;
class LogMarkers;

// A local stand-in for the maker's backend: an HTTP server on 127.0.0.1 with an ephemeral port,
// answering under "/apis". Every route has a default success envelope (code 0 and a result of the
// route's type); tests script other replies per path (status, raw body, delay, held back, streamed
// slowly, connection dropped) and assert on the recorded requests. Static files under "/files/"
// serve downloads, with or without Content-Length; an unknown file is a 404.
// Runs on the thread that creates it (the test's main thread); time is real time, because the
// client's transfer time-out is.
class FakeBackend : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;         // before the reply is written
        bool hold = false;       // never answered until releaseHeld()
        int chunkCount = 1;      // >1: the body is streamed in this many chunks...
        int chunkIntervalMs = 0; // ...this far apart (no Content-Length, closed at the end)
        bool dropConnection = false; // closes the connection without any answer
        // The body is sent again and again until the client goes: one copy every chunkIntervalMs,
        // or, without an interval, as fast as the client takes it. No Content-Length unless
        // `headers` name one.
        bool endless = false;
        bool once = false;       // used for the next request only, then the earlier reply applies
        QList<QPair<QByteArray, QByteArray>> headers; // further response headers ("Location", ...)
    };

    struct Part {
        QByteArray name;
        QByteArray fileName;
        QByteArray contentType;
        QByteArray data;
    };

    struct RecordedRequest {
        QByteArray method;            // "GET", "POST", ...
        QString path;                 // below "/apis", e.g. "/app/user/logout"
        QString rawQuery;             // as sent, percent-encoded
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in order
        QByteArray body;
        std::optional<QJsonValue> json;               // the body parsed as JSON, when it is
        QList<Part> parts;                            // multipart form parts, in order

        bool hasHeader(const QByteArray& name) const;
        QByteArray header(const QByteArray& name) const;
        QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
        // A parameter of the request, from its query or else from its JSON object body, as text.
        QString parameter(const QString& key) const;
    };
    // A reply made from the request (an answer that depends on what was asked); none leaves the
    // request to the scripted and default replies of its path.
    using Responder = std::function<std::optional<Reply>(const RecordedRequest&)>;

    FakeBackend();
    // Serves nothing itself: the same script is served by another process on `port`, which the
    // addresses of this one name.
    explicit FakeBackend(quint16 servedElsewhereOn);
    ~FakeBackend() override;

    quint16 port() const { return m_port; }
    QUrl baseUrl() const;                      // http://127.0.0.1:<port>/apis
    QUrl fileUrl(const QString& name) const;   // http://127.0.0.1:<port>/files/<name>
    // Points every backend address of the client at this server (transfer limit as given).
    void install(int transferTimeoutMs = 10000) const;

    void setReply(const QString& path, Reply reply);
    // Asked first for every request to `path`; replaces an earlier responder of the path.
    void setResponder(const QString& path, Responder responder);
    // An envelope reply: {"code":code,"message":message[,"result":result]}.
    void setEnvelope(const QString& path, qint64 code, const QString& message = {},
                     const std::optional<QJsonValue>& result = std::nullopt, int status = 200);
    // The same as a reply value.
    static Reply envelope(qint64 code, const QString& message = {}, const std::optional<QJsonValue>& result = std::nullopt,
                          int status = 200);
    void clearReplies();
    // Answers every held request with its scripted body.
    void releaseHeld();
    // While on, every request under "/apis" is held (its reply, scripted or default, kept back
    // until releaseHeld()), as a backend that is slow to answer anything; files are still served.
    void holdEverything(bool on) { m_holdingEverything = on; }
    // Every held request is refused (an envelope with a non-zero code and a busy message).
    void failHeld();
    // How a request fails: refused (the busy envelope of failHeld) or timed out (no answer at all,
    // the connection kept silent until the client's transfer limit gives up on it).
    enum class Failure { refused, timedOut };
    // While set, every request fails so, as a backend that fails while a screen loads; a request
    // holdEverything() keeps back is not failed. None: every request is answered as scripted again.
    void failEveryRequest(std::optional<Failure> failure) { m_failing = failure; }
    // The paths failed so far, each once.
    QStringList failedPaths() const { return m_failedPaths; }

    // How the backend ends the signed-in session: the sign-out code 10000 in an envelope (HTTP 200),
    // or an HTTP 401 refusal whose envelope carries no sign-out code ({"code":401}); both with the
    // message "Token expired".
    enum class SessionEnd { code10000, http401 };
    static inline const QString tokenExpiredMessage = QStringLiteral("Token expired");
    static Reply sessionEndReply(SessionEnd how);
    // While set, requests under "/apis" (whatever their path, scripted or not) answer that the
    // session ended: every request until set to none (`everyRequest`), else only the next one.
    // A request holdEverything() keeps back is answered so when released.
    void endSession(std::optional<SessionEnd> how, bool everyRequest = true) {
        m_sessionEnd = how;
        m_sessionEndsEvery = everyRequest;
    }
    // The recorded requests to the signed-in account's own routes ("/app/user/...") that went out
    // without an access token (none, or an empty "token" header), by path.
    QStringList requestsWithoutToken() const;

    void addFile(const QString& name, const QByteArray& content, bool withContentLength = true);

    QList<RecordedRequest> requests() const { return m_requests; }
    std::optional<RecordedRequest> lastRequest(const QString& path = {}) const;
    void clearRequests() { m_requests.clear(); }
    // The addresses' paths ("/apis/...", "/files/...") of the requests that the live backends keep
    // back on purpose (held, delayed, streamed slowly or endlessly) while their connection is open:
    // an answer the client waits for in real time because the test asked for it, not real work
    // still on its way.
    static QStringList keptBackPaths();

    // The recorded requests to one path, in order.
    QList<RecordedRequest> requestsTo(const QString& path) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : m_requests) {
            if (r.path == path) out.append(r);
        }
        return out;
    }

    // The default envelope body of a path: code 0, message "success" and a result of its type.
    static QByteArray defaultEnvelope(const QString& path);
    static QJsonValue defaultResult(const QString& path);
    // The access token of the default sign-in replies.
    static QString defaultToken() { return QStringLiteral("fake-access-token-7Q2x"); }

    // Sign-in scenarios: the backend's answers on the sign-in, sign-up, code and password routes.
    // `delayMs` keeps an answer back that long, so a test can act while a request is under way.
    struct SignInPaths {
        static inline const QString loginByPassword = QStringLiteral("/app/auth/loginByPassword");
        static inline const QString checkAccount = QStringLiteral("/app/auth/checkAccount");
        static inline const QString sendRegCode = QStringLiteral("/app/auth/sendRegCode");
        static inline const QString registerAccount = QStringLiteral("/app/auth/register");
        static inline const QString sendLoginCode = QStringLiteral("/app/auth/sendLoginCode");
        static inline const QString loginByCode = QStringLiteral("/app/auth/loginByCode");
        static inline const QString sendUpdatePassCode = QStringLiteral("/app/user/sendUpdatePassCode");
        static inline const QString updatePass = QStringLiteral("/app/user/updatePass");
    };
    // The backend's refusals, with the messages it sends.
    static inline const QString wrongPasswordMessage = QStringLiteral("Incorrect account or password.");
    static inline const QString accountLockedMessage = QStringLiteral("The account is locked. Try again in 15 minutes.");
    static inline const QString codeExpiredMessage = QStringLiteral("The verification code has expired.");
    static inline const QString accountExistsMessage = QStringLiteral("This account has already been registered.");
    static constexpr qint64 wrongPasswordCode = 20001;
    static constexpr qint64 accountLockedCode = 20002;
    static constexpr qint64 codeExpiredCode = 20003;
    static constexpr qint64 accountExistsCode = 20004;
    // A signed-in user record with `token` (none: the record carries no token at all).
    static QJsonObject signInUser(const std::optional<QString>& token = defaultToken());
    // An envelope reply for `path`, kept back `delayMs`.
    void scriptEnvelope(const QString& path, qint64 code, const QString& message,
                        const std::optional<QJsonValue>& result = std::nullopt, int delayMs = 0);
    // A successful sign-in or registration on `path` with `user` (the default record when none).
    void scriptSignInSuccess(const QString& path, const std::optional<QJsonObject>& user = std::nullopt, int delayMs = 0);
    void scriptWrongPassword(int delayMs = 0);
    void scriptAccountLocked();
    void scriptCodeExpired(const QString& path);
    // checkAccount: the account exists (a non-zero code) or is free (code 0).
    void scriptAccountExists(int delayMs = 0);
    void scriptAccountFree(int delayMs = 0);
    // A code request that asks the user to wait `seconds` before the next one.
    void scriptCodeSent(const QString& path, double seconds, int delayMs = 0);
    // One of the backend's sign-out codes (10000, 10003) on `path`.
    void scriptSignOutCode(const QString& path, qint64 code);
    // The requests recorded on `path`.
    int requestCount(const QString& path) const;

    // Secrets scenario: every address the backend hands out (documents, support, surveys,
    // compliance, language packs) carries the user-info `secretUserInfo` and the query
    // `secretQuery`, which no log line may show; the survey's is `secretSurveyAddress`, with blanks
    // percent-encoded in its password and query. The beta code check, the feedback uploads and the
    // application's version check are refused with messages that echo what the request sent (its
    // beta key, its access token) and an address with those secrets; their replies also carry
    // `secretHints` (the address written "\/"-escaped, scheme-relative, as host and path, and as
    // "user@host/path", each with a token; the request line with its query; the beta key
    // percent-encoded), every spelling of a credential key, and an e-mail address under "login".
    static inline const QString secretUserInfo = QStringLiteral("simuser:simpass");
    static inline const QString secretQuery = QStringLiteral("token=simtoken&X-Amz-Signature=simsig");
    static inline const QString secretSurveyAddress =
        QStringLiteral("https://simuser:sim%20pass2@survey.invalid/s?title=Customer%20Survey&token=sim%20survey%2Ftoken");
    static inline const QString secretNotesAddress = QStringLiteral("https://simuser:simpass@notes.invalid/fw?token=simtoken-notes&lang=en");
    static inline const QString secretHints = QStringLiteral(
        "see https:\\/\\/simuser:simpass@help.invalid\\/status?token=simtoken-esc or //help.invalid/status?token=simtoken-rel "
        "or help.invalid/status?token=simtoken-host or simuser-at@help.invalid/status?token=simtoken-user");
    // The parts of those that a log must never show.
    static QStringList secretsHandedOut() {
        return {QStringLiteral("simuser"),   QStringLiteral("simpass"),      QStringLiteral("simtoken"),  QStringLiteral("simsig"),
                QStringLiteral("pass2"),     QStringLiteral("survey/token"), QStringLiteral("survey%2F"), QStringLiteral("survey%2f"),
                QStringLiteral("survey+"),   QStringLiteral("simkey"),       QStringLiteral("simbearer"), QStringLiteral("simjwt"),
                QStringLiteral("simphrase"), QStringLiteral("simpin"),       QStringLiteral("simotp"),    QStringLiteral("simlogin")};
    }
    // Marker mode: every reply under "/apis" hands out `markers` (LogMarkers) in all their forms:
    // the envelope's message is a text full of them, the envelope carries keys that read as
    // harmless and a map keyed by markers beside its own keys, every object of the result too;
    // every address in a result carries them in a path segment (with ";jsessionid="), its query
    // and fragment, and in a host label where the address is not this server's; release notes
    // gain them, an offer's version name carries one after a "+", an account's e-mail address is
    // made of them; an HTML error page (404 of an unknown route among them) shows them. What the
    // application needs stays: codes, ids, tokens, versions it compares, the addresses it fetches
    // (served here with the marker segment left out). Files under "/files/" are served as they are.
    // The first request to each of `refusedOnce` is refused, in turn: an envelope with a non-zero
    // code, its result of no shape the route has; an HTML page with status 502; an envelope
    // refused with HTTP status 500.
    void markEverything(const LogMarkers& markers, const QStringList& refusedOnce = {});
    bool marking() const { return m_markers != nullptr; }

    // `url` with the scenario's user-info and query.
    static QString withSecrets(const QUrl& url);
    void scriptSecrets();

private:
    friend class FakeBackendServer;
    bool handle(const QByteArray& method, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                const QByteArray& body, QTcpSocket* socket);
    void answer(QPointer<QTcpSocket> socket, const Reply& reply);
    void serveFile(QTcpSocket* socket, const QString& name);
    // Marks the answer on `socket` as kept back on purpose, or (false) as going out in full now.
    void keepBack(QTcpSocket* socket, bool kept);
    Reply marked(Reply reply);

    std::unique_ptr<FakeBackendServer> m_server;
    quint16 m_port = 0;
    QHash<QString, QList<Reply>> m_replies;
    QHash<QString, Responder> m_responders;
    struct File {
        QByteArray content;
        bool withContentLength;
    };
    QHash<QString, File> m_files;
    QList<RecordedRequest> m_requests;
    QList<QPair<QPointer<QTcpSocket>, Reply>> m_held;
    bool m_holdingEverything = false;
    std::optional<Failure> m_failing;
    QStringList m_failedPaths;
    std::optional<SessionEnd> m_sessionEnd;
    bool m_sessionEndsEvery = true;
    // The path each connection asked for, and the connections whose answer is kept back.
    // (A key is only ever looked up for a live connection: one reusing a gone one's address has
    // replaced its entry when it asked.)
    QList<QPair<QPointer<QTcpSocket>, QString>> m_keptBack;
    std::shared_ptr<const LogMarkers> m_markers;
    int m_markedReplies = 0;
    QStringList m_refusedOnce;
};

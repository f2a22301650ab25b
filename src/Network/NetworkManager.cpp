#include "Network/NetworkManager.h"

#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Stability/LogRedaction.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <cmath>

using Platform::Dispatch;

namespace {
const char* const kRouteFunction = "route(_:success:failure:)";

// No reply of the backend's API comes near this; a larger one is refused before it is held whole,
// logged or decoded.
constexpr qint64 kMaxReplyBytes = 4LL * 1024 * 1024;
// Replies larger than this are decoded on a worker thread, so a big reply never holds the window.
constexpr qsizetype kMainThreadDecodeBytes = 64 * 1024;
// A server message handed on for display is cut to this length.
constexpr qsizetype kMaxServerMessageChars = 300;
// What a failure's line shows of a reply's shape at most.
constexpr qsizetype kMaxShownReplyChars = 16000;
const char* const kTooLargeProperty = "tarvoReplyTooLarge";
// What the reporter's line says of a reply refused for its size.
QString tooLargeCause() { return QStringLiteral("Refused a reply larger than %1 bytes").arg(kMaxReplyBytes); }

QString excerpt(const QString& text) { return LogRedaction::excerpt(text); }

// The worker that decodes large replies, one at a time in arrival order.
Platform::SerialQueue& replyDecoding() {
    static auto* queue = new Platform::SerialQueue(QStringLiteral("backend reply decoding"));
    return *queue;
}

// What this request sent that no log line may show: its secret parameters and the access token.
QStringList requestSecrets(const Route& route, const Route::Headers& headers) {
    QStringList secrets = LogRedaction::secretValues(route.parameters().toJson());
    for (const auto& [name, value] : headers) {
        if (name.compare("token", Qt::CaseInsensitive) == 0 && !value.isEmpty()) secrets << QString::fromUtf8(value);
    }
    return secrets;
}

// The cookies the backend sets, kept and sent back as any client does, and known to every log line
// as secrets from the moment they arrive: a message or printed output that echoes one shows the mask.
class RememberingCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // A cookie's new value is known in place of its old one, which goes: a backend that renews a
    // cookie on every reply does not grow what is held for the session.
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override {
        const QList<QNetworkCookie> before = allCookies();
        for (QNetworkCookie cookie : cookies) {
            cookie.normalize(url);
            const auto old = std::find_if(before.begin(), before.end(), [&](const QNetworkCookie& had) { return had.hasSameIdentifier(cookie); });
            LogRedaction::rememberInstead(old == before.end() ? QString() : QString::fromUtf8(old->value()), QString::fromUtf8(cookie.value()));
        }
        return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    }
};

bool refusedAsTooLarge(QNetworkReply* reply) { return reply->property(kTooLargeProperty).toBool(); }

const char* const kDownloadFunction = "download(_:success:failure:)";

// The backend ended the sign-in (token expired, or signed in elsewhere).
bool isSignOutCode(qint64 code) { return code == 10000 || code == 10003; }
constexpr int kHttpUnauthorized = 401;

// The session ends here, as the backend said: observers still find the token stored, which is how
// they tell a sign-out forced by the backend from one the user asked for.
void endSessionAsTheBackendSaid() {
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
    UserStore::clearUserDataForLogout();
}

// A response arrived (status line and a complete body); anything else is a transport failure, also
// when headers came but the body was cut off (time-out, closed connection).
bool hasResponse(QNetworkReply* reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const int e = reply->error();
    return e == QNetworkReply::NoError || e > 99;
}

// The transport error for the log: its kind, never its text (which may quote what the server or a
// proxy said). A request is cancelled here only when its session ends or its sender cancels it (both
// told apart before this), so a cancelled transfer is one that the no-progress limit ended.
QString transportErrorText(QNetworkReply* reply) {
    const auto e = reply->error();
    if (e == QNetworkReply::OperationCanceledError || e == QNetworkReply::TimeoutError) return QStringLiteral("The request timed out.");
    return QStringLiteral("The request failed: ") + LogRedaction::errorKind(e);
}

QString parametersText(const Route& route) { return LogRedaction::parametersForLog(route.parameters().toJson()); }

// The envelope's code and message of a reply whose result did not decode: a refusal is a refusal
// whatever its "result" holds. None unless the envelope itself is sound (an integer code, a text
// message or none).
struct Envelope {
    std::optional<qint64> code;
    std::optional<QString> message;
};
// How long a request has waited, counted as time the application could wait: CLOCK_MONOTONIC (the
// steady clock), which a suspended machine does not advance, read each tick; a tick that comes late
// by more than kStoppedMs (the process stopped or starved) counts no more than a tick's time, and
// judges nothing: an answer that arrived meanwhile is read before the next one. It aborts the
// transfer when nothing moved for the no-progress limit, or at the overall deadline.
class WaitWatch : public QObject {
public:
    WaitWatch(QNetworkReply* reply, qint64 idleLimitMs, qint64 deadlineMs)
        : QObject(reply), m_reply(reply), m_idleLimit(idleLimitMs > 0 ? idleLimitMs : deadlineMs), m_deadline(deadlineMs),
          m_tickMs(std::clamp<qint64>(std::min(m_idleLimit, deadlineMs) / 10, 10, 250)) {
        auto moved = [this] { m_idle = 0; };
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, moved);
        QObject::connect(reply, &QNetworkReply::uploadProgress, this, moved);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, moved);
        m_last = now();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(static_cast<int>(m_tickMs));
    }

private:
    // A tick this much late is the application stopped, not waiting.
    static constexpr qint64 kStoppedMs = 1000;
    static qint64 now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void tick() {
        const qint64 at = now();
        const qint64 gap = at - m_last;
        m_last = at;
        const bool late = gap > m_tickMs + kStoppedMs;
        const qint64 counted = late ? m_tickMs : gap;
        m_idle += counted;
        m_waited += counted;
        if (late || m_reply->isFinished()) return;
        if (m_idle >= m_idleLimit || m_waited >= m_deadline) {
            m_timer.stop();
            m_reply->abort();
        }
    }
    QNetworkReply* m_reply;
    const qint64 m_idleLimit;
    const qint64 m_deadline;
    const qint64 m_tickMs;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_idle = 0;
    qint64 m_waited = 0;
};

Envelope envelopeOf(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue code = doc.object().value(QStringLiteral("code"));
    const QJsonValue message = doc.object().value(QStringLiteral("message"));
    Envelope e;
    if (!message.isString() && !message.isNull() && !message.isUndefined()) return e;
    if (code.isDouble() && std::fabs(code.toDouble()) < 9e15 && code.toDouble() == double(qint64(code.toDouble()))) e.code = qint64(code.toDouble());
    if (message.isString()) e.message = message.toString();
    return e;
}
} // namespace

struct NetworkManager::Call {
    explicit Call(Route r) : route(std::move(r)) {}
    Route route;
    Decoder decoder;
    Failure failure;
    std::function<void()> downloadSuccess;
    bool isDownload = false;
    // The session it belongs to, when it belongs to one; set when it is made.
    std::optional<quint64> session;
    QStringList secrets;   // set when sent; read-only afterwards
    // The address asked for, set when sent. A line names it, not where a redirect led: a redirect's
    // target is the backend's word, not the application's own route.
    QUrl requested;
    QByteArray token;      // the access token it was sent with (empty: none)
    quint64 sentIn = 0;    // the session number when it was sent
    // Main thread only from here.
    QPointer<QNetworkReply> reply;  // while under way
    bool cancelled = false;         // by its sender
    bool dropped = false;           // ended with its session; its line is written
};

void NetworkManager::Request::cancel() const {
    const std::shared_ptr<Call> call = m_call.lock();
    if (!call || call->cancelled) return;
    call->cancelled = true;
    if (!call->reply || call->reply->isFinished()) return;
    Logger::info(QStringLiteral("Cancelled by its sender: ") + LogRedaction::addressForLog(call->requested));
    call->reply->abort();
}

NetworkManager::NetworkManager() {
    // Whoever ends it (the user signing out, the backend): observed as it is posted.
    Platform::NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kLogoutNotification), nullptr,
                                                              [this](const Platform::Notification&) { endSession(); });
}

void NetworkManager::endSession() {
    ++m_session;
    if (!Dispatch::isMainThread()) {
        Dispatch::main().async([this] { endSession(); });
        return;
    }
    const auto underWay = std::exchange(m_sessionCalls, {});
    for (const std::weak_ptr<Call>& weak : underWay) {
        const std::shared_ptr<Call> call = weak.lock();
        if (!call || !call->reply || call->reply->isFinished()) continue;
        if (*call->session == m_session.load()) {
            m_sessionCalls.append(call);
            continue;
        }
        // Its finishing finds the session ended and drops it.
        call->reply->abort();
    }
}

bool NetworkManager::mayAct(const std::shared_ptr<Call>& call) {
    if (call->cancelled) return false;
    if (!call->session || *call->session == m_session.load()) return true;
    if (!call->dropped) {
        call->dropped = true;
        const QString address = LogRedaction::addressForLog(call->requested.isEmpty() ? Route::requestURL(call->route.baseURL(), call->route.path())
                                                                                      : call->requested);
        Logger::info((call->reply || !call->requested.isEmpty() ? QStringLiteral("Dropped, its session has ended: ")
                                                                : QStringLiteral("Not sent, its session has ended: ")) +
                     address);
    }
    return false;
}

void NetworkManager::deliver(const std::shared_ptr<Call>& call, std::function<void()> completion) {
    Dispatch::main().async([this, call, completion = std::move(completion)]() {
        if (mayAct(call) && completion) completion();
    });
}

bool NetworkManager::sentInThisSignIn(const Call& call) const {
    return call.sentIn == m_session.load() && call.token == UserStore::token().toUtf8();
}

NetworkManager& NetworkManager::default_() {
    static NetworkManager* manager = new NetworkManager;
    return *manager;
}

QNetworkAccessManager* NetworkManager::manager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new RememberingCookieJar(manager));
    }
    return manager;
}

NetworkManager::Request NetworkManager::request(const Route& target, Decoder decoder, Failure failure) {
    auto call = std::make_shared<Call>(target);
    call->decoder = std::move(decoder);
    call->failure = std::move(failure);
    return start(std::move(call));
}

NetworkManager::Request NetworkManager::download(const Route& target, std::function<void()> success, Failure failure) {
    auto call = std::make_shared<Call>(target);
    call->downloadSuccess = std::move(success);
    call->failure = std::move(failure);
    call->isDownload = true;
    return start(std::move(call));
}

NetworkManager::Request NetworkManager::start(std::shared_ptr<Call> call) {
    // Asked for now: a request made for a session belongs to the one signed in now, unless its
    // sender named the session it belongs to.
    if (call->route.session()) call->session = call->route.session();
    else if (call->route.madeForSession() && !UserStore::token().isEmpty()) call->session = m_session.load();
    Request handle(call);
    if (Dispatch::isMainThread()) send(std::move(call));
    else Dispatch::main().async([this, call]() { send(call); });
    return handle;
}

void NetworkManager::send(std::shared_ptr<Call> call) {
    if (!mayAct(call)) return;
    const Route& route = call->route;
    const BackendConfiguration configuration = BackendConfiguration::current();
    const Route::Task task = route.task();
    QUrl url = Route::requestURL(route.baseURL(), route.path());
    if (task.kind == Route::Task::Kind::query) url.setQuery(task.query, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        // Nothing is sent; the caller still hears of it, as of a request that found no server.
        Logger::error(QStringLiteral("The request could not be formed: ") + LogRedaction::addressForLog(url));
        if (call->failure) {
            deliver(call, [failure = call->failure]() { failure(NetworkError::innerError(NetworkError::InnerErrorReason::methodError)); });
        }
        return;
    }

    QNetworkRequest request(url);
    const Route::Headers headers = route.headers();
    for (const auto& [name, value] : headers) {
        if (name == "token") call->token = value;
    }
    if (route.needsToken() && call->token.isEmpty()) {
        refuseSignedOut(call, url);
        return;
    }
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    call->secrets = requestSecrets(route, headers);
    call->requested = url;
    call->sentIn = m_session.load();
    // What the user typed (a password, a code, a beta key) and the token are known to every log
    // line from now on, in whatever form a line may print them.
    LogRedaction::rememberSecrets(call->secrets);
    // Redirects keep the headers, the access token among them: follow none to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply* reply = nullptr;
    if (route.method() == Route::Method::GET) {
        reply = manager()->get(request);
    } else if (task.kind == Route::Task::Kind::multipart) {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const Route::MultipartFile& file : task.parts) {
            QHttpPart part;
            QString fileName = file.fileName;
            fileName.replace(QLatin1Char('"'), QLatin1Char('_'));
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(QString::fromLatin1(file.name), fileName));
            part.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(file.mimeType));
            part.setBody(file.data);
            multipart->append(part);
        }
        reply = manager()->post(request, multipart);
        multipart->setParent(reply);
    } else {
        reply = manager()->post(request, task.body);
    }

    // Refused as soon as the reply announces or reaches more than the bound.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received <= kMaxReplyBytes && total <= kMaxReplyBytes) return;
        if (refusedAsTooLarge(reply)) return;
        reply->setProperty(kTooLargeProperty, true);
        reply->abort();
    });
    // A no-progress limit (a transfer that keeps moving is not cut off; a silent server fails) and
    // the overall deadline, on a watch of the reply's own, so it goes with the reply instead of
    // waking the process later.
    const qint64 deadlineMs = std::clamp<qint64>(configuration.requestDeadline.count(), 0, 24LL * 3600 * 1000);
    const qint64 idleMs = std::clamp<qint64>(configuration.transferTimeout.count(), 0, 24LL * 3600 * 1000);
    new WaitWatch(reply, idleMs, deadlineMs);

    call->reply = reply;
    if (call->session) {
        m_sessionCalls.removeIf([](const std::weak_ptr<Call>& c) {
            const auto under = c.lock();
            return !under || !under->reply || under->reply->isFinished();
        });
        m_sessionCalls.append(call);
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, call, reply]() {
        if (call->isDownload) handleDownload(call, reply);
        else handleRoute(call, reply);
        reply->deleteLater();
    });
}

namespace {
// The failure reporter: one line with what failed (`cause`, never empty), the address, the reply and the
// parameters (secrets masked), then the failure callback on the main queue.
// `response` is the reply as the log shows it, when a response arrived; `requested` the address asked for.
struct Answer {
    QString shownBody;
};

void report(const Route& route, const std::optional<Answer>& response, const char* function, const QString& cause,
            const QUrl& requested) {
    // The request's own address (its route, without the query) also when no response came: support
    // reads from it which request failed, and where to.
    const QString url = LogRedaction::addressForLog(requested);
    const QString body = response ? response->shownBody : QStringLiteral("nil");
    const QString text = cause + QStringLiteral("\n 请求的URL: ") + (url.isEmpty() ? QStringLiteral("未知URL") : url) +
                         QStringLiteral("\n返回:") + body + QStringLiteral("\n参数:") + parametersText(route);
    Logger::handlerLog({text}, LogLevel::error, __FILE__, QString::fromLatin1(function), __LINE__);
}
} // namespace

void NetworkManager::fail(const std::shared_ptr<Call>& call, const NetworkError& error, const std::optional<QString>& shownBody,
                          const QString& cause) {
    report(call->route, shownBody ? std::optional<Answer>(Answer{*shownBody}) : std::nullopt,
           call->isDownload ? kDownloadFunction : kRouteFunction, cause, call->requested);
    if (call->failure) deliver(call, [failure = call->failure, error]() { failure(error); });
}

// Everything the pipeline takes from a reply body; worked out on any thread.
struct NetworkManager::Reading {
    std::optional<Decoded> decoded;
    QString decodeError;
    std::optional<qint64> envelopeCode; // when the result did not decode
    std::optional<QString> envelopeMessage;
    int httpStatus = 0;
    qsizetype bodyBytes = 0;
    bool utf8 = true;
    // The reply's shape as the log lines show it ("nil" when the body is not JSON); only for failures.
    QString shownBody;
    bool isSuccess() const { return decoded && decoded->code && *decoded->code == 0; }
};

NetworkManager::Reading NetworkManager::read(const Call& call, const QByteArray& body) {
    Reading r;
    // What the backend hands out (its addresses' user-info and query values, tokens, the account's
    // identifiers) is known to every log line before anything of this reply is logged.
    LogRedaction::rememberReply(body);
    r.decoded = call.decoder ? call.decoder(body, &r.decodeError) : std::nullopt;
    if (r.isSuccess()) return r;
    r.bodyBytes = body.size();
    if (!r.decoded) {
        const Envelope envelope = envelopeOf(body);
        r.envelopeCode = envelope.code;
        r.envelopeMessage = envelope.message;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(body);
    r.utf8 = !utf8.hasError();
    const auto masked = LogRedaction::maskedJsonBody(body, call.route.replyCarriesCredentials(), call.secrets);
    // The shape is bounded by itself (other keys counted, long arrays cut): the excerpt's bound only
    // stops a reply of many thousand keys the application reads.
    r.shownBody = masked ? LogRedaction::excerpt(*masked, kMaxShownReplyChars) : QStringLiteral("nil");
    return r;
}

void NetworkManager::handleRoute(const std::shared_ptr<Call>& call, QNetworkReply* reply) {
    // Cancelled by its sender, or of a session that has ended (aborted with it, or answered since):
    // nothing of it acts, not even a sign-out it answers.
    if (!mayAct(call)) return;
    const NetworkError methodError = NetworkError::innerError(NetworkError::InnerErrorReason::methodError);
    const NetworkError otherError = NetworkError::innerError(NetworkError::InnerErrorReason::otherError);

    if (refusedAsTooLarge(reply)) {
        Logger::error(QStringLiteral("Refused a reply larger than %1 bytes from ").arg(kMaxReplyBytes) +
                      LogRedaction::addressForLog(call->requested));
        fail(call, otherError, std::nullopt, tooLargeCause());
        return;
    }
    if (!hasResponse(reply)) {
        Logger::error(transportErrorText(reply));
        fail(call, methodError, std::nullopt, transportErrorText(reply));
        return;
    }
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body.size() <= kMainThreadDecodeBytes) {
        Reading reading = read(*call, body);
        reading.httpStatus = status;
        finishRoute(call, std::move(reading));
        return;
    }
    // Decoding, masking and cutting a large body take long enough to be felt: they run on the
    // worker, and the answer comes back here in one piece.
    replyDecoding().async([this, call, body, status]() {
        auto reading = std::make_shared<Reading>(read(*call, body));
        reading->httpStatus = status;
        Dispatch::main().async([this, call, reading]() { finishRoute(call, std::move(*reading)); });
    });
}

void NetworkManager::finishRoute(const std::shared_ptr<Call>& call, Reading reading) {
    // Its session may have ended while a large reply was decoded.
    if (!mayAct(call)) return;
    const NetworkError otherError = NetworkError::innerError(NetworkError::InnerErrorReason::otherError);
    // A reply that is no JSON (a proxy's HTML page) says at least its HTTP status and size.
    const QString shownBody = reading.shownBody == QLatin1String("nil") && reading.httpStatus > 0
                                  ? QStringLiteral("nil (HTTP %1, %2 bytes)").arg(reading.httpStatus).arg(reading.bodyBytes)
                                  : reading.shownBody;
    if (!reading.decoded && reading.envelopeCode && *reading.envelopeCode != 0) {
        // A refusal whose "result" is not what a success carries is still the backend's refusal:
        // its code and message go on as any refusal's do.
        Decoded refusal{reading.envelopeCode, reading.envelopeMessage, {}};
        reading.decoded = std::move(refusal);
    }
    // A refusal of the stored token by its HTTP status ends the session as the sign-out codes do,
    // whatever the body holds. Only the sign-in the request went out with ends: an answer to one
    // sent in an earlier session, or with another token, ends nothing of the sign-in now.
    const bool ofThisSignIn = sentInThisSignIn(*call);
    const bool tokenRefused = reading.httpStatus == kHttpUnauthorized && !reading.isSuccess() && !call->token.isEmpty() && ofThisSignIn;
    if (tokenRefused) endSessionAsTheBackendSaid();
    if (!reading.decoded) {
        const QString unreadable = reading.decodeError.isEmpty() ? QStringLiteral("The data couldn’t be read.")
                                                                 : excerpt(reading.decodeError);
        Logger::error(unreadable);
        fail(call, otherError, shownBody, unreadable);
        return;
    }
    Decoded& decoded = *reading.decoded;
    if (reading.isSuccess()) {
        deliver(call, std::move(decoded.deliverSuccess));
        return;
    }
    if (!reading.utf8) {
        const QString notText = QStringLiteral("The data couldn’t be converted to UTF-8 text.");
        Logger::error(notText);
        fail(call, otherError, shownBody, notText);
        return;
    }
    Logger::error(reading.shownBody == QLatin1String("nil") ? QStringLiteral("(reply not shown)") : reading.shownBody);

    const qint64 code = decoded.code.value_or(1);
    if (decoded.code && isSignOutCode(code) && !tokenRefused && ofThisSignIn) endSessionAsTheBackendSaid();
    fail(call,
         NetworkError::serverError(NetworkError::ServerErrorReason::responseError(
             code, decoded.message.value_or(QString()).left(kMaxServerMessageChars))),
         shownBody,
         decoded.code ? QStringLiteral("The backend answered code ") + LogRedaction::backendNumber(code) : QStringLiteral("The backend's answer has no code"));
}

void NetworkManager::handleDownload(const std::shared_ptr<Call>& call, QNetworkReply* reply) {
    if (!mayAct(call)) return;
    const NetworkError methodError = NetworkError::innerError(NetworkError::InnerErrorReason::methodError);
    if (refusedAsTooLarge(reply)) {
        Logger::error(QStringLiteral("Refused a reply larger than %1 bytes from ").arg(kMaxReplyBytes) +
                      LogRedaction::addressForLog(call->requested));
        fail(call, methodError, std::nullopt, tooLargeCause());
        return;
    }
    if (!hasResponse(reply)) {
        Logger::error(transportErrorText(reply));
        fail(call, methodError, std::nullopt, transportErrorText(reply));
        return;
    }
    if (call->downloadSuccess) call->downloadSuccess();
}

void NetworkManager::refuseSignedOut(const std::shared_ptr<Call>& call, const QUrl& url) {
    // Nothing goes out with an empty token: the caller hears at once that nobody is signed in.
    call->requested = url;
    fail(call, NetworkError::innerError(NetworkError::InnerErrorReason::oauthExpireOrInvalid), std::nullopt,
         QStringLiteral("Not sent: nobody is signed in"));
}

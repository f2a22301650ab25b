#pragma once
#include "Network/APIRetable.h"
#include "Network/NetworkError.h"
#include "Network/Route.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The one way to the maker's backend. A request names its Route and the envelope type it expects;
// the answer comes back at most once, on the main thread and never inside the call: the success
// callback with the decoded envelope when its "code" is 0, otherwise the failure callback (when
// given) with one NetworkError. HTTP status codes decide nothing by themselves, but for one: the
// session ends. On the backend's sign-out codes 10000 and 10003, and on an HTTP 401 refusal of a
// request that carried the stored token, the user is signed out locally first: "TARVO_Logout" is
// posted while the token is still stored, then the stored sign-in is removed; an answer to a request
// sent in an earlier sign-in (its session has ended, or it carried another token) ends nothing. A
// request of the account's own (Route::needsToken) is never sent without a stored token: it fails at
// once with `oauthExpireOrInvalid`, the user being signed out. Failures are logged at level error
// with passwords, codes, secret keys and tokens masked. No cache or retry.
//
// A session's answers act only in that session. A request made for a session (Route::madeForSession)
// sent while a user is signed in belongs to that session (or to the one Route::inSession names):
// once the session has ended (the user signs out, the account is deleted, the backend ends it) it is
// never sent, under way it is aborted, and neither of its callbacks runs any more, whatever its
// answer, the answer that ended the session included; one line of the run log says so. Requests not
// made for a session (signing in, signing up, documents, version checks) answer whatever happens.
// Replies larger than a few dozen kilobytes are decoded on a worker thread; the callbacks still
// come on the main thread.
class NetworkManager {
    struct Call;

public:
    static NetworkManager& default_();

    // The decoded envelope as the pipeline sees it: its code and message, and the caller's
    // success delivery bound to the decoded value.
    struct Decoded {
        std::optional<qint64> code;
        std::optional<QString> message;
        std::function<void()> deliverSuccess;
    };
    using Decoder = std::function<std::optional<Decoded>(const QByteArray& body, QString* error)>;
    using Failure = std::function<void(NetworkError)>;

    // A request as its sender holds it. cancel() (main thread) ends it where it is: not sent yet, it
    // never is; under way, it is aborted; answered, its answer is not delivered. Neither callback
    // runs afterwards. Harmless once the request has ended, and on a default-made one.
    class Request {
    public:
        Request() = default;
        void cancel() const;

    private:
        friend class NetworkManager;
        explicit Request(std::weak_ptr<Call> call) : m_call(std::move(call)) {}
        std::weak_ptr<Call> m_call;
    };

    template <APIRetable T>
    Request route(const Route& target, std::function<void(T)> success, Failure failure = {}) {
        return request(
            target,
            [success = std::move(success)](const QByteArray& body, QString* error) -> std::optional<Decoded> {
                std::optional<T> envelope = T::decode(body, error);
                if (!envelope) return std::nullopt;
                Decoded d{envelope->code, envelope->message, {}};
                d.deliverSuccess = [success, value = std::move(*envelope)]() {
                    if (success) success(value);
                };
                return d;
            },
            std::move(failure));
    }

    // The same request without envelope decoding: any response, whatever its status and body,
    // calls `success`; only a transport failure calls `failure` (with methodError).
    Request download(const Route& target, std::function<void()> success, Failure failure = {});

    // The request pipeline behind `route`: callable from any thread; the request is built and sent
    // on the main thread.
    Request request(const Route& target, Decoder decoder, Failure failure);

    // The signed-in session now, as a request binds to it (Route::inSession): a new number each
    // time a session ends ("TARVO_Logout").
    quint64 session() const { return m_session.load(); }

private:
    NetworkManager();
    Request start(std::shared_ptr<Call> call);
    void send(std::shared_ptr<Call> call);
    // Whether what the request does may still act: not cancelled, and its session (if it has one)
    // is the current one. A request that may not is dropped, with its one line in the run log.
    bool mayAct(const std::shared_ptr<Call>& call);
    // Runs `completion` on the main queue if the request may still act then.
    void deliver(const std::shared_ptr<Call>& call, std::function<void()> completion);
    // The failure callback through deliver(), after its line in the run log.
    void fail(const std::shared_ptr<Call>& call, const NetworkError& error, const std::optional<QString>& shownBody,
              const QString& cause);
    // Sent with the sign-in that is current: in this session, with the token stored now.
    bool sentInThisSignIn(const Call& call) const;
    struct Reading;
    static Reading read(const Call& call, const QByteArray& body);
    void handleRoute(const std::shared_ptr<Call>& call, class QNetworkReply* reply);
    void finishRoute(const std::shared_ptr<Call>& call, Reading reading);
    void handleDownload(const std::shared_ptr<Call>& call, class QNetworkReply* reply);
    // Answers a request that needs the token while none is stored, without sending it.
    void refuseSignedOut(const std::shared_ptr<Call>& call, const QUrl& url);
    QNetworkAccessManager* manager();

    // Ends the session: its requests under way are aborted, its others are never sent.
    void endSession();

    QNetworkAccessManager* m_manager = nullptr;
    std::atomic<quint64> m_session{1};
    // The requests under way that belong to a session. Main thread only.
    QList<std::weak_ptr<Call>> m_sessionCalls;
};

// The pipeline's global entry, as callers write it: Network().route<APIRetStruct<User>>(...).
inline NetworkManager& Network() { return NetworkManager::default_(); }

#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The error of every backend request: the backend refused (`serverError`), or the request failed on
// this side or its answer was unusable (`innerError`). `errorDescription()` is the text the screens
// show.
class NetworkError {
public:
    enum class Case { serverError, innerError };

    class ServerErrorReason {
    public:
        enum class Kind { responseError, noNetworkError };
        // The envelope's code and message.
        static ServerErrorReason responseError(qint64 code, QString msg) { return {Kind::responseError, code, std::move(msg)}; }
        static ServerErrorReason noNetworkError() { return {Kind::noNetworkError, 0, {}}; }

        Kind kind() const { return m_kind; }
        qint64 code() const { return m_code; }
        const QString& msg() const { return m_msg; }
        // The backend's own message for `responseError`, exactly as sent; the localised network text otherwise.
        QString localizedDescription() const;
        bool operator==(const ServerErrorReason&) const = default;

    private:
        ServerErrorReason(Kind kind, qint64 code, QString msg) : m_kind(kind), m_code(code), m_msg(std::move(msg)) {}
        Kind m_kind;
        qint64 m_code;
        QString m_msg;
    };

    enum class InnerErrorReason { oauthExpireOrInvalid, otherError, dataIsEmpty, methodError };
    static QString localizedDescription(InnerErrorReason reason);

    static NetworkError serverError(ServerErrorReason reason) { return NetworkError(std::move(reason)); }
    static NetworkError innerError(InnerErrorReason reason) { return NetworkError(reason); }

    Case kind() const { return m_case; }
    bool isServerError() const { return m_case == Case::serverError; }
    // Meaningful for the matching case only.
    const ServerErrorReason& serverReason() const { return m_server; }
    InnerErrorReason innerReason() const { return m_inner; }

    QString errorDescription() const;
    QString localizedDescription() const { return errorDescription(); }
    bool operator==(const NetworkError& other) const;

    // `errorDescription()` as a log line writes it: a refusal as its code and the shape of the
    // backend's message ("code 500: <text, 12 characters>"), any other error by its own text.
    QString descriptionForLog() const;
    // A text made from this error's message, as a log line writes it: its length only.
    QString forLog(const QString& text) const;

private:
    explicit NetworkError(ServerErrorReason reason) : m_case(Case::serverError), m_server(std::move(reason)) {}
    explicit NetworkError(InnerErrorReason reason)
        : m_case(Case::innerError), m_server(ServerErrorReason::noNetworkError()), m_inner(reason) {}

    Case m_case;
    ServerErrorReason m_server;
    InnerErrorReason m_inner = InnerErrorReason::otherError;
};

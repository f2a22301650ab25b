#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>

// Keeps secrets out of log lines: passwords, verification codes, beta secret keys, access tokens
// and the account names of sign-ins are replaced by a fixed mask wherever a failed request is logged (parameters, address,
// reply body, transport error text).
class LogRedaction {
public:
    static inline const QString mask = QStringLiteral("******");

    // Request parameters with the values of "password", "code", "secretKey", "token" and "account"
    // masked, at any depth.
    static QJsonValue maskParameters(const QJsonValue& parameters);
    // The same masks on the query of an address.
    static QString maskedUrl(const QUrl& url);
    // A reply body parsed as JSON, as compact text, with credentials ("token", "password",
    // "secretKey", ...) masked at any depth; with `maskResult` the whole "result" is masked (replies
    // that carry the user's record and token). None when the body is not JSON.
    static std::optional<QString> maskedJsonBody(const QByteArray& body, bool maskResult);
    // A free text (a transport error's description) with every form of `url` replaced by its masked form.
    static QString scrub(QString text, const QUrl& url);
};

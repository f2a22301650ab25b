#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Keeps secrets out of log lines: passwords, verification codes, beta secret keys, access tokens
// and the account identifiers (e-mail address, phone number) are replaced by a fixed mask wherever a
// failed request is logged (parameters, reply body, a backend's message), and every address a line
// shows follows one rule, `addressForLog`: its scheme, host, port and path, never its user-info,
// query or fragment. Key names match whatever their case ("Token", "PASSWORD"), and a reply is also
// searched for the request's own secrets, so one echoed under an unexpected key, inside a message,
// as a number or as a key is masked as well.
class LogRedaction {
public:
    static inline const QString mask = QStringLiteral("******");
    // A log line carries at most this much of a text that comes from outside.
    static constexpr qsizetype kExcerptChars = 600;

    // Request parameters with the values of "password", "code", "secretKey", "token" and the account
    // identifiers masked, at any depth.
    static QJsonValue maskParameters(const QJsonValue& parameters);
    // The values `maskParameters` hides, as text: what a reply must not show either.
    static QStringList secretValues(const QJsonValue& parameters);
    // An address as a log line shows it: scheme, host, port and path, without user-info, query or
    // fragment, cut to an excerpt. Wherever an "@" stands in the address, nothing up to the last one
    // is shown, however Qt split it ("https://user:2024/password@host", "https:user:password@host",
    // "user:password@host"); the scheme stays when it names a host ("https", "mailto", ...). When the
    // last "@" stands after a "?" or "#", what follows it may be the query's or fragment's text and
    // what precedes it a password holding that "?" or "#": only the scheme and the mask are shown
    // ("https://******"). An encoded "%40" is no "@". An address without "@" keeps its path as written.
    static QString addressForLog(const QUrl& url);
    // A reply body parsed as JSON, as compact text, with the values of every key that names a
    // credential or an account identifier masked at any depth, whatever its case or prefix ("token",
    // "accessToken", "password", "secretKey", "accessKey", "session", "authorization", "signature",
    // "cookie", "account", "userEmail", "phoneNumber", "mobile", ...), and `knownSecrets` masked wherever the reply
    // echoes them: inside a text value, inside a key, and as a number whose value is the secret
    // (482913 for the code "482913"; 4829130 is another number and stays). The envelope's "code" is the
    // backend's status and stays. With `maskResult` the whole "result" is masked (replies that carry
    // the user's record and token). None when the body is not JSON.
    static std::optional<QString> maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets = {});
    // A free text (a transport error's description) with every form of `url` replaced by
    // `addressForLog`'s, its user-info and query left nowhere in it, and any other address in it
    // treated as `scrubText` does.
    static QString scrub(QString text, const QUrl& url);
    // A free text (what Qt or a child process prints, a backend's message) with every address in it
    // shown as `addressForLog` shows it: a word holding "://" from its scheme on, or a word with an
    // "@" after a ":" (a user-info written without "//"). An address Qt cannot read becomes the mask.
    static QString scrubText(const QString& text);
    // `text` with each of `secrets` (of 4 characters or more) masked wherever it stands, whatever
    // its case.
    static QString withoutSecrets(QString text, const QStringList& secrets);
    // A backend's message as a log line writes it: the request's own secrets masked, as in the
    // request's reply body, and its addresses as `scrubText` shows them.
    static QString backendMessage(const QString& message, const QStringList& secrets);
    // `text` cut to `maxChars`, saying how long it was.
    static QString excerpt(const QString& text, qsizetype maxChars = kExcerptChars);
};

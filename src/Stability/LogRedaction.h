#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Keeps secrets out of the run log, which goes with every feedback. Two rules work together:
//
// - What is known is masked wherever it stands. Every secret the application holds or is handed
//   (the access token, a typed password, a verification code, a beta key, the account's e-mail
//   address and phone number, and the user-info, query and fragment values of every address the
//   backend hands out) is remembered from the moment it arrives, and every line that reaches the
//   run log has each one replaced by a fixed mask, whatever its case, as given, percent-encoded
//   (either case of hex, "+" for a blank), percent-decoded and JSON-escaped.
// - Every address a line shows follows one rule, `addressForLog`: its scheme, host, port and path,
//   never its user-info, query or fragment; free text is read for addresses by `scrubText`.
//
// Request parameters and reply bodies are masked by their keys as well (`maskParameters`,
// `maskedJsonBody`). Every function may be called from any thread.
class LogRedaction {
public:
    static inline const QString mask = QStringLiteral("******");
    // A log line carries at most this much of a text that comes from outside.
    static constexpr qsizetype kExcerptChars = 600;
    // Shorter values would mask ordinary words and numbers all over a line: they are never masked
    // as known secrets.
    static constexpr qsizetype kMinSecretChars = 4;
    // The most secrets kept in mind; beyond it the oldest are forgotten first.
    static constexpr qsizetype kMaxKnownSecrets = 4096;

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
    // credential or an account identifier masked at any depth, whatever its spelling (case, "-",
    // "_", a prefix: "token", "accessToken", "password", "secretKey", "x-api-key", "private_key",
    // "session", "authorization", "signature", "cookie", "bearer", "jwt", "passphrase", "pin",
    // "otp", "account", "userEmail", "phoneNumber", "mobile", ...), every text value that is an
    // e-mail address or a phone number masked whatever its key, every text value's addresses shown
    // by `scrubText`, and `knownSecrets` masked wherever the reply echoes them: inside a text value,
    // inside a key, and as a number whose value is the secret (482913 for the code "482913"; 4829130
    // is another number and stays). The envelope's "code" is the backend's status and stays. With
    // `maskResult` the whole "result" is masked (replies that carry the user's record and token).
    // None when the body is not JSON.
    static std::optional<QString> maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets = {});
    // A free text (a transport error's description) with every form of `url` replaced by
    // `addressForLog`'s, its user-info and query left nowhere in it, and the rest as `scrubText`
    // shows it.
    static QString scrub(QString text, const QUrl& url);
    // A whole free-text line as the run log may keep it (what Qt or a child process prints, a
    // backend's message): every known secret masked in every form (`withoutKnownSecrets`), then
    // every address shown as `addressForLog` shows it. An address is a word holding "://" (also
    // written "\/\/" inside JSON text), a word starting "//" (scheme-relative), a word with an "@"
    // after a ":" or followed by a "/" ("user@host/path"), or a path or host with a query or
    // fragment ("/apis/x?secretKey=...", "host/path?token=..."); an address Qt cannot read becomes
    // the mask. In any other word with a query ("host?token=..."), the values of parameters whose
    // key names a secret are masked.
    static QString scrubText(const QString& text);
    // `text` with each of `secrets` (of `kMinSecretChars` or more) masked wherever it stands,
    // whatever its case.
    static QString withoutSecrets(QString text, const QStringList& secrets);
    // A backend's message as a log line writes it: the request's own secrets masked, as in the
    // request's reply body, and the rest as `scrubText` shows it.
    static QString backendMessage(const QString& message, const QStringList& secrets);
    // `text` cut to `maxChars`, saying how long it was.
    static QString excerpt(const QString& text, qsizetype maxChars = kExcerptChars);

    // Known secrets. A secret is remembered with every form it may be printed in; values shorter
    // than `kMinSecretChars` are left out.
    static void rememberSecret(const QString& secret);
    static void rememberSecrets(const QStringList& secrets);
    // The user name and password of an address, and the values of its query and fragment: those
    // whose key names a secret always, any other unless it reads as an ordinary word or number (only
    // letters, "-" and "_"; only digits and dots with at least one dot; or fewer than 7 digits).
    static void rememberAddress(const QString& address);
    // What a backend's reply hands out: the text values under a key that names a credential; those
    // under a key naming an account identifier, and every e-mail address or phone number, unless they
    // read as an ordinary word; and every address standing in a text value (`rememberAddress`).
    static void rememberReply(const QByteArray& body);
    // `text` with every known secret masked in every form. Returns `text` itself, at the cost of one
    // atomic read, while nothing is known.
    static QString withoutKnownSecrets(const QString& text);
};

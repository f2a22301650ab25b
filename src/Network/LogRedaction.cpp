#include "Network/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace {
// Key names as lower case; a key matches whatever its case.
const QSet<QString>& parameterKeys() {
    // Credentials, and the account identifiers (e-mail address, phone number) a sign-in names.
    static const QSet<QString> keys{QStringLiteral("password"), QStringLiteral("code"), QStringLiteral("secretkey"),
                                    QStringLiteral("token"),    QStringLiteral("account"), QStringLiteral("email"),
                                    QStringLiteral("phone"),    QStringLiteral("mobile")};
    return keys;
}

// In replies "code" is the envelope's status, not a secret.
const QSet<QString>& replyKeys() {
    static const QSet<QString> keys{QStringLiteral("account"), QStringLiteral("email"), QStringLiteral("phone"),
                                    QStringLiteral("mobile")};
    return keys;
}

bool isParameterKey(const QString& key) { return parameterKeys().contains(key.toLower()); }

// Reply keys that name a credential under any spelling: "token", "accessToken", "Token",
// "session", "sessionId", "password", "secretKey", "clientSecret".
bool isReplyKey(const QString& key) {
    const QString lower = key.toLower();
    if (replyKeys().contains(lower)) return true;
    for (const char* part : {"token", "password", "secret", "session"}) {
        if (lower.contains(QLatin1String(part))) return true;
    }
    return false;
}

// Shorter values would mask ordinary words and numbers all over a line.
constexpr qsizetype kMinSecretChars = 4;

QString withoutSecrets(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        if (secret.size() >= kMinSecretChars) text.replace(secret, LogRedaction::mask, Qt::CaseInsensitive);
    }
    return text;
}

// A number as the logged body writes it.
QString numberText(const QJsonValue& number) {
    const QByteArray json = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A secret written as a decimal integer, as a JSON number of the same value is written: without a
// "+" and without leading zeros ("0482913" sent as text comes back as 482913).
QString asJsonInteger(const QString& secret) {
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)0*([0-9]+)")));
    const QRegularExpressionMatch m = integer.match(secret);
    if (!m.hasMatch()) return secret;
    const QString sign = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    return sign + m.captured(2);
}

// A number is the echo of a secret when it is that secret's value, not when its digits merely hold
// the secret's: 4829130 is another number than 482913. Short numbers are never masked, as short
// secrets are not (the envelope's "code":0, counts, flags).
bool isSecretNumber(const QJsonValue& number, const QStringList& secrets) {
    const QString text = numberText(number);
    if (text.size() < kMinSecretChars) return false;
    for (const QString& secret : secrets) {
        if (secret.size() < kMinSecretChars) continue;
        if (text == secret || text == asJsonInteger(secret)) return true;
    }
    return false;
}

// A key that masking changed, made different from every key of the object (the original ones
// and those already written), so that no entry is lost: "******", "****** 2", ...
QString freeKey(const QString& key, const QJsonObject& original, const QJsonObject& written) {
    QString candidate = key;
    for (int n = 2; original.contains(candidate) || written.contains(candidate); ++n) candidate = key + QStringLiteral(" %1").arg(n);
    return candidate;
}

template <typename IsSecretKey>
QJsonValue maskKeys(const QJsonValue& value, const IsSecretKey& isSecret, const QStringList& knownSecrets) {
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        QJsonObject out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue masked = isSecret(it.key()) ? QJsonValue(LogRedaction::mask) : maskKeys(it.value(), isSecret, knownSecrets);
            const QString key = withoutSecrets(it.key(), knownSecrets);
            out.insert(key == it.key() ? key : freeKey(key, o, out), masked);
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) a[i] = maskKeys(a.at(i), isSecret, knownSecrets);
        return a;
    }
    if (knownSecrets.isEmpty()) return value;
    if (value.isString()) return withoutSecrets(value.toString(), knownSecrets);
    if (value.isDouble() && isSecretNumber(value, knownSecrets)) return LogRedaction::mask;
    return value;
}

void collectSecrets(const QJsonValue& value, QStringList& out) {
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!isParameterKey(it.key())) {
                collectSecrets(it.value(), out);
                continue;
            }
            if (it.value().isString()) out << it.value().toString();
            else if (it.value().isDouble()) out << QString::number(it.value().toDouble(), 'g', 17);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) collectSecrets(v, out);
    }
}
} // namespace

QJsonValue LogRedaction::maskParameters(const QJsonValue& parameters) { return maskKeys(parameters, isParameterKey, {}); }

QStringList LogRedaction::secretValues(const QJsonValue& parameters) {
    QStringList out;
    collectSecrets(parameters, out);
    out.removeDuplicates();
    return out;
}

QString LogRedaction::maskedUrl(const QUrl& url) {
    if (!url.hasQuery()) return url.toString(QUrl::FullyEncoded);
    QUrlQuery query(url);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (auto& item : items) {
        if (isParameterKey(item.first)) item.second = mask;
    }
    QUrlQuery masked;
    masked.setQueryItems(items);
    QUrl copy = url;
    copy.setQuery(masked);
    return copy.toString(QUrl::FullyEncoded);
}

QString LogRedaction::addressForLog(const QUrl& url) {
    // Read on the address as written, not on Qt's split of it: a user-info Qt does not recognise
    // ("https:alice:pw@host", "alice:pw@host", a raw "/", "?" or "#" in the password) lands in what
    // Qt takes for the host and port, the path, the query or the fragment ("https://alice:2024/pw@host"
    // reads as host "alice", port 2024). So wherever an "@" stands, nothing up to the last one is
    // logged. Percent-encoded ("%40") it separates nothing and stays. An address Qt cannot read at
    // all shows nothing of itself.
    QString text = url.toString(QUrl::FullyEncoded);
    // Qt's query or fragment starts at the first raw "?" or "#": neither stands raw before it (Qt
    // writes them as "%3F" and "%23" anywhere else).
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const qsizetype tail = text.indexOf(queryOrFragment);
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString scheme = url.scheme();
        const qsizetype schemeEnd = scheme.isEmpty() ? 0 : scheme.size() + 1;
        qsizetype start = schemeEnd;
        while (start < text.size() && text.at(start) == QLatin1Char('/')) ++start;
        // Without "//" after it, a scheme that names no host may be the user name itself
        // ("alice:pw@host" reads as the scheme "alice"): it goes with the rest.
        static const QSet<QString> hostSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                               QStringLiteral("ws"),   QStringLiteral("wss"),   QStringLiteral("mailto")};
        const bool keepScheme = scheme.isEmpty() || start - schemeEnd >= 2 || hostSchemes.contains(scheme.toLower());
        const QString prefix = keepScheme ? text.left(start) : QString();
        // An "@" after the first "?" or "#" is either the query's or fragment's own text, so what
        // follows it is theirs, or it ends a user-info whose password holds that "?" or "#", so what
        // stands before it is a secret. Neither reading can be ruled out: only the scheme is shown,
        // and the mask says that the rest was withheld.
        if (tail >= 0 && at > tail) return excerpt(prefix + mask);
        text = prefix + text.mid(at + 1);
    }
    // The query and fragment never reach the line.
    const qsizetype end = text.indexOf(queryOrFragment);
    if (end >= 0) text.truncate(end);
    return excerpt(text);
}

std::optional<QString> LogRedaction::maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;
    QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    value = maskKeys(value, isReplyKey, knownSecrets);
    // The envelope's "code" is the backend's status, which the line is there to show, not an echo.
    const QJsonValue status = doc.isObject() ? doc.object().value(QStringLiteral("code")) : QJsonValue();
    if (status.isDouble() && value.toObject().contains(QStringLiteral("code"))) {
        QJsonObject o = value.toObject();
        o.insert(QStringLiteral("code"), status);
        value = o;
    }
    if (maskResult && value.isObject()) {
        QJsonObject o = value.toObject();
        if (o.contains(QStringLiteral("result")) && !o.value(QStringLiteral("result")).isNull()) {
            o.insert(QStringLiteral("result"), mask);
        }
        value = o;
    }
    const QJsonDocument out = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
}

QString LogRedaction::scrub(QString text, const QUrl& url) {
    if (!url.hasQuery()) return text;
    const QString masked = maskedUrl(url);
    for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()}) {
        if (!form.isEmpty()) text.replace(form, masked);
    }
    // Whatever form the text used, no query value of a secret parameter survives.
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (isParameterKey(item.first) && item.second.size() >= kMinSecretChars) text.replace(item.second, mask);
    }
    return text;
}

QString LogRedaction::excerpt(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    return text.left(maxChars) + QStringLiteral("…(%1 characters)").arg(text.size());
}

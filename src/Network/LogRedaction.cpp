#include "Network/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

template <typename IsSecretKey>
QJsonValue maskKeys(const QJsonValue& value, const IsSecretKey& isSecret, const QStringList& knownSecrets) {
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (isSecret(it.key())) it.value() = LogRedaction::mask;
            else it.value() = maskKeys(it.value(), isSecret, knownSecrets);
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) a[i] = maskKeys(a.at(i), isSecret, knownSecrets);
        return a;
    }
    if (value.isString() && !knownSecrets.isEmpty()) return withoutSecrets(value.toString(), knownSecrets);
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
    // Qt drops the user-info of an authority ("scheme://user:password@host"). Written without "//",
    // the same user-info stands at the start of the path ("https:alice:pw@host/x",
    // "mailto:alice:pw@host"), or takes the place of the scheme ("alice:pw@host/x" reads as the
    // scheme "alice"), and Qt knows nothing of it: a raw "/" in the password splits the path there,
    // a raw "?" or "#" sends the rest of the address, host included, into the query or fragment.
    if (!url.host().isEmpty())
        return excerpt(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded));
    QString text = url.toString(QUrl::FullyEncoded);
    const QString scheme = url.scheme();
    const bool hasScheme = !scheme.isEmpty() && text.startsWith(scheme + QLatin1Char(':'), Qt::CaseInsensitive);
    qsizetype start = hasScheme ? scheme.size() + 1 : 0;
    // "alice:pw@host": the "scheme" is the user name, unless slashes follow it ("file:///tmp/a").
    const bool schemeIsUser = hasScheme && (start >= text.size() || text.at(start) != QLatin1Char('/'));
    while (start < text.size() && text.at(start) == QLatin1Char('/')) ++start;
    static const QSet<QString> hostSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                           QStringLiteral("ws"),   QStringLiteral("wss"),   QStringLiteral("mailto")};
    const bool keepScheme = hasScheme && hostSchemes.contains(scheme.toLower());
    qsizetype firstEnd = start;
    while (firstEnd < text.size() && !QStringLiteral("/?#").contains(text.at(firstEnd))) ++firstEnd;
    const QStringView first = QStringView(text).mid(start, firstEnd - start);
    // An "@" or ":" in the first segment, or a user name standing as the scheme, opens a user-info
    // ("host:8443" cannot be told from "alice:1234", so a port counts too). The user-info then runs
    // to the last "@" of the whole address: the password may hold any of "/", "?", "#" and "@"
    // raw, and an "@" further on in a path is better lost from the line than a password kept.
    const bool userInfo = (schemeIsUser && !keepScheme) || first.contains(QLatin1Char('@')) || first.contains(QLatin1Char(':'));
    const qsizetype at = userInfo ? text.lastIndexOf(QLatin1Char('@')) : -1;
    // Cut from inside what Qt took for the fragment, the address's own "#" stands there as "%23".
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    const bool cutInFragment = hash >= 0 && at > hash;
    if (at >= start) text = (keepScheme ? text.left(start) : QString()) + text.mid(at + 1);
    // The query and fragment never reach the line.
    qsizetype tail = -1;
    for (const QString& mark : {QStringLiteral("?"), QStringLiteral("#"), cutInFragment ? QStringLiteral("%23") : QString()}) {
        const qsizetype i = mark.isEmpty() ? -1 : text.indexOf(mark, 0, Qt::CaseInsensitive);
        if (i >= 0 && (tail < 0 || i < tail)) tail = i;
    }
    if (tail >= 0) text.truncate(tail);
    return excerpt(text);
}

std::optional<QString> LogRedaction::maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;
    QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    value = maskKeys(value, isReplyKey, knownSecrets);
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

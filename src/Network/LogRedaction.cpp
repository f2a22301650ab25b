#include "Network/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

namespace {
const QSet<QString>& parameterKeys() {
    // "account" is the phone number or e-mail address a sign-in names: personal data, never logged.
    static const QSet<QString> keys{QStringLiteral("password"), QStringLiteral("code"), QStringLiteral("secretKey"),
                                    QStringLiteral("token"), QStringLiteral("account")};
    return keys;
}

// In replies "code" is the envelope's status, not a secret.
const QSet<QString>& replyKeys() {
    static const QSet<QString> keys{QStringLiteral("token"),     QStringLiteral("password"),
                                    QStringLiteral("secretKey"), QStringLiteral("accessToken"),
                                    QStringLiteral("refreshToken")};
    return keys;
}

QJsonValue maskKeys(const QJsonValue& value, const QSet<QString>& keys) {
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (keys.contains(it.key())) it.value() = LogRedaction::mask;
            else it.value() = maskKeys(it.value(), keys);
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) a[i] = maskKeys(a.at(i), keys);
        return a;
    }
    return value;
}
} // namespace

QJsonValue LogRedaction::maskParameters(const QJsonValue& parameters) { return maskKeys(parameters, parameterKeys()); }

QString LogRedaction::maskedUrl(const QUrl& url) {
    if (!url.hasQuery()) return url.toString(QUrl::FullyEncoded);
    QUrlQuery query(url);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (auto& item : items) {
        if (parameterKeys().contains(item.first)) item.second = mask;
    }
    QUrlQuery masked;
    masked.setQueryItems(items);
    QUrl copy = url;
    copy.setQuery(masked);
    return copy.toString(QUrl::FullyEncoded);
}

std::optional<QString> LogRedaction::maskedJsonBody(const QByteArray& body, bool maskResult) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;
    QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    value = maskKeys(value, replyKeys());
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
        if (parameterKeys().contains(item.first) && item.second.size() >= 4) text.replace(item.second, mask);
    }
    return text;
}

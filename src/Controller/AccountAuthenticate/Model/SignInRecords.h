/*
 * Turns two backend answers into plain structs and back into JSON. Both fromJson functions first
 * insist on a JSON object, then read their keys through requiredField, and give up at the first
 * key that fails, with the reason left in the error text. The toJson functions write the same
 * keys, so what they produce can be decoded again.
 */
#pragma once
#include "Network/JsonCoding.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace SignInRecordsDetail {
// Runs the optional-field decoder and then turns its "decoded, but no value" result into a
// failure. The output is assigned only on success, so a failed call leaves it as it was.
template <typename T>
bool requiredField(const QJsonObject& object, const QString& key, T& out, QString* error) {
    std::optional<T> value;
    if (!decodeOptionalField(object, key, value, error)) return false;
    if (!value) {
        JsonCodingDetail::setError(error, QStringLiteral("No value associated with key \"%1\".").arg(key));
        return false;
    }
    out = std::move(*value);
    return true;
}
} // namespace SignInRecordsDetail

// A legal document of the backend (privacy policy, user agreement): all three keys are required.
struct SysArticle {
    QString name;
    QString url;
    double longUpdateTime = 0;

    static std::optional<SysArticle> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isObject()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
            return std::nullopt;
        }
        const QJsonObject o = value.toObject();
        // Filled key by key, but a failure returns none, so a half-read article never reaches the
        // caller.
        SysArticle a;
        using SignInRecordsDetail::requiredField;
        if (!requiredField(o, QStringLiteral("name"), a.name, error)) return std::nullopt;
        if (!requiredField(o, QStringLiteral("url"), a.url, error)) return std::nullopt;
        if (!requiredField(o, QStringLiteral("longUpdateTime"), a.longUpdateTime, error)) return std::nullopt;
        return a;
    }
    QJsonValue toJson() const {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("url"), url},
                           {QStringLiteral("longUpdateTime"), longUpdateTime}};
    }
};

// The answer to a code request: how many seconds to wait before another code may be requested.
struct SendCode {
    // No range is checked here. CountdownService::resetAndStart does its own check: it starts
    // nothing below 1 and caps the length at kMaxCountdownSeconds.
    double time = 0;

    static std::optional<SendCode> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isObject()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
            return std::nullopt;
        }
        SendCode s;
        if (!SignInRecordsDetail::requiredField(value.toObject(), QStringLiteral("time"), s.time, error)) return std::nullopt;
        return s;
    }
    QJsonValue toJson() const { return QJsonObject{{QStringLiteral("time"), time}}; }
};

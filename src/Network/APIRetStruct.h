#pragma once
#include "Network/JsonCoding.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <optional>

namespace EnvelopeDetail {
// The body as a JSON object; anything else (not JSON, not UTF-8, an array, an HTML page) fails.
inline std::optional<QJsonObject> parseObject(const QByteArray& body, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        JsonCodingDetail::setError(error, QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (%1 at offset %2)")
                                              .arg(parseError.errorString())
                                              .arg(parseError.offset));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
        return std::nullopt;
    }
    return doc.object();
}
} // namespace EnvelopeDetail

// The envelope of every backend answer with one result: {"result", "code", "message"}, each
// optional; other keys are ignored. A present result of the wrong shape fails the whole envelope.
template <typename T>
struct APIRetStruct {
    using Result = T;

    std::optional<T> result;
    std::optional<qint64> code;
    std::optional<QString> message;

    static std::optional<APIRetStruct> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isObject()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        APIRetStruct out;
        if (!decodeOptionalField(object, QStringLiteral("result"), out.result, error)) return std::nullopt;
        if (!decodeOptionalField(object, QStringLiteral("code"), out.code, error)) return std::nullopt;
        if (!decodeOptionalField(object, QStringLiteral("message"), out.message, error)) return std::nullopt;
        return out;
    }

    static std::optional<APIRetStruct> decode(const QByteArray& body, QString* error) {
        const auto object = EnvelopeDetail::parseObject(body, error);
        if (!object) return std::nullopt;
        return fromJson(*object, error);
    }

    // Only the fields that are present.
    QJsonValue toJson() const {
        QJsonObject object;
        if (result) object.insert(QStringLiteral("result"), JsonCoding<T>::encode(*result));
        if (code) object.insert(QStringLiteral("code"), *code);
        if (message) object.insert(QStringLiteral("message"), *message);
        return object;
    }
    QByteArray encode() const { return QJsonDocument(toJson().toObject()).toJson(QJsonDocument::Compact); }
};

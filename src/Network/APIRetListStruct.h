#pragma once
#include "Network/APIRetStruct.h"

#include <QList>

// The envelope with a list of results: a missing or null "result" gives the empty list; a present
// one must be an array whose every element decodes, or the whole envelope fails.
template <typename T>
struct APIRetListStruct {
    using Result = T;

    QList<T> result;
    std::optional<qint64> code;
    std::optional<QString> message;

    static std::optional<APIRetListStruct> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isObject()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        APIRetListStruct out;
        std::optional<QList<T>> list;
        if (!decodeOptionalField(object, QStringLiteral("result"), list, error)) return std::nullopt;
        if (list) out.result = std::move(*list);
        if (!decodeOptionalField(object, QStringLiteral("code"), out.code, error)) return std::nullopt;
        if (!decodeOptionalField(object, QStringLiteral("message"), out.message, error)) return std::nullopt;
        return out;
    }

    static std::optional<APIRetListStruct> decode(const QByteArray& body, QString* error) {
        const auto object = EnvelopeDetail::parseObject(body, error);
        if (!object) return std::nullopt;
        return fromJson(*object, error);
    }

    // The list is always written; code and message only when present.
    QJsonValue toJson() const {
        QJsonObject object;
        object.insert(QStringLiteral("result"), JsonCoding<QList<T>>::encode(result));
        if (code) object.insert(QStringLiteral("code"), *code);
        if (message) object.insert(QStringLiteral("message"), *message);
        return object;
    }
    QByteArray encode() const { return QJsonDocument(toJson().toObject()).toJson(QJsonDocument::Compact); }
};

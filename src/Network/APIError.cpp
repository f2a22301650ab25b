/*
 * Converts an error record to and from a JSON object, giving up with a description in `error` when
 * the value is no object, a key is absent or a type is wrong.
 */
#include "Network/APIError.h"

#include "Network/JsonCoding.h"

std::optional<APIError> APIError::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    // Presence is checked first so that the message can name the key; the decoders below name only
    // the expected type.
    for (const char* key : {"code", "message", "timestamp"}) {
        if (!object.contains(QLatin1String(key)) || object.value(QLatin1String(key)).isNull()) {
            JsonCodingDetail::setError(error, QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
            return std::nullopt;
        }
    }
    const auto code = JsonCoding<qint64>::decode(object.value(QStringLiteral("code")), error);
    const auto message = JsonCoding<QString>::decode(object.value(QStringLiteral("message")), error);
    const auto timestamp = JsonCoding<qint64>::decode(object.value(QStringLiteral("timestamp")), error);
    // All three were decoded by now, so with several wrong types `error` holds the last failure.
    if (!code || !message || !timestamp) return std::nullopt;
    return APIError{*code, *message, *timestamp};
}

QJsonValue APIError::toJson() const {
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                       {QStringLiteral("timestamp"), timestamp}};
}

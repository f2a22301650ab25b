/*
 * Converts one registered serial number between its JSON object and the struct, both ways.
 * Decoding stops at the first key that fails and returns nothing, with the reason in `error` if
 * the caller passed one. Encoding writes the same keys back.
 */
#include "Controller/Account/Model/SerialNumber.h"

#include <QJsonObject>

namespace {
// Checks the type only, so an empty text passes. `out` is written only on success.
bool requiredText(const QJsonObject& o, const char* key, QString& out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) {
        if (error) *error = QStringLiteral("SerialNumber: key \"%1\" is missing or not a text").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}
} // namespace

std::optional<SerialNumber> SerialNumber::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        if (error) *error = QStringLiteral("SerialNumber: not an object");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    SerialNumber s;
    if (!requiredText(o, "id", s.id, error) || !requiredText(o, "sn", s.sn, error) ||
        !requiredText(o, "updateTime", s.updateTime, error) || !requiredText(o, "createTime", s.createTime, error)) {
        return std::nullopt;
    }
    const QJsonValue type = o.value(QStringLiteral("productType"));
    // A missing key and an explicit null both leave productType unset, while "" is kept as a
    // present text.
    if (!type.isUndefined() && !type.isNull()) {
        if (!type.isString()) {
            if (error) *error = QStringLiteral("SerialNumber: key \"productType\" is not a text");
            return std::nullopt;
        }
        s.productType = type.toString();
    }
    return s;
}

QJsonValue SerialNumber::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("sn"), sn);
    // An unset productType leaves its key out instead of writing null; fromJson reads both alike.
    if (productType) o.insert(QStringLiteral("productType"), *productType);
    o.insert(QStringLiteral("updateTime"), updateTime);
    o.insert(QStringLiteral("createTime"), createTime);
    return o;
}

/*
 * Converts one product record between JSON and typed optional fields, and compares two such
 * records. Reading runs as a chain of checks that stops at the first present key of the wrong
 * type, so a caller gets either a complete record or none. Writing skips fields without a value,
 * so an absent key is still absent after a round trip.
 */
#include "Controller/Device/Manager/Product.h"

#include <QJsonObject>

namespace {

// Absent and null both succeed and leave `out` untouched. For example, "id": 5 fails with a
// message naming the key, while "id": "" yields a present but empty text.
bool readText(const QJsonObject& o, const char* key, std::optional<QString>& out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) {
        if (error) *error = QStringLiteral("Product: key \"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

} // namespace

std::optional<Product> Product::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        if (error) *error = QStringLiteral("Product: not an object");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    Product p;
    if (!readText(o, "id", p.id, error) || !readText(o, "productName", p.productName, error) ||
        !readText(o, "productType", p.productType, error) || !readText(o, "productColor", p.productColor, error) ||
        !readText(o, "bdAddr", p.bdAddr, error) || !readText(o, "serialNum", p.serialNum, error)) {
        return std::nullopt;
    }
    const QJsonValue version = o.value(QStringLiteral("firmwareVersion"));
    if (!version.isUndefined() && !version.isNull()) {
        // A version sent as a quoted "3" fails the whole record instead of being converted.
        if (!version.isDouble()) {
            if (error) *error = QStringLiteral("Product: key \"firmwareVersion\" is not a number");
            return std::nullopt;
        }
        p.firmwareVersion = version.toDouble();
    }
    return p;
}

QJsonValue Product::toJson() const {
    QJsonObject o;
    auto put = [&o](const char* key, const auto& field) {
        if (field) o.insert(QLatin1String(key), QJsonValue(*field));
    };
    put("id", id);
    put("productName", productName);
    put("productType", productType);
    put("productColor", productColor);
    put("bdAddr", bdAddr);
    put("serialNum", serialNum);
    put("firmwareVersion", firmwareVersion);
    return o;
}

// Optionals are equal when both are empty or both hold equal values, so a missing name differs
// from an empty one.
bool Product::sameRecord(const Product& other) const {
    return id == other.id && productName == other.productName && productType == other.productType &&
           productColor == other.productColor && bdAddr == other.bdAddr && serialNum == other.serialNum &&
           firmwareVersion == other.firmwareVersion;
}

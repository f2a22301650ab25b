#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// How a result type of the backend is read from and written to JSON. A record type provides
//   static std::optional<R> fromJson(const QJsonValue& value, QString* error);
//   QJsonValue toJson() const;
// and the plain types below are covered here. Decoding is strict: a value of the wrong JSON type
// fails (and names the expected type in `error`, never the value itself, so secrets in a reply
// cannot reach a log through a decoding error).
template <typename T>
struct JsonCoding {
    static std::optional<T> decode(const QJsonValue& value, QString* error) { return T::fromJson(value, error); }
    static QJsonValue encode(const T& value) { return value.toJson(); }
};

namespace JsonCodingDetail {
inline void setError(QString* error, const QString& text) {
    if (error) *error = text;
}
// A JSON number that holds a whole value within 64 bits.
inline std::optional<qint64> integerOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong) return v.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<qint64>(d);
}
} // namespace JsonCodingDetail

template <>
struct JsonCoding<QString> {
    static std::optional<QString> decode(const QJsonValue& value, QString* error) {
        if (!value.isString()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode String but found another type."));
            return std::nullopt;
        }
        return value.toString();
    }
    static QJsonValue encode(const QString& value) { return value; }
};

template <>
struct JsonCoding<bool> {
    static std::optional<bool> decode(const QJsonValue& value, QString* error) {
        if (!value.isBool()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Bool but found another type."));
            return std::nullopt;
        }
        return value.toBool();
    }
    static QJsonValue encode(bool value) { return value; }
};

template <>
struct JsonCoding<double> {
    static std::optional<double> decode(const QJsonValue& value, QString* error) {
        if (!value.isDouble()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Double but found another type."));
            return std::nullopt;
        }
        return value.toDouble();
    }
    static QJsonValue encode(double value) { return value; }
};

template <>
struct JsonCoding<qint64> {
    static std::optional<qint64> decode(const QJsonValue& value, QString* error) {
        const auto n = JsonCodingDetail::integerOf(value);
        if (!n) JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Int but found another type."));
        return n;
    }
    static QJsonValue encode(qint64 value) { return value; }
};

template <>
struct JsonCoding<int> {
    static std::optional<int> decode(const QJsonValue& value, QString* error) {
        const auto n = JsonCodingDetail::integerOf(value);
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Int32 but found another type."));
            return std::nullopt;
        }
        return static_cast<int>(*n);
    }
    static QJsonValue encode(int value) { return value; }
};

// Any JSON value, taken as it is (callers that read a result loosely).
template <>
struct JsonCoding<QJsonValue> {
    static std::optional<QJsonValue> decode(const QJsonValue& value, QString*) { return value; }
    static QJsonValue encode(const QJsonValue& value) { return value; }
};

template <typename E>
struct JsonCoding<QList<E>> {
    static std::optional<QList<E>> decode(const QJsonValue& value, QString* error) {
        if (!value.isArray()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Array but found another type."));
            return std::nullopt;
        }
        QList<E> out;
        const QJsonArray array = value.toArray();
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString inner;
            auto element = JsonCoding<E>::decode(array.at(i), &inner);
            if (!element) {
                JsonCodingDetail::setError(error, QStringLiteral("Index %1: %2").arg(i).arg(inner));
                return std::nullopt;
            }
            out.append(std::move(*element));
        }
        return out;
    }
    static QJsonValue encode(const QList<E>& list) {
        QJsonArray array;
        for (const E& e : list) array.append(JsonCoding<E>::encode(e));
        return array;
    }
};

template <typename E>
struct JsonCoding<std::vector<E>> {
    static std::optional<std::vector<E>> decode(const QJsonValue& value, QString* error) {
        auto list = JsonCoding<QList<E>>::decode(value, error);
        if (!list) return std::nullopt;
        return std::vector<E>(list->begin(), list->end());
    }
    static QJsonValue encode(const std::vector<E>& list) {
        QJsonArray array;
        for (const E& e : list) array.append(JsonCoding<E>::encode(e));
        return array;
    }
};

// Reads an optional field of a JSON object: missing or null gives an absent value without error;
// a present value of the wrong type fails (returns false).
template <typename T>
bool decodeOptionalField(const QJsonObject& object, const QString& key, std::optional<T>& out, QString* error) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    QString inner;
    auto decoded = JsonCoding<T>::decode(v, &inner);
    if (!decoded) {
        JsonCodingDetail::setError(error, QStringLiteral("Key \"%1\": %2").arg(key, inner));
        return false;
    }
    out = std::move(*decoded);
    return true;
}

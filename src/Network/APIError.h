#pragma once
#include <QJsonValue>
#include <QString>
#include <concepts>
#include <optional>

// An error record with code, message and time stamp, all three required when decoding. Kept for
// completeness of the backend's types; no route answers with it.
struct APIError {
    qint64 code = -1;
    QString message;
    qint64 timestamp = 0;

    static std::optional<APIError> fromJson(const QJsonValue& value, QString* error);
    QJsonValue toJson() const;
};

template <typename E>
concept APIErrorRetable = requires(E e) {
    { e.code } -> std::convertible_to<qint64>;
    { e.message } -> std::convertible_to<QString>;
};

#pragma once
#include <QByteArray>
#include <QString>
#include <concepts>
#include <optional>

// What the request pipeline needs of a response envelope: the code and message it decides by, and
// decoding from the bytes of a response body (`error` receives a description without values).
template <typename E>
concept APIRetable = requires(const E& envelope, const QByteArray& body, QString* error) {
    { envelope.code } -> std::convertible_to<std::optional<qint64>>;
    { envelope.message } -> std::convertible_to<std::optional<QString>>;
    { E::decode(body, error) } -> std::same_as<std::optional<E>>;
};

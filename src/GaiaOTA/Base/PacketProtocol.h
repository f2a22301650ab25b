#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <concepts>
#include <optional>

// What an incoming frame means to the engine.
struct IncomingMessageDescription {
    enum class Kind { notification, response, error, unknown };
    Kind kind = Kind::unknown;
    quint8 notificationID = 0; // notification
    quint16 command = 0;       // response, error
    quint8 errorCode = 0;      // error
    QByteArray data;

    static IncomingMessageDescription notification(quint8 id, QByteArray data) {
        return {Kind::notification, id, 0, 0, std::move(data)};
    }
    static IncomingMessageDescription response(quint16 command, QByteArray data) {
        return {Kind::response, 0, command, 0, std::move(data)};
    }
    static IncomingMessageDescription error(quint16 command, quint8 errorCode, QByteArray data) {
        return {Kind::error, 0, command, errorCode, std::move(data)};
    }
    static IncomingMessageDescription unknown() { return {}; }

    bool operator==(const IncomingMessageDescription&) const = default;
};

// The face of a received packet type: parsed from one frame (nothing when the frame is refused) and
// described for the engine.
template <class P>
concept IncomingMessageProtocol = requires(const QByteArray& frame, const P& packet) {
    { P::fromData(frame) } -> std::same_as<std::optional<P>>;
    { packet.messageDescription() } -> std::same_as<IncomingMessageDescription>;
};

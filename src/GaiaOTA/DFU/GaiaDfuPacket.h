#pragma once
#include "GaiaOTA/Base/PacketProtocol.h"

#include <QByteArray>
#include <optional>

// A message from the dongle's firmware interface: an upgrade protocol message without a frame
// (opcode, 16-bit length, body).
struct GaiaDfuPacket {
    // The longest message a 16-bit body length can describe.
    static constexpr qsizetype maxMessageSize = 3 + 0xFFFF;

    quint8 opCode = 0;
    QByteArray payload; // the whole message, opcode included

    static GaiaDfuPacket fromPayload(const QByteArray& payload);
    // Nothing for an empty message.
    static std::optional<GaiaDfuPacket> fromData(const QByteArray& data);
    const QByteArray& data() const { return payload; }
    IncomingMessageDescription messageDescription() const {
        return IncomingMessageDescription::notification(opCode, payload);
    }
};
static_assert(IncomingMessageProtocol<GaiaDfuPacket>);

#pragma once
#include "GaiaOTA/Base/PacketProtocol.h"
#include "GaiaOTA/Base/QCVendorID.h"

#include <QByteArray>
#include <optional>

// One GAIA version 2 frame: FF 01 00, payload length (one byte), vendor, command (bit 15 marks an
// acknowledgement), payload.
struct GaiaV2GATTPacket {
    static constexpr quint16 eventNotificationCommandID = 0x4003;
    static constexpr qsizetype headerSize = 8;
    // A received frame longer than this cannot come from the format (one-byte payload length).
    static constexpr qsizetype maxFrameSize = headerSize + 0xFF;

    quint16 vendorID = QCVendorID::v2;
    quint16 commandID = 0;
    QByteArray payload;
    bool ack = false;

    // The frame; payloads longer than 255 bytes are outside the format and never built.
    QByteArray data() const;
    // Refuses frames shorter than the header; the length byte is not trusted, the frame's size is.
    static std::optional<GaiaV2GATTPacket> fromData(const QByteArray& frame);
    IncomingMessageDescription messageDescription() const;
};
static_assert(IncomingMessageProtocol<GaiaV2GATTPacket>);

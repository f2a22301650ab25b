#pragma once
#include "GaiaOTA/Base/PacketProtocol.h"
#include "GaiaOTA/Base/QCVendorID.h"
#include "GaiaOTA/V3/GaiaV3PacketFeatureID.h"

#include <QByteArray>
#include <optional>

// One GAIA version 3 frame: FF, version (03 for commands 7 and 13, else 04), flags (02 selects a
// two-byte length), payload length, vendor, then the 16-bit command field (feature in the top 7
// bits, packet type in the next 2, command in the low 7) and the payload.
struct GaiaV3GATTPacket {
    enum class V3MessageReason : quint8 { command = 0, notification = 1, response = 2, error = 3 };

    static constexpr qsizetype headerSize = 8;
    // A received frame longer than this cannot come from the format (two-byte payload length).
    static constexpr qsizetype maxFrameSize = 9 + 0xFFFF;

    quint16 vendorID = QCVendorID::v3;
    GaiaV3PacketFeatureID featureID;
    quint16 commandID = 0;
    QByteArray payload;
    V3MessageReason reason = V3MessageReason::command;
    bool isPackage = false;

    GaiaV3GATTPacket() = default;
    // A command of one of the chip maker's features (vendor 0x001D).
    GaiaV3GATTPacket(GaiaDeviceQCPluginFeatureID feature, quint16 commandID, QByteArray payload, bool isPackage = false);
    // A command of a vendor's feature byte.
    GaiaV3GATTPacket(quint16 vendorID, quint8 feature, quint16 commandID, QByteArray payload, bool isPackage = false);

    QByteArray data() const;
    // Refuses frames shorter than 8 bytes. Reads the header as the one-byte-length form whatever the
    // flags say: the device answers with short frames.
    static std::optional<GaiaV3GATTPacket> fromData(const QByteArray& frame);
    IncomingMessageDescription messageDescription() const;
};
static_assert(IncomingMessageProtocol<GaiaV3GATTPacket>);

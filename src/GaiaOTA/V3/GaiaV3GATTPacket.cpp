/*
 * Converts version 3 frames to and from bytes and sorts received ones by their packet type. The
 * feature, type and command share two bytes, which data() packs and fromData() unpacks with
 * mirrored shifts. Outgoing frames may use the short or the extended length form, but parsing
 * assumes the short one, so an extended frame from data() does not survive a round trip.
 */
#include "GaiaOTA/V3/GaiaV3GATTPacket.h"

// Both value constructors leave reason at command, so a packet of another type needs it set
// afterwards.
GaiaV3GATTPacket::GaiaV3GATTPacket(GaiaDeviceQCPluginFeatureID feature, quint16 command, QByteArray body, bool package)
    : vendorID(QCVendorID::v3), featureID(GaiaV3PacketFeatureID::qualcomm(feature)), commandID(command),
      payload(std::move(body)), isPackage(package) {}

// Only the low 7 bits of the feature byte reach the frame, because data() shifts it left by one
// and keeps 8 bits.
GaiaV3GATTPacket::GaiaV3GATTPacket(quint16 vendor, quint8 feature, quint16 command, QByteArray body, bool package)
    : vendorID(vendor), featureID(GaiaV3PacketFeatureID::vendor(feature)), commandID(command), payload(std::move(body)),
      isPackage(package) {}

QByteArray GaiaV3GATTPacket::data() const {
    QByteArray out;
    out.reserve(9 + payload.size());
    out.append(char(0xFF));
    out.append(char((commandID == 7 || commandID == 13) ? 0x03 : 0x04));
    // The extended form adds a second length byte, which moves the vendor and everything after it
    // one byte back and makes the header 9 bytes.
    if (isPackage) {
        out.append(char(0x02));
        out.append(static_cast<char>((payload.size() >> 8) & 0xFF));
        out.append(static_cast<char>(payload.size() & 0xFF));
    } else {
        out.append(char(0x00));
        out.append(static_cast<char>(payload.size() & 0xFF));
    }
    out.append(static_cast<char>(vendorID >> 8));
    out.append(static_cast<char>(vendorID & 0xFF));
    const auto type = static_cast<quint8>(reason);
    // The two type bits straddle the byte border. Feature 6, response (2) and command 2 give (6 <<
    // 1) | 1 = 0x0D here and 0x02 in the next byte.
    out.append(static_cast<char>(((featureID.byteValue() << 1) | (type >> 1)) & 0xFF));
    out.append(static_cast<char>(((type & 1) << 7) | (commandID & 0x7F)));
    out.append(payload);
    return out;
}

std::optional<GaiaV3GATTPacket> GaiaV3GATTPacket::fromData(const QByteArray& frame) {
    if (frame.size() < headerSize) return std::nullopt;
    GaiaV3GATTPacket packet;
    packet.vendorID = static_cast<quint16>((static_cast<quint8>(frame[4]) << 8) | static_cast<quint8>(frame[5]));
    const auto high = static_cast<quint8>(frame[6]);
    const auto low = static_cast<quint8>(frame[7]);
    const auto featureByte = static_cast<quint8>(high >> 1);
    // The vendor decides how the feature byte is read. An unlisted number under the v3 vendor
    // becomes unknown, and its raw value is not kept.
    if (packet.vendorID == QCVendorID::v3) {
        packet.featureID = GaiaV3PacketFeatureID::qualcomm(
            GaiaDeviceQCPluginFeatureIDInfo::fromRaw(featureByte).value_or(GaiaDeviceQCPluginFeatureID::unknown));
    } else {
        packet.featureID = GaiaV3PacketFeatureID::vendor(featureByte);
    }
    packet.commandID = low & 0x7F;
    // Rejoins the type bits: 0x0D and 0x02 give (1 << 1) | 0 = 2, a response. Two bits can only
    // yield 0 to 3, so the cast always hits an enumerator.
    packet.reason = static_cast<V3MessageReason>(((high & 1) << 1) | (low >> 7));
    packet.payload = frame.mid(headerSize);
    packet.isPackage = false;
    return packet;
}

IncomingMessageDescription GaiaV3GATTPacket::messageDescription() const {
    switch (reason) {
    case V3MessageReason::command:
        return IncomingMessageDescription::unknown();
    case V3MessageReason::notification:
        // A notification carries its number in the command field, so the whole payload is passed
        // on.
        return IncomingMessageDescription::notification(static_cast<quint8>(commandID), payload);
    case V3MessageReason::response:
        return IncomingMessageDescription::response(commandID, payload);
    case V3MessageReason::error:
        // The first byte is the status and the rest its data; an error without payload is reported
        // with status 0.
        return IncomingMessageDescription::error(commandID, payload.isEmpty() ? 0 : static_cast<quint8>(payload[0]),
                                                 payload.size() >= 2 ? payload.mid(1) : QByteArray());
    }
    return IncomingMessageDescription::unknown();
}

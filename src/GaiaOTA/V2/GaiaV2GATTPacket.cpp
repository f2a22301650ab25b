/*
 * Converts version 2 frames to and from bytes and sorts received ones into notifications,
 * responses and errors. A received frame goes through fromData() first, which splits the command
 * field, and then messageDescription(), which takes the first payload byte as a status or event
 * number.
 */
#include "GaiaOTA/V2/GaiaV2GATTPacket.h"

QByteArray GaiaV2GATTPacket::data() const {
    QByteArray out;
    out.reserve(headerSize + payload.size());
    out.append(char(0xFF));
    out.append(char(0x01));
    out.append(char(0x00));
    out.append(static_cast<char>(payload.size() & 0xFF));
    out.append(static_cast<char>(vendorID >> 8));
    out.append(static_cast<char>(vendorID & 0xFF));
    // Only commandID is written here; the ack flag has no part in the outgoing frame.
    out.append(static_cast<char>(commandID >> 8));
    out.append(static_cast<char>(commandID & 0xFF));
    out.append(payload);
    return out;
}

std::optional<GaiaV2GATTPacket> GaiaV2GATTPacket::fromData(const QByteArray& frame) {
    if (frame.size() < headerSize) return std::nullopt;
    GaiaV2GATTPacket packet;
    packet.vendorID = static_cast<quint16>((static_cast<quint8>(frame[4]) << 8) | static_cast<quint8>(frame[5]));
    // Bit 15 is split off so that commandID can be compared with plain command numbers: 0x8642
    // becomes command 0x0642 with ack set.
    const auto command = static_cast<quint16>((static_cast<quint8>(frame[6]) << 8) | static_cast<quint8>(frame[7]));
    packet.commandID = command & 0x7FFF;
    packet.ack = (command & 0x8000) != 0;
    packet.payload = frame.mid(headerSize);
    return packet;
}

IncomingMessageDescription GaiaV2GATTPacket::messageDescription() const {
    const bool hasStatus = !payload.isEmpty();
    const quint8 status = hasStatus ? static_cast<quint8>(payload[0]) : 0;
    QByteArray rest = payload.size() >= 2 ? payload.mid(1) : QByteArray();
    // Tested before the status, because in a notification the first byte is the event number, not
    // a result code.
    if (commandID == eventNotificationCommandID) return IncomingMessageDescription::notification(status, std::move(rest));
    if (status == 0) return IncomingMessageDescription::response(commandID, std::move(rest));
    return IncomingMessageDescription::error(commandID, status, std::move(rest));
}

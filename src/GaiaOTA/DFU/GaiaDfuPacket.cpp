/*
 * Wraps a bare upgrade message as a packet, reading its first byte as opcode without checking the
 * length.
 */
#include "GaiaOTA/DFU/GaiaDfuPacket.h"

GaiaDfuPacket GaiaDfuPacket::fromPayload(const QByteArray& payload) {
    return GaiaDfuPacket{payload.isEmpty() ? quint8(0) : static_cast<quint8>(payload[0]), payload};
}

std::optional<GaiaDfuPacket> GaiaDfuPacket::fromData(const QByteArray& data) {
    if (data.isEmpty()) return std::nullopt;
    return fromPayload(data);
}

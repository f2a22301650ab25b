/*
 * Writes and reads the 8-byte link header, with appendTo letting the package classes write it
 * straight into their own buffer.
 */
#include "DeviceCenter/TarvoData/LinkData.h"

#include "DeviceCenter/Extension/DataExtension.h"

QByteArray LinkData::encode() const {
    QByteArray out;
    out.reserve(kSize);
    appendTo(out);
    return out;
}

void LinkData::appendTo(QByteArray& out) const {
    DataExtension::appendUInt16(out, start);
    DataExtension::appendUInt16(out, validLength);
    const char tail[4] = {static_cast<char>(totalPackets), static_cast<char>(packetIndex), static_cast<char>(type),
                          static_cast<char>(reserved)};
    out.append(tail, 4);
}

std::optional<LinkData> LinkData::decode(const QByteArray& data) {
    if (data.size() < kSize) return std::nullopt;
    const auto* p = reinterpret_cast<const quint8*>(data.constData());
    // The start and reserved fields keep their defaults whatever the data holds, so a wrong marker
    // shows only through hasMarker.
    LinkData d;
    d.validLength = static_cast<quint16>(p[2] | (p[3] << 8));
    d.totalPackets = p[4];
    d.packetIndex = p[5];
    d.type = p[6];
    return d;
}

bool LinkData::hasMarker(const QByteArray& data) {
    // Without the casts, a signed char holding A5 would be negative and never equal 0xA5.
    return data.size() >= 2 && static_cast<quint8>(data[0]) == 0xA5 && static_cast<quint8>(data[1]) == 0x5A;
}

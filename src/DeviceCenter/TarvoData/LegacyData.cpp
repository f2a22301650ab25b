/*
 * Writes and parses the tagged legacy frame, an 8-byte header followed by the value.
 */
#include "DeviceCenter/TarvoData/LegacyData.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"

// The length byte is capped at 255 while the value is kept whole, so isValid has to be checked
// before encoding.
LegacyData::LegacyData(quint16 tag, const QByteArray& value)
    : payloadLength(static_cast<quint8>(std::min<qsizetype>(value.size(), 0xFF))), tag(tag), value(value) {}

QByteArray LegacyData::encode() const {
    QByteArray out;
    out.reserve(kHeaderSize + value.size());
    const char head[4] = {static_cast<char>(startOfFrame), static_cast<char>(version), static_cast<char>(flag),
                          static_cast<char>(payloadLength)};
    out.append(head, 4);
    DataExtension::appendUInt16BigEndian(out, id);
    DataExtension::appendUInt16BigEndian(out, tag);
    out.append(value);
    return out;
}

std::optional<LegacyData> LegacyData::decode(const QByteArray& data) {
    if (data.size() < kHeaderSize) return std::nullopt;
    const auto* p = reinterpret_cast<const quint8*>(data.constData());
    if (p[0] != 0xFF || p[2] != 0) return std::nullopt;
    if (p[4] != 0x00 || p[5] != 0x0A) return std::nullopt;
    const quint16 tag = static_cast<quint16>((p[6] << 8) | p[7]);
    // Bit 15 is masked only for the lookup: a reply tag 0x8012 is looked up as 0x0012 and returned
    // as 0x8012.
    if (!fromRaw<Parl2_Tag>(static_cast<quint16>(tag & 0x7FFF))) return std::nullopt;
    const int length = p[3];
    // Surplus bytes are tolerated: 12 bytes with a length of 3 give a 3-byte value, and the last
    // byte is dropped.
    if (data.size() - kHeaderSize < length) return std::nullopt;
    return LegacyData(tag, data.mid(kHeaderSize, length));
}

/*
 * Writes and reads two 16-bit numbers, the length first and the CRC at offset 2; decode() checks
 * the size before both reads because it dereferences their results without a test.
 */
#include "DeviceCenter/TarvoData/TransPortData.h"

#include "DeviceCenter/Extension/DataExtension.h"

QByteArray TransPortData::encode() const {
    QByteArray out;
    out.reserve(kSize);
    appendTo(out);
    return out;
}

void TransPortData::appendTo(QByteArray& out) const {
    DataExtension::appendUInt16(out, tlvLength);
    DataExtension::appendUInt16(out, crc);
}

std::optional<TransPortData> TransPortData::decode(const QByteArray& data, qsizetype offset) {
    if (offset < 0 || data.size() - offset < kSize) return std::nullopt;
    return TransPortData(*DataExtension::readUInt16(data, offset), *DataExtension::readUInt16(data, offset + 2));
}

#include "DeviceCenter/TarvoData/Crc16.h"

#include <array>

namespace {
constexpr std::array<quint16, 256> makeTable() {
    std::array<quint16, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        quint16 r = static_cast<quint16>(i);
        for (int b = 0; b < 8; ++b) r = (r & 1) ? static_cast<quint16>((r >> 1) ^ 0xA001) : static_cast<quint16>(r >> 1);
        t[i] = r;
    }
    return t;
}
constexpr auto kTable = makeTable();
} // namespace

quint16 CRC16_MAXIM(const quint8* data, std::size_t count) {
    quint16 crc = 0;
    for (std::size_t i = 0; i < count; ++i) crc = static_cast<quint16>((crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFF]);
    return static_cast<quint16>(~crc);
}

quint16 calculateCRC16(const QByteArray& data) {
    return CRC16_MAXIM(reinterpret_cast<const quint8*>(data.constData()), static_cast<std::size_t>(data.size()));
}

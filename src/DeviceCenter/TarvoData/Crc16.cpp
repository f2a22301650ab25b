#include "DeviceCenter/TarvoData/Crc16.h"

#include <array>

namespace {
// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so eight input bytes
// are folded in with eight look-ups instead of eight dependent steps.
using Tables = std::array<std::array<quint16, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        quint16 r = static_cast<quint16>(i);
        for (int b = 0; b < 8; ++b) r = (r & 1) ? static_cast<quint16>((r >> 1) ^ 0xA001) : static_cast<quint16>(r >> 1);
        t[0][i] = r;
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<quint16>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
    return t;
}
constexpr Tables kTables = makeTables();
} // namespace

quint16 CRC16_MAXIM(const quint8* data, std::size_t count) {
    quint16 crc = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const quint8* p = data + i;
        const unsigned low = (crc ^ p[0]) & 0xFF;
        const unsigned high = ((crc >> 8) ^ p[1]) & 0xFF;
        crc = static_cast<quint16>(kTables[7][low] ^ kTables[6][high] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
                                   kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
    }
    for (; i < count; ++i) crc = static_cast<quint16>((crc >> 8) ^ kTables[0][(crc ^ data[i]) & 0xFF]);
    return static_cast<quint16>(~crc);
}

quint16 calculateCRC16(const QByteArray& data) {
    return CRC16_MAXIM(reinterpret_cast<const quint8*>(data.constData()), static_cast<std::size_t>(data.size()));
}

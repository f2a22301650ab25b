#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

// 32-bit integers read from and written to byte buffers in either order.
namespace UInt32ByteOrder {
// Absent when the buffer holds fewer than offset + 4 bytes.
inline std::optional<quint32> read(QByteArrayView data, qsizetype offset, bool bigEndian = true) {
    if (offset < 0 || offset > data.size() - 4) return std::nullopt;
    quint32 result = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = bigEndian ? offset + i : offset + 3 - i;
        result = (result << 8) | static_cast<quint8>(data[at]);
    }
    return result;
}

inline QByteArray data(quint32 value, bool bigEndian = true) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
        out[bigEndian ? i : 3 - i] = byte;
    }
    return out;
}
} // namespace UInt32ByteOrder

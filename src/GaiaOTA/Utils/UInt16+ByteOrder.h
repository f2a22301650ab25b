#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

// 16-bit integers read from and written to byte buffers in either order.
namespace UInt16ByteOrder {
// Absent when the buffer holds fewer than offset + 2 bytes.
inline std::optional<quint16> read(QByteArrayView data, qsizetype offset, bool bigEndian = true) {
    if (offset < 0 || offset > data.size() - 2) return std::nullopt;
    const auto b0 = static_cast<quint8>(data[offset]);
    const auto b1 = static_cast<quint8>(data[offset + 1]);
    return bigEndian ? static_cast<quint16>((b0 << 8) | b1) : static_cast<quint16>((b1 << 8) | b0);
}

inline QByteArray data(quint16 value, bool bigEndian = true) {
    QByteArray out(2, '\0');
    const char hi = static_cast<char>(value >> 8), lo = static_cast<char>(value & 0xFF);
    out[0] = bigEndian ? hi : lo;
    out[1] = bigEndian ? lo : hi;
    return out;
}
} // namespace UInt16ByteOrder

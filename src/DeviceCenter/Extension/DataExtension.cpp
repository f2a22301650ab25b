/*
 * Converts between integers and byte sequences, and formats, tests and splits byte arrays. The two
 * families of readers differ on short input: the `toUInt` functions pad with zeros, while the
 * `readUInt` functions return nothing. Integers are assembled and taken apart by shifts, so the
 * results do not depend on the host's byte order.
 */
#include "DeviceCenter/Extension/DataExtension.h"

namespace DataExtension {

QString hexString(const QByteArray& data) {
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.resize(data.size() * 2);
    QChar* p = out.data();
    for (const char c : data) {
        // `char` may be signed: without the cast, F0 could be negative and its shift would give a
        // negative index into `digits`.
        const auto b = static_cast<quint8>(c);
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0x0F]);
    }
    return out;
}

std::optional<bool> bit(const QByteArray& data, int position) {
    // The sign needs its own test because -1 / 8 is 0 and would pass the size check. Position 10
    // means bit 2 of byte 1.
    if (position < 0 || position / 8 >= data.size()) return std::nullopt;
    return ((static_cast<quint8>(data[position / 8]) >> (position % 8)) & 1) != 0;
}

QList<QByteArray> splitDataIntoChunks(const QByteArray& data, int count, int chunkSize) {
    QList<QByteArray> out;
    if (count <= 0 || chunkSize <= 0) return out;
    qsizetype offset = 0;
    // Ten bytes with `chunkSize` 4 give pieces of 4, 4 and 2 when `count` is 3; with `count` 2 the
    // last two bytes are left out.
    while (out.size() < count && offset < data.size()) {
        out.append(data.mid(offset, chunkSize));
        offset += chunkSize;
    }
    return out;
}

QByteArray fromUInt32(quint32 value, int length) {
    QByteArray out;
    // Keeps the shift below at 24 or less; shifting a 32-bit value by 32 is undefined.
    length = std::clamp(length, 0, 4);
    for (int i = 0; i < length; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray fromUInt16(quint16 value) { return fromUInt32(value, 2); }
QByteArray fromUInt8(quint8 value) { return QByteArray(1, static_cast<char>(value)); }

static quint32 readLittle(const QByteArray& data, int width) {
    quint32 v = 0;
    // Bytes beyond `width` are ignored.
    const int n = static_cast<int>(std::min<qsizetype>(width, data.size()));
    for (int i = 0; i < n; ++i) v |= static_cast<quint32>(static_cast<quint8>(data[i])) << (8 * i);
    return v;
}

quint32 toUInt32(const QByteArray& data) { return readLittle(data, 4); }
quint16 toUInt16(const QByteArray& data) { return static_cast<quint16>(readLittle(data, 2)); }
quint8 toUInt8(const QByteArray& data) { return data.isEmpty() ? 0 : static_cast<quint8>(data[0]); }

std::optional<quint32> readUInt32(const QByteArray& data, qsizetype offset) {
    // A read may end exactly at the end: in 8 bytes, offset 4 is accepted and offset 5 is not.
    if (offset < 0 || offset + 4 > data.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const quint8*>(data.constData()) + offset;
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) | (static_cast<quint32>(p[2]) << 16) |
           (static_cast<quint32>(p[3]) << 24);
}

std::optional<quint16> readUInt16(const QByteArray& data, qsizetype offset) {
    if (offset < 0 || offset + 2 > data.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const quint8*>(data.constData()) + offset;
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

void appendUInt32(QByteArray& out, quint32 value) {
    const char b[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                       static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    out.append(b, 4);
}

void appendUInt16(QByteArray& out, quint16 value) {
    const char b[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    out.append(b, 2);
}

void appendUInt16BigEndian(QByteArray& out, quint16 value) {
    // 0x1234 becomes 12 34, where `appendUInt16` writes 34 12.
    const char b[2] = {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
    out.append(b, 2);
}

} // namespace DataExtension

#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// Byte helpers of the device link. Every reader stays inside the buffer: a short buffer gives the
// number its bytes form with the missing high-order bytes taken as zero.
namespace DataExtension {

// Two upper-case hexadecimal digits per byte, no separators.
QString hexString(const QByteArray& data);
// Bit `position % 8` (0 = least significant) of byte `position / 8`; nothing past the end.
std::optional<bool> bit(const QByteArray& data, int position);
// At most `count` consecutive pieces of `chunkSize` bytes; the last may be shorter.
QList<QByteArray> splitDataIntoChunks(const QByteArray& data, int count, int chunkSize);
// The first `length` (0...4) bytes of `value`, little-endian.
QByteArray fromUInt32(quint32 value, int length = 4);
QByteArray fromUInt16(quint16 value);
QByteArray fromUInt8(quint8 value);

quint32 toUInt32(const QByteArray& data);
quint16 toUInt16(const QByteArray& data);
quint8 toUInt8(const QByteArray& data);

// Little-endian readers at an offset, checked: nothing when the bytes do not reach.
std::optional<quint32> readUInt32(const QByteArray& data, qsizetype offset);
std::optional<quint16> readUInt16(const QByteArray& data, qsizetype offset);
void appendUInt32(QByteArray& out, quint32 value);
void appendUInt16(QByteArray& out, quint16 value);
void appendUInt16BigEndian(QByteArray& out, quint16 value);

} // namespace DataExtension

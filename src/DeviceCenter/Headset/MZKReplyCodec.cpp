/*
 * Decodes Parlon2 reply values and builds its language request, without keeping state. Headset_MZK
 * passes in the bytes that send delivers, possibly empty, so lengths are checked before bytes are
 * read.
 */
#include "DeviceCenter/Headset/MZKReplyCodec.h"

#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"

std::optional<QString> MZKReplyCodec::versionName(const QByteArray& value) {
    if (value.isEmpty()) return std::nullopt;
    // The empty text differs from nothing: the caller still gets a completion for a refused
    // request.
    if (quint8(value.at(0)) != 0) return QString();
    return QString::fromLatin1(value.mid(1).toHex()).toUpper();
}

std::optional<double> MZKReplyCodec::batteryVolts(const QByteArray& value) {
    if (value.size() < 3) return std::nullopt;
    // The quint8 casts stop bytes above 0x7F from being sign-extended. For example, 0F A0 in bytes
    // 1 and 2 is 4000 millivolts, returned as 4.0.
    const int millivolts = (quint8(value.at(1)) << 8) | quint8(value.at(2));
    if (millivolts == 0) return std::nullopt;
    return millivolts / 1000.0;
}

int MZKReplyCodec::language(const QByteArray& value) {
    if (value.isEmpty() || quint8(value.at(0)) != 0) return 0;
    return JWNKTQReplyCodec::decimalByte(value, 1);
}

quint8 MZKReplyCodec::eqMode(const QByteArray& value) {
    if (value.size() < 2 || quint8(value.at(0)) != 0) return 0;
    const quint8 mode = quint8(value.at(1));
    return mode <= 1 ? mode : 0;
}

std::optional<quint8> MZKReplyCodec::eqModeRead(const QByteArray& value) {
    // The conditions run left to right, so the length test protects both reads.
    if (value.size() < 2 || quint8(value.at(0)) != 0 || quint8(value.at(1)) > 1) return std::nullopt;
    return quint8(value.at(1));
}

bool MZKReplyCodec::multipointState(const QByteArray& value) { return value.size() >= 2 && quint8(value.at(1)) == 1; }

bool MZKReplyCodec::accepted(const QByteArray& value) { return value.isEmpty() || quint8(value.at(0)) == 0; }

bool MZKReplyCodec::statusZero(const QByteArray& value) { return !value.isEmpty() && quint8(value.at(0)) == 0; }

std::optional<QByteArray> MZKReplyCodec::languageValue(int index) {
    if (index < 0 || index > 6) return std::nullopt;
    QByteArray value(4, '\0');
    // The range check above keeps the index within one byte; the other three stay zero.
    value[0] = char(index);
    return value;
}

/*
 * Turns raw reply bytes into results, addresses and names, and builds the value bytes of requests,
 * without keeping state between calls. The result checks read through `resultField`, which
 * tolerates short replies, whereas the address and report decoders return nothing when their fixed
 * part is incomplete. Address encoding is left to JWNKTQReplyCodec, and its failure is passed on
 * as an empty optional.
 */
#include "DeviceCenter/Dongle/DongleReplyCodec.h"

#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {
const uchar* bytes(const QByteArray& value) { return reinterpret_cast<const uchar*>(value.constData()); }
QString hexAddress(const QByteArray& value) { return QString::fromLatin1(value.left(6).toHex()).toUpper(); }
} // namespace

bool DongleReplyCodec::switchValue(const QByteArray& value) {
    // A one-byte 01 reads as false here, although `switchRequest` sends exactly that: request and
    // reply differ in width.
    return value.size() >= 4 && qFromLittleEndian<quint32>(bytes(value)) == 1;
}

namespace {
// A little-endian number of `width` bytes at `offset`; bytes the reply lacks count as zero, the way
// the dongles' result fields have always been read.
quint32 resultField(const QByteArray& value, qsizetype offset, int width) {
    quint32 result = 0;
    for (int i = 0; i < width; ++i) {
        if (offset + i >= value.size()) break;
        // Bytes 01 02 read with width 4 give 0x01 | 0x02 << 8 = 0x0201.
        result |= quint32(quint8(value.at(offset + i))) << (8 * i);
    }
    return result;
}
} // namespace

bool DongleReplyCodec::sppResult(const QByteArray& value) { return resultField(value, 8, 4) != 1; }

bool DongleReplyCodec::connectionResult(const QByteArray& value) { return resultField(value, 6, 2) != 1; }

bool DongleReplyCodec::spp470Result(const QByteArray& value) { return resultField(value, 0, 1) != 1; }

std::optional<quint8> DongleReplyCodec::status(const QByteArray& value) { return JWNKTQReplyCodec::status(value); }

std::optional<QString> DongleReplyCodec::address(const QByteArray& value) {
    if (value.size() < 6) return std::nullopt;
    return hexAddress(value);
}

QString DongleReplyCodec::text(const QByteArray& value) {
    // Stateless decoding reports a sequence cut off at the end as an error instead of holding it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(value);
    if (decoder.hasError()) return QString();
    decoded.remove(QChar(u'\0'));
    return decoded;
}

HeadsetType DongleReplyCodec::headsetType(const QByteArray& value) {
    const QString reply = text(value);
    // The match is exact and case-sensitive; a reply that is not UTF-8 arrives here as empty text
    // and ends as Invalid.
    if (reply == QLatin1String("R830")) return HeadsetType::KTQ;
    if (reply == QLatin1String("480")) return HeadsetType::KTQ;
    if (reply == QLatin1String("R480")) return HeadsetType::JWN;
    if (reply == QLatin1String("470")) return HeadsetType::MZK;
    return HeadsetType::Invalid;
}

std::optional<std::pair<QString, QString>> DongleReplyCodec::scanReport(const QByteArray& value) {
    if (value.size() < 7) return std::nullopt;
    // Read as unsigned, 0 to 255; `mid` stops at the end of the value, so an excessive length only
    // shortens the name.
    const int length = quint8(value.at(6));
    return std::make_pair(hexAddress(value), QString::fromUtf8(value.mid(7, length)));
}

std::optional<std::pair<QString, bool>> DongleReplyCodec::pairingReport(const QByteArray& value) {
    // Unlike `connectionResult`, a report lacking either result byte is refused, not padded with
    // zeros.
    if (value.size() < 8) return std::nullopt;
    return std::make_pair(hexAddress(value), qFromLittleEndian<quint16>(bytes(value) + 6) != 1);
}

QByteArray DongleReplyCodec::switchRequest(bool on) { return QByteArray(1, on ? '\x01' : '\0'); }

std::optional<QByteArray> DongleReplyCodec::sppRequest(const QString& address, quint16 uuid) {
    auto value = JWNKTQReplyCodec::addressBytes(address);
    if (!value) return std::nullopt;
    // UUID 0x1101 goes out as 01 11.
    value->append(char(uuid & 0xFF)).append(char(uuid >> 8));
    return value;
}

std::optional<QByteArray> DongleReplyCodec::addressRequest(const QString& address) {
    auto value = JWNKTQReplyCodec::addressBytes(address);
    if (!value) return std::nullopt;
    value->append(QByteArray(2, '\0'));
    return value;
}

QByteArray DongleReplyCodec::uuid32(quint32 uuid) {
    QByteArray value(4, '\0');
    qToLittleEndian<quint32>(uuid, reinterpret_cast<uchar*>(value.data()));
    return value;
}

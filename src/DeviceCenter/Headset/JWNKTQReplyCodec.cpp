/*
 * Converts between raw value bytes and the settings, states and reports of a headset, keeping no
 * state of its own. Decoders check the length before they touch a byte, and return either a
 * fallback value or nothing when the reply does not fit. The plain decoders hide a failed reply
 * behind the fallback, while the optional-returning ones let the caller see it. Builders for
 * request values check list indexes first and share their tables with the matching decoders, so
 * table order is part of the contract. The digit and address helpers also serve the Parlon2 code.
 */
#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {

// AutoSleepTime.sleepTimes: minutes, position 7 meaning never.
const quint32 kSleepMinutes[] = {15, 30, 60, 120, 240, 360, 480, 0};
// PromptSoundVolume raw values of "High", "Medium", "Low".
const quint8 kVolumeBytes[] = {0x01, 0x00, 0x02};

// Neither this nor le16 checks the length, so the caller must have made sure that offset plus four
// (or two) bytes exist.
quint32 le32(const QByteArray& value, int offset) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(value.constData()) + offset);
}
quint16 le16(const QByteArray& value, int offset) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(value.constData()) + offset);
}

// A missing byte compares as unequal, so callers can test positions in a short reply without a
// length check of their own.
bool byteIs(const QByteArray& value, int n, quint8 expected) {
    return value.size() > n && quint8(value.at(n)) == expected;
}

} // namespace

// A present byte gives exactly two characters, which is why callers index [0] and [1] once the
// optional holds a value.
std::optional<QString> JWNKTQReplyCodec::hexByte(const QByteArray& value, int n) {
    if (n < 0 || n >= value.size()) return std::nullopt;
    return QString::fromLatin1(value.mid(n, 1).toHex()).toUpper();
}

int JWNKTQReplyCodec::decimalByte(const QByteArray& value, int n) {
    const auto text = hexByte(value, n);
    if (!text) return 0;
    bool ok = false;
    // The hex digits are reread in base ten, so 0x25 gives 25, not 37. A result of 0 can mean a
    // real zero, a missing byte or a non-decimal digit; callers that care must check the digits
    // themselves.
    const int number = text->toInt(&ok, 10);
    return ok && (*text)[0].isDigit() && (*text)[1].isDigit() ? number : 0;
}

int JWNKTQReplyCodec::language(const QByteArray& value) {
    // The index is not limited to the language list: a byte of 0x42 comes back as 42.
    return byteIs(value, 0, 0x00) ? decimalByte(value, 1) : 0;
}

quint8 JWNKTQReplyCodec::eqMode(const QByteArray& value) {
    if (byteIs(value, 0, 0x00) && value.size() > 1) {
        const quint8 mode = quint8(value.at(1));
        if (mode == 1 || mode == 2) return mode;
    }
    return 1;
}

std::pair<bool, bool> JWNKTQReplyCodec::mutConn(const QByteArray& value) {
    if (!byteIs(value, 0, 0x00)) return {false, false};
    // Each flag is tested by itself, so the short reply 00 01 gives (true, false).
    return {byteIs(value, 1, 1), byteIs(value, 2, 1)};
}

int JWNKTQReplyCodec::volumeIndex(const QByteArray& value) {
    // The whole value is compared, so a reply that is not exactly four bytes falls through to 1.
    // The three results are the positions of the first bytes in kVolumeBytes.
    const QByteArray hex = value.toHex().toUpper();
    if (hex == "01000000") return 0;
    if (hex == "00000000") return 1;
    if (hex == "02000000") return 2;
    return 1;
}

bool JWNKTQReplyCodec::switchValue(const QByteArray& value) { return value.size() >= 4 && le32(value, 0) == 1; }

int JWNKTQReplyCodec::sleepIndex(const QByteArray& value) {
    if (value.size() < 4) return -1;
    const quint32 minutes = le32(value, 0);
    // The bound must match the length of kSleepMinutes. For example, F0 00 00 00 is 240 minutes
    // and gives index 4, while four zero bytes match the last entry and give 7.
    for (int i = 0; i < 8; ++i) {
        if (kSleepMinutes[i] == minutes) return i;
    }
    return -1;
}

int JWNKTQReplyCodec::promptTypeIndex(const QByteArray& value) {
    if (value.size() < 4) return 0;
    // The first word wins over the second: 01 00 01 00 gives 2, whereas 00 00 01 00 gives 1.
    if (le16(value, 0) == 1) return 2;
    return le16(value, 2) != 0 ? 1 : 0;
}

// A reply too short to hold the byte gives false here and in calling.
bool JWNKTQReplyCodec::charging(const QByteArray& value) { return byteIs(value, 2, 0x00); }
bool JWNKTQReplyCodec::calling(const QByteArray& value) { return byteIs(value, 1, 0x01); }

std::optional<quint8> JWNKTQReplyCodec::eqModeRead(const QByteArray& value) {
    if (!byteIs(value, 0, 0x00) || value.size() < 2) return std::nullopt;
    const quint8 mode = quint8(value.at(1));
    if (mode != 1 && mode != 2) return std::nullopt;
    return mode;
}

std::optional<bool> JWNKTQReplyCodec::callingRead(const QByteArray& value) {
    if (value.size() < 2) return std::nullopt;
    const quint8 flag = quint8(value.at(1));
    // Byte 0 is not consulted; a flag above 1 counts as unreadable rather than as no call.
    if (flag > 1) return std::nullopt;
    return flag == 1;
}

std::optional<quint8> JWNKTQReplyCodec::status(const QByteArray& value) {
    if (value.isEmpty()) return std::nullopt;
    const quint8 raw = quint8(value.at(0));
    if (raw == 0x00 || raw == 0x01 || raw == 0xFF) return raw;
    return std::nullopt;
}

bool JWNKTQReplyCodec::statusSuccess(const QByteArray& value) { return byteIs(value, 0, 0x00); }

bool JWNKTQReplyCodec::connectSuccess(const QByteArray& value) {
    if (value.size() < 2 || !byteIs(value, 0, 0x00)) return false;
    const quint8 link = quint8(value.at(1));
    return link >= 2 && link <= 4;
}

bool JWNKTQReplyCodec::multipointState(const QByteArray& value) {
    return value.size() >= 3 && byteIs(value, 0, 0x00) && byteIs(value, 1, 1) && byteIs(value, 2, 1);
}

bool JWNKTQReplyCodec::enterPairing(const QByteArray& value) { return value.size() >= 4 && le32(value, 0) == 0; }

QString JWNKTQReplyCodec::versionName(const QByteArray& value) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a following call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The explicit QString type matters: decode returns a lazy object, and the conversion has to
    // run before hasError can report anything.
    QString text = decoder.decode(value);
    if (decoder.hasError()) return QString();
    // Spaces are kept, and NULs are removed only at the ends, which QString::trimmed would not do.
    auto trimmed = [](QChar c) { return c == QChar(u'\0') || c == u'\n' || c == u'\r' || c == u'\t'; };
    qsizetype start = 0, end = text.size();
    while (start < end && trimmed(text[start])) ++start;
    while (end > start && trimmed(text[end - 1])) --end;
    return text.mid(start, end - start);
}

std::optional<std::pair<int, int>> JWNKTQReplyCodec::batteryRead(const QByteArray& value) {
    if (value.size() < 3 || !byteIs(value, 0, 0x00)) return std::nullopt;
    const auto step = hexByte(value, 1);
    // The digits are checked before the number because decimalByte turns 0x0A into 0, which would
    // pass for a real step 0. So 00 05 64 gives (5, 64), while a step byte of 0x0A or 0x10 is
    // refused. The second number is not checked this way and falls back to 0.
    if (!step || !(*step)[0].isDigit() || !(*step)[1].isDigit() || decimalByte(value, 1) > 9) return std::nullopt;
    return std::make_pair(decimalByte(value, 1), decimalByte(value, 2));
}

std::optional<std::pair<int, int>> JWNKTQReplyCodec::batteryReport(const QByteArray& value) {
    if (value.size() < 2) return std::nullopt;
    const auto step = hexByte(value, 0);
    // Same step rule as batteryRead, moved one byte forward because a report carries no status.
    if (!step || !(*step)[0].isDigit() || !(*step)[1].isDigit() || decimalByte(value, 0) > 9) return std::nullopt;
    return std::make_pair(decimalByte(value, 0), decimalByte(value, 1));
}

std::optional<bool> JWNKTQReplyCodec::chargingReport(const QByteArray& value) {
    if (value.isEmpty()) return std::nullopt;
    return quint8(value.at(0)) == 0x00;
}

std::optional<std::pair<bool, bool>> JWNKTQReplyCodec::allStatusReport(const QByteArray& value) {
    if (value.size() < 2) return std::nullopt;
    // The flags are inverted: a byte of 1 gives false and any other value gives true.
    return std::make_pair(quint8(value.at(0)) != 1, quint8(value.at(1)) != 1);
}

std::optional<quint8> JWNKTQReplyCodec::eqReport(const QByteArray& value) {
    if (value.isEmpty()) return std::nullopt;
    const quint8 mode = quint8(value.at(0));
    if (mode != 1 && mode != 2) return std::nullopt;
    return mode;
}

std::optional<JWNKTQReplyCodec::LinkReport> JWNKTQReplyCodec::linkReport(const QByteArray& value) {
    if (value.size() < 8) return std::nullopt;
    LinkReport report;
    report.address = QString::fromLatin1(value.left(6).toHex()).toUpper();
    report.connected = quint8(value.at(6)) == 1;
    const int length = quint8(value.at(7));
    // mid stops at the end of the data, so a length byte larger than the bytes present yields a
    // shorter name. Bytes beyond the stated length are ignored.
    report.name = QString::fromUtf8(value.mid(8, length));
    report.name.remove(QChar(u'\0'));
    return report;
}

std::optional<QByteArray> JWNKTQReplyCodec::languageValue(int index) {
    if (index < 0 || index > 6) return std::nullopt;
    // The two-digit entry "00".."06" followed by "000000", read as hex: the index, then three 00.
    QByteArray value(4, '\0');
    value[0] = char(index);
    return value;
}

std::optional<QByteArray> JWNKTQReplyCodec::volumeValue(int level) {
    if (level < 0 || level > 2) return std::nullopt;
    QByteArray value(4, '\0');
    // The level is a position in kVolumeBytes, so level 0 sends 01 and level 1 sends 00;
    // volumeIndex maps them back.
    value[0] = char(kVolumeBytes[level]);
    return value;
}

std::optional<QByteArray> JWNKTQReplyCodec::sleepValue(int index) {
    if (index < 0 || index > 7) return std::nullopt;
    QByteArray value(4, '\0');
    // Index 5 is 360 minutes, or 0x168, and is written as 68 01 00 00. Index 7 writes four zero
    // bytes.
    qToLittleEndian<quint32>(kSleepMinutes[index], reinterpret_cast<uchar*>(value.data()));
    return value;
}

QByteArray JWNKTQReplyCodec::alertTypeValue(bool isOpen, int type) {
    QByteArray value(4, '\0');
    value[0] = isOpen ? '\0' : '\x01';
    // The type byte is set even when isOpen is false; promptTypeIndex would still read that value
    // as 2, since it looks at the first word before the second.
    value[2] = type == 1 ? '\x01' : '\0';
    return value;
}

QByteArray JWNKTQReplyCodec::eqValue(quint8 eqModeRaw) {
    QByteArray value(8, '\0');
    value[0] = char(eqModeRaw);
    return value;
}

std::optional<QByteArray> JWNKTQReplyCodec::addressBytes(const QString& address) {
    // The length must be exact, so an address written with separators is refused.
    if (address.size() != 12) return std::nullopt;
    // Compared as UTF-16 units: a character outside ASCII (é, Ａ) is no hex digit, and nothing
    // negative ever reaches a <cctype> function.
    for (QChar c : address) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return std::nullopt;
    }
    // fromHex skips characters that are not hex digits, so without the loop above a bad address
    // would come out shorter than six bytes. Each digit pair makes one byte: "0A" gives 10.
    return QByteArray::fromHex(address.toLatin1());
}

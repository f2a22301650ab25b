#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Reply decoders of the Parlon2 headset (legacy frames). Status is value byte 0, 0 meaning success.
// A reply too short for what an operation reads is a failure, never an acceptance.
class MZKReplyCodec {
public:
    // Status 0: the hex text of the bytes after the status; another status: the empty text.
    // Nothing for an empty reply.
    static std::optional<QString> versionName(const QByteArray& value);
    // Millivolts in bytes 1-2 (big-endian) as volts. Nothing for a reply shorter than three bytes or a
    // reading of 0, so a bad reply never becomes a battery level.
    static std::optional<double> batteryVolts(const QByteArray& value);
    // Status 0: byte 1 read as decimal (0 when not both decimal digits); otherwise 0.
    static int language(const QByteArray& value);
    // Status 0 and byte 1 an EQMode1 raw value (0, 1): that value; otherwise 0 (standard).
    static quint8 eqMode(const QByteArray& value);
    // Nothing unless status 00 and a known mode (0 or 1) follow.
    static std::optional<quint8> eqModeRead(const QByteArray& value);
    // Byte 1 is 1; byte 0 is not looked at.
    static bool multipointState(const QByteArray& value);
    // Connect, delete, multipoint and pairing-mode writes: an empty value or a status byte 0. The
    // Parlon2 answers some of these writes with no value at all, and that is an acceptance.
    static bool accepted(const QByteArray& value);
    // The EQ write: a status byte 0; an empty value is no status, so a failure.
    static bool statusZero(const QByteArray& value);
    // Language request value: index (0 to 6), 00 00 00.
    static std::optional<QByteArray> languageValue(int index);
};

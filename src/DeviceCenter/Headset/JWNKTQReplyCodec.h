#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

// Request values and reply decoders of the Parlon3 and Dialon headsets (TLV). Pure: bytes in,
// values out. A reply too short for its layout gives the operation's fallback value or nothing;
// it is never read past its end.
class JWNKTQReplyCodec {
public:
    // Byte n as two upper-case hex digits, or nothing past the end.
    static std::optional<QString> hexByte(const QByteArray& value, int n);
    // Byte n's two hex digits read as a decimal number; 0 when missing or not both decimal digits
    // (0x07 gives 7, 0x10 gives 10, 0x0A gives 0).
    static int decimalByte(const QByteArray& value, int n);

    // Decoder L: status 00, then the language index in byte 1 read as decimal; otherwise 0.
    static int language(const QByteArray& value);
    // EQ read: status 00, then byte 1 as EQMode2 raw (1 standard, 2 vocal); otherwise 1.
    static quint8 eqMode(const QByteArray& value);
    // getDeviceMutConn: status 00, then (byte 1 is 1, byte 2 is 1); otherwise (false, false).
    static std::pair<bool, bool> mutConn(const QByteArray& value);
    // Decoder V: "01000000" 0, "00000000" 1, "02000000" 2, anything else 1.
    static int volumeIndex(const QByteArray& value);
    // Decoder S: the first four bytes as LE UInt32 equal 1; false when fewer.
    static bool switchValue(const QByteArray& value);
    // Decoder T: the LE UInt32 minutes looked up in the sleep list; -1 when not listed or short.
    static int sleepIndex(const QByteArray& value);
    // Decoder P: a (bytes 0-1) 1 gives 2 (off); else b (bytes 2-3) not 0 gives 1 (tone); else 0.
    static int promptTypeIndex(const QByteArray& value);
    static bool charging(const QByteArray& value);  // byte 2 is 00
    static bool calling(const QByteArray& value);   // byte 1 is 01
    // The same two reads for screens that must tell a failed reply apart: nothing unless the
    // reply has its two bytes (EQ: status 00 and a known mode; call: byte 1 is 00 or 01).
    static std::optional<quint8> eqModeRead(const QByteArray& value);
    static std::optional<bool> callingRead(const QByteArray& value);
    // Decoder C: byte 0 as a StatusCode raw value (00, 01, FF); nothing when empty or unknown.
    static std::optional<quint8> status(const QByteArray& value);
    // EQ write, disconnect, delete: a status byte 00.
    static bool statusSuccess(const QByteArray& value);
    // Connect: status 00 and a known LinkStatus (2, 3, 4) in byte 1.
    static bool connectSuccess(const QByteArray& value);
    // Multipoint state: status 00 and both switches 1 (three bytes needed).
    static bool multipointState(const QByteArray& value);
    // Enter pairing: four bytes LE UInt32 equal 0; a shorter reply is a failure.
    static bool enterPairing(const QByteArray& value);
    // UTF-8 text without NUL, line feed, carriage return and tab at either end; empty when not UTF-8.
    static QString versionName(const QByteArray& value);
    // Battery read: status 00, step 0-9 in byte 1 (read as decimal), second number in byte 2.
    static std::optional<std::pair<int, int>> batteryRead(const QByteArray& value);
    // Battery report: step 0-9 in byte 0, second number in byte 1.
    static std::optional<std::pair<int, int>> batteryReport(const QByteArray& value);
    // Charging report: byte 0 is 00.
    static std::optional<bool> chargingReport(const QByteArray& value);
    // All-status report: (byte 0 is not 1, byte 1 is not 1).
    static std::optional<std::pair<bool, bool>> allStatusReport(const QByteArray& value);
    // EQ report: byte 0 as EQMode2 raw (1 or 2).
    static std::optional<quint8> eqReport(const QByteArray& value);
    struct LinkReport {
        QString address;
        bool connected = false;
        QString name;
    };
    // Link-status report: address(6), connected flag, name length, name (NULs removed).
    static std::optional<LinkReport> linkReport(const QByteArray& value);

    // Request values; nothing for an index outside its list.
    static std::optional<QByteArray> languageValue(int index);       // index, 00 00 00
    static std::optional<QByteArray> volumeValue(int level);         // 01/00/02, 00 00 00
    static std::optional<QByteArray> sleepValue(int index);          // minutes as LE UInt32
    static QByteArray alertTypeValue(bool isOpen, int type);         // 4 bytes
    static QByteArray eqValue(quint8 eqModeRaw);                     // mode, seven 00
    // Twelve hex digits to the six address bytes.
    static std::optional<QByteArray> addressBytes(const QString& address);
};

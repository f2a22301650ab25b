#pragma once
#include "DeviceCenter/Headset/HeadsetType.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

// Request values and reply decoders of the Kivo480 and Kivo470 dongle commands. A result field of 1
// means failure; a result field the reply does not carry (or carries only in part) reads with the
// missing bytes as zero, so a dongle that answers without a result has accepted.
class DongleReplyCodec {
public:
    // Four bytes LE UInt32 equal 1; false when fewer.
    static bool switchValue(const QByteArray& value);
    // Kivo480 SPP connect/disconnect: address(6), UUID(2), result (LE UInt32) not 1. The Kivo480
    // often answers with the 8 bytes of address and UUID only: accepted.
    static bool sppResult(const QByteArray& value);
    // Connect, disconnect, pair, delete: address(6), result (LE UInt16) not 1.
    static bool connectionResult(const QByteArray& value);
    // Kivo470 SPP connect/disconnect: result byte not 1.
    static bool spp470Result(const QByteArray& value);
    // Byte 0 as a StatusCode raw value (00, 01, FF); nothing when empty or unknown.
    static std::optional<quint8> status(const QByteArray& value);
    // The first six bytes as twelve upper-case hex digits.
    static std::optional<QString> address(const QByteArray& value);
    // UTF-8 with every NUL removed; empty when not UTF-8.
    static QString text(const QByteArray& value);
    // The headset-type reply: "R830" and "480" KTQ, "R480" JWN, "470" MZK, anything else Invalid.
    static HeadsetType headsetType(const QByteArray& value);
    // Scan report: address(6), name length, name (not reversed; NULs kept).
    static std::optional<std::pair<QString, QString>> scanReport(const QByteArray& value);
    // Pairing report: address(6), result (LE UInt16) not 1.
    static std::optional<std::pair<QString, bool>> pairingReport(const QByteArray& value);

    static QByteArray switchRequest(bool on);                                   // 01 / 00
    // Address bytes then the 16-bit UUID, LE.
    static std::optional<QByteArray> sppRequest(const QString& address, quint16 uuid);
    // Address bytes then two 00 (an empty name field).
    static std::optional<QByteArray> addressRequest(const QString& address);
    static QByteArray uuid32(quint32 uuid);                                     // LE UInt32
};

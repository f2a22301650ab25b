#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The frame of the older tagged protocol (Parlon2 headsets): FF, version 1, flag 0, value length,
// id 00 0A, tag (big-endian), value. A reply carries the request's tag with bit 15 set.
struct LegacyData {
    static constexpr int kHeaderSize = 8;
    quint8 startOfFrame = 0xFF;
    quint8 version = 1;
    quint8 flag = 0;
    quint8 payloadLength = 0;
    quint16 id = 0x000A;
    quint16 tag = 0;
    QByteArray value;

    LegacyData() = default;
    // The value must be at most 255 bytes (one length byte); a longer value is not representable
    // and `isValid()` says so.
    LegacyData(quint16 tag, const QByteArray& value);

    bool isValid() const { return value.size() <= 0xFF; }
    QByteArray encode() const;
    // Nothing for a malformed frame or a tag (bit 15 cleared) that is no Parlon2 tag.
    static std::optional<LegacyData> decode(const QByteArray& data);
};

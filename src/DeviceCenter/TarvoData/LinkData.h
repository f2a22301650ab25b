#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The 8-byte link header that starts every packet: marker A5 5A, the number of bytes after the
// header in this packet, the packet count and index of the message, the payload kind.
struct LinkData {
    static constexpr quint16 kStart = 0x5AA5;
    static constexpr int kSize = 8;

    quint16 start = kStart;
    quint16 validLength = 0;
    quint8 totalPackets = 1;
    quint8 packetIndex = 1;
    quint8 type = 0;
    quint8 reserved = 0;

    LinkData() = default;
    LinkData(quint16 validLength, quint8 totalPackets, quint8 packetIndex, quint8 type)
        : validLength(validLength), totalPackets(totalPackets), packetIndex(packetIndex), type(type) {}

    QByteArray encode() const;
    void appendTo(QByteArray& out) const;
    // Nothing for fewer than 8 bytes. The marker and the reserved byte are not interpreted.
    static std::optional<LinkData> decode(const QByteArray& data);
    // True when the first two bytes are the marker A5 5A.
    static bool hasMarker(const QByteArray& data);

    bool operator==(const LinkData&) const = default;
};

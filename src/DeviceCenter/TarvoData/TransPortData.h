#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The 4-byte transport header after the link header: payload length and its CRC-16.
struct TransPortData {
    static constexpr int kSize = 4;
    quint16 tlvLength = 0;
    quint16 crc = 0;

    TransPortData() = default;
    TransPortData(quint16 tlvLength, quint16 crc) : tlvLength(tlvLength), crc(crc) {}

    QByteArray encode() const;
    void appendTo(QByteArray& out) const;
    // Reads the header at `offset`; nothing when fewer than 4 bytes are left there.
    static std::optional<TransPortData> decode(const QByteArray& data, qsizetype offset = 0);

    bool operator==(const TransPortData&) const = default;
};

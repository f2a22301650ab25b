#pragma once
#include "DeviceCenter/TarvoData/TLVVersion.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// One TLV message: an outer element holding the message class, the setting tag and the value.
// `v480`: class, tag, value, numbers 4 bytes wide. `v470`: value, tag, class, numbers 2 bytes wide.
// All tags and lengths are 4 bytes little-endian.
struct TLVData {
    quint32 t1 = 1;
    quint32 l1 = 0;
    quint32 t2 = 2;
    quint32 l2 = 0;
    QByteArray v2;
    quint16 v2Int = 0;
    quint32 t3 = 3;
    quint32 l3 = 0;
    QByteArray v3;
    quint16 v3Int = 0;
    quint32 t4 = 4;
    quint32 l4 = 0;
    QByteArray value;
    TLVVersion version = TLVVersion::v480;

    TLVData() = default;
    // Both tags must fit in 16 bits.
    TLVData(quint32 tag1, quint32 tag2, const QByteArray& value, TLVVersion version);

    QByteArray encode() const;
    void appendTo(QByteArray& out) const;
    int encodedLength() const;
    // Nothing for anything malformed: a wrong tag, an element past the end, a class or tag above 0xFFFF.
    static std::optional<TLVData> decode(const QByteArray& data, qsizetype offset = 0);
};

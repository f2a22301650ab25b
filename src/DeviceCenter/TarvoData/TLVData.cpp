/*
 * Builds, writes and reads one TLV message in either of two layouts. The constructor derives the
 * length fields from the layout and the value; encode() and appendTo() write the fields as stored,
 * so changing value after construction leaves l1 and l4 behind. decode() recognises the layout by
 * the tag of the first inner element, reads the three elements in that layout's order and goes
 * back through the constructor, so the lengths in the result are computed anew, not copied from
 * the input.
 */
#include "DeviceCenter/TarvoData/TLVData.h"

#include "DeviceCenter/Extension/DataExtension.h"

using namespace DataExtension;

TLVData::TLVData(quint32 tag1, quint32 tag2, const QByteArray& value, TLVVersion version)
    : value(value), version(version) {
    const int w = version == TLVVersion::v480 ? 4 : 2;
    const auto n = static_cast<quint32>(value.size());
    // Counts what follows the outer tag and length: three 8-byte element headers plus both
    // numbers, 24 + 4 + 4 = 32 or 24 + 2 + 2 = 28. A 5-byte value gives 37 in v480 and 33 in v470.
    l1 = n + (version == TLVVersion::v480 ? 32 : 28);
    l2 = static_cast<quint32>(w);
    v2 = fromUInt32(tag1, w);
    v2Int = static_cast<quint16>(tag1);
    l3 = static_cast<quint32>(w);
    v3 = fromUInt32(tag2, w);
    v3Int = static_cast<quint16>(tag2);
    l4 = n;
}

int TLVData::encodedLength() const {
    return static_cast<int>(24 + v2.size() + v3.size() + value.size() + 16);
}

QByteArray TLVData::encode() const {
    QByteArray out;
    out.reserve(encodedLength());
    appendTo(out);
    return out;
}

void TLVData::appendTo(QByteArray& out) const {
    appendUInt32(out, t1);
    appendUInt32(out, l1);
    if (version == TLVVersion::v480) {
        appendUInt32(out, t2); appendUInt32(out, l2); out.append(v2);
        appendUInt32(out, t3); appendUInt32(out, l3); out.append(v3);
        appendUInt32(out, t4); appendUInt32(out, l4); out.append(value);
    } else {
        appendUInt32(out, t4); appendUInt32(out, l4); out.append(value);
        appendUInt32(out, t3); appendUInt32(out, l3); out.append(v3);
        appendUInt32(out, t2); appendUInt32(out, l2); out.append(v2);
    }
}

namespace {
// Reads one element (tag, length, bytes) at `pos`; checks every bound.
bool readElement(const QByteArray& d, qsizetype& pos, quint32 expectedTag, QByteArray& out) {
    const auto tag = readUInt32(d, pos);
    const auto len = readUInt32(d, pos + 4);
    if (!tag || !len || *tag != expectedTag) return false;
    const qsizetype start = pos + 8;
    // Compared as 64-bit unsigned numbers, so a length such as 0xFFFFFFFF stays large and is
    // refused.
    if (static_cast<quint64>(*len) > static_cast<quint64>(d.size() - start)) return false;
    out = d.mid(start, static_cast<qsizetype>(*len));
    pos = start + static_cast<qsizetype>(*len);
    return true;
}
} // namespace

std::optional<TLVData> TLVData::decode(const QByteArray& data, qsizetype offset) {
    if (offset < 0 || data.size() - offset < 12) return std::nullopt;
    if (readUInt32(data, offset) != 1u) return std::nullopt;
    const quint32 inner = *readUInt32(data, offset + 8);
    QByteArray v2, v3, value;
    qsizetype pos = offset + 8;
    TLVVersion version;
    int width;
    if (inner == 2) {
        if (data.size() - offset < 32) return std::nullopt;
        version = TLVVersion::v480;
        width = 4;
        if (!readElement(data, pos, 2, v2) || !readElement(data, pos, 3, v3) || !readElement(data, pos, 4, value))
            return std::nullopt;
    } else if (inner == 4) {
        if (data.size() - offset < 28) return std::nullopt;
        version = TLVVersion::v470;
        width = 2;
        if (!readElement(data, pos, 4, value) || !readElement(data, pos, 3, v3) || !readElement(data, pos, 2, v2))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (v2.size() < width || v3.size() < width) return std::nullopt;
    const quint32 tag1 = width == 4 ? toUInt32(v2) : toUInt16(v2);
    const quint32 tag2 = width == 4 ? toUInt32(v3) : toUInt16(v3);
    // The constructor stores v2Int and v3Int as 16-bit numbers; a wider 4-byte class or tag would
    // lose its upper half there.
    if (tag1 > 0xFFFF || tag2 > 0xFFFF) return std::nullopt;
    return TLVData(tag1, tag2, value, version);
}

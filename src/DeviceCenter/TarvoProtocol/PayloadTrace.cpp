#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoProtocol/PackageMessageReportId.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace {

// Bytes [begin, end) of a payload shown by their length.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    QLatin1StringView kind = QLatin1StringView("name");
};
using Spans = QList<Span>;

constexpr quint16 kParlon2PairingList = 0x7004;
constexpr int kRecordSize = 40;

// The name fields of a history's fixed records, from `first` on: the name from byte 9 of a record to
// the record's end, where a longer name of before may linger.
Spans recordNames(const QByteArray& value, qsizetype first) {
    Spans spans;
    for (qsizetype record = first; record + 9 < value.size(); record += kRecordSize)
        spans.append({record + 9, std::min<qsizetype>(record + kRecordSize, value.size())});
    return spans;
}

// The Parlon2's list: status, count, then records of order, connected, address(6), name length and
// the name. A list in several packets carries an index byte that shifts its records, and a piece
// that does not end where a record does is no record: from there on, its bytes by their length.
Spans parlon2Names(const QByteArray& value) {
    if (value.size() <= 2) return {};
    if (quint8(value.at(1)) >= 2) return {{2, value.size()}};
    Spans spans;
    qsizetype pos = 2;
    while (pos + 9 <= value.size()) {
        const qsizetype end = pos + 9 + quint8(value.at(pos + 8));
        if (end > value.size()) break;
        if (end > pos + 9) spans.append({pos + 9, end});
        pos = end;
    }
    if (pos < value.size()) spans.append({pos, value.size()});
    return spans;
}

// Where a TLV message carries names.
enum class Layout { none, dongleHistory, headsetHistory, scanReport, linkReport };

Layout layoutOf(quint32 tag1, quint32 replyOrRequestTag, TLVVersion version) {
    const quint32 tag2 = replyOrRequestTag & 0x7FFF;  // a reply carries its request's tag with 0x8000
    switch (tag1) {
    case quint32(TarvoTag1::pcGetDongle):
        // The pairing history of either dongle: count, then records of 40 bytes.
        if (tag2 == toRaw(PcGetDongle480_Tag2::getPairingHistory)) return Layout::dongleHistory;
        break;
    case quint32(TarvoTag1::pcSyncDongle):
        // A Kivo480's scan report: address(6), name length, name.
        if (version == TLVVersion::v480 && tag2 == toRaw(PcSyncDongle480_Tag2::listenScanResults)) return Layout::scanReport;
        break;
    case quint32(TarvoTag1::appGetHeadset):
        // A headset's pairing list: status, count, then records of 40 bytes.
        if (tag2 == toRaw(PcGetParl3_Tag2::getDevicePairingList)) return Layout::headsetHistory;
        break;
    case quint32(TarvoTag1::appSyncHeadset):
        // A link report: address(6), connected, name length, name.
        if (tag2 == toRaw(PcSyncParl3_Tag2::syncCurrentLinkStatus)) return Layout::linkReport;
        break;
    default: break;
    }
    return Layout::none;
}

// The name field and what follows it, from `first` on.
Spans tail(const QByteArray& value, qsizetype first) {
    return value.size() > first ? Spans{{first, value.size()}} : Spans{};
}

Spans namesIn(Layout layout, const QByteArray& value) {
    switch (layout) {
    case Layout::dongleHistory: return recordNames(value, 1);
    case Layout::headsetHistory: return recordNames(value, 2);
    case Layout::scanReport: return tail(value, 7);
    case Layout::linkReport: return tail(value, 8);
    case Layout::none: break;
    }
    return {};
}

// `bytes` in hexadecimal, each span of it as its kind and length.
QString shown(const QByteArray& bytes, Spans spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    QString out;
    qsizetype pos = 0;
    for (const Span& span : spans) {
        const qsizetype begin = std::clamp<qsizetype>(span.begin, pos, bytes.size());
        const qsizetype end = std::clamp<qsizetype>(span.end, begin, bytes.size());
        if (end == begin) continue;
        out += DataExtension::hexString(bytes.mid(pos, begin - pos));
        out += QStringLiteral("<%1, %2 byte%3>").arg(span.kind).arg(end - begin).arg(end - begin == 1 ? QString() : QStringLiteral("s"));
        pos = end;
    }
    return out + DataExtension::hexString(bytes.mid(pos));
}

// `spans` of a value that starts at `offset` of a larger buffer, moved there.
Spans movedBy(Spans spans, qsizetype offset) {
    for (Span& span : spans) {
        span.begin += offset;
        span.end += offset;
    }
    return spans;
}

// One element of a TLV message: tag, length, bytes (cut at `limit`).
struct Element {
    quint32 tag = 0;
    qsizetype begin = 0;
    qsizetype end = 0;     // where its bytes end, within `limit`
    qsizetype next = 0;    // where the next element starts by its length
};

std::optional<Element> elementAt(const QByteArray& data, qsizetype pos, qsizetype limit) {
    const auto tag = DataExtension::readUInt32(data, pos);
    const auto length = DataExtension::readUInt32(data, pos + 4);
    if (!tag || !length || pos + 8 > limit) return std::nullopt;
    Element e;
    e.tag = *tag;
    e.begin = pos + 8;
    e.next = e.begin + qsizetype(*length);
    e.end = std::min(e.next, limit);
    return e;
}

quint32 tagOf(const QByteArray& data, const Element& e) {
    const QByteArray bytes = data.mid(e.begin, e.end - e.begin);
    return bytes.size() >= 4 ? DataExtension::toUInt32(bytes) : DataExtension::toUInt16(bytes);
}

// The TLV message whose frame (link header first) spans [frame, limit) of `data`: whether it carries
// names, and their fields. When its tags cannot be read there (a v470 message of several packets
// has its tags behind its value), its whole value by its length.
struct FrameNames {
    bool carries = false;
    Spans spans;
};

FrameNames tlvFrameNames(const QByteArray& data, qsizetype frame, qsizetype limit) {
    const qsizetype tlv = frame + LinkData::kSize + 4;  // after the link header and the transport header
    if (DataExtension::readUInt32(data, tlv) != 1u) return {};
    const auto first = elementAt(data, tlv + 8, limit);
    if (!first) return {};
    const auto named = [&data](quint32 tag1, quint32 tag2, TLVVersion version, const Element& value) {
        const Layout layout = layoutOf(tag1, tag2, version);
        const QByteArray v = data.mid(value.begin, value.end - value.begin);
        return FrameNames{layout != Layout::none, movedBy(namesIn(layout, v), value.begin)};
    };
    if (first->tag == 2) {  // v480: class, tag, value
        const auto tag = elementAt(data, first->next, limit);
        const auto value = tag ? elementAt(data, tag->next, limit) : std::nullopt;
        if (!value || tag->tag != 3 || value->tag != 4) return {};
        return named(tagOf(data, *first), tagOf(data, *tag), TLVVersion::v480, *value);
    }
    if (first->tag == 4) {  // v470: value, tag, class
        const auto tag = elementAt(data, first->next, limit);
        const auto cls = tag ? elementAt(data, tag->next, limit) : std::nullopt;
        if (!cls || tag->tag != 3 || cls->tag != 2 || cls->end - cls->begin < 2)
            return {true, {{first->begin, first->end, QLatin1StringView("data")}}};
        return named(tagOf(data, *cls), tagOf(data, *tag), TLVVersion::v470, *first);
    }
    return {};
}

// The TLV packets of a report body from `start`: link header (A5 5A, length, count, index, kind),
// the bytes it announces. A packet that continues a message shows its payload by length unless the
// message started in this report and carries no names.
Spans tlvReportNames(const QByteArray& data, qsizetype start) {
    Spans spans;
    bool continuesNames = false;
    bool startSeen = false;
    for (qsizetype pos = start; pos + LinkData::kSize <= data.size();) {
        const auto link = LinkData::decode(data.mid(pos, LinkData::kSize));
        if (!link || !LinkData::hasMarker(data.mid(pos, 2))) break;
        const qsizetype limit = std::min<qsizetype>(pos + LinkData::kSize + link->validLength, data.size());
        if (link->type == 0) {
            if (link->totalPackets <= 1 || link->packetIndex <= 1) {
                const FrameNames found = tlvFrameNames(data, pos, limit);
                spans += found.spans;
                startSeen = true;
                continuesNames = found.carries;
            } else if (continuesNames || !startSeen) {
                spans.append({pos + LinkData::kSize, limit, QLatin1StringView("data")});
            }
        }
        pos = limit;
    }
    return spans;
}

// The legacy frames of a report 0x11 body wherever one opens (FF, version, 00, length, 00 0A, tag):
// the names of each Parlon2 pairing list.
Spans legacyReportNames(const QByteArray& data, qsizetype start) {
    Spans spans;
    const auto byte = [&data](qsizetype i) { return quint8(data.at(i)); };
    for (qsizetype pos = start; pos + 8 <= data.size();) {
        const bool opens = byte(pos) == 0xFF && byte(pos + 2) == 0x00 && byte(pos + 4) == 0x00 && byte(pos + 5) == 0x0A;
        if (!opens) {
            ++pos;
            continue;
        }
        const quint16 tag = quint16((byte(pos + 6) << 8) | byte(pos + 7));
        const qsizetype end = std::min<qsizetype>(pos + 8 + byte(pos + 3), data.size());
        if ((tag & 0x7FFF) == kParlon2PairingList) spans += movedBy(parlon2Names(data.mid(pos + 8, end - pos - 8)), pos + 8);
        pos = end;
    }
    return spans;
}

} // namespace

namespace PayloadTrace {

QString tlvValue(quint32 tag1, quint32 tag2, TLVVersion version, const QByteArray& value) {
    return shown(value, namesIn(layoutOf(tag1, tag2, version), value));
}

QString legacyValue(quint16 tag, const QByteArray& value) {
    return shown(value, (tag & 0x7FFF) == kParlon2PairingList ? parlon2Names(value) : Spans{});
}

QString report(const QByteArray& report) {
    if (report.isEmpty()) return {};
    const auto id = fromRaw<PackageMessageReportId>(quint8(report.at(0)));
    if (!id) return shown(report, {});
    switch (*id) {
    case PackageMessageReportId::toMZK:
    case PackageMessageReportId::fromMZK: return shown(report, legacyReportNames(report, 1));
    case PackageMessageReportId::toDongle:
    case PackageMessageReportId::fromDongle:
    case PackageMessageReportId::toJWNKTQ:
    case PackageMessageReportId::fromJWNKTQ: return shown(report, tlvReportNames(report, 1));
    default: return shown(report, {});
    }
}

} // namespace PayloadTrace

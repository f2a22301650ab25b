/*
 * Joins the two headers and the payload chosen by the link type into one frame, and splits
 * received bytes the same way.
 */
#include "DeviceCenter/TarvoData/PackageData.h"

PackageData::PackageData(const LinkData& linkData, const TransPortData& transportData, std::optional<TLVData> tlv,
                         std::optional<QByteArray> at, std::optional<LegacyData> legacy)
    : linkData(linkData), transportData(transportData) {
    // A payload that does not match the type is dropped, so a new frame never holds more than one.
    switch (linkData.type) {
    case 0: tlvData = std::move(tlv); break;
    case 1: atData = std::move(at); break;
    case 2: legacyData = std::move(legacy); break;
    default: break;
    }
}

QByteArray PackageData::encode() const {
    QByteArray out;
    out.reserve(12 + (tlvData ? tlvData->encodedLength() : 0) + (atData ? atData->size() : 0) +
                (legacyData ? LegacyData::kHeaderSize + legacyData->value.size() : 0));
    linkData.appendTo(out);
    transportData.appendTo(out);
    // Goes by the current type, so changing linkData.type after construction leaves the stored
    // payload out of the output.
    switch (linkData.type) {
    case 0: if (tlvData) tlvData->appendTo(out); break;
    case 1: if (atData) out.append(*atData); break;
    case 2: if (legacyData) out.append(legacyData->encode()); break;
    default: break;
    }
    return out;
}

std::optional<PackageData> PackageData::decode(const QByteArray& data) {
    // The headers take 8 + 4 = 12 bytes. A frame of exactly 12 passes, and with type 1 it holds
    // empty AT bytes rather than none.
    if (data.size() <= 11) return std::nullopt;
    const auto link = LinkData::decode(data);
    const auto transport = TransPortData::decode(data, LinkData::kSize);
    if (!link || !transport) return std::nullopt;
    std::optional<TLVData> tlv;
    std::optional<QByteArray> at;
    if (link->type == 0) tlv = TLVData::decode(data, 12);
    else if (link->type == 1) at = data.mid(12);
    // A type 2 frame comes back with its headers only.
    return PackageData(*link, *transport, std::move(tlv), std::move(at), std::nullopt);
}

/*
 * Frames GAIA bytes for sending and recognises received ones; decode is not the inverse of encode,
 * as it expects the GAIA start byte first and no link header.
 */
#include "DeviceCenter/TarvoData/GaiaPackageData.h"

GaiaPackageData::GaiaPackageData(const LinkData& link, std::optional<TransPortData> transport,
                                 std::optional<QByteArray> gaia)
    : linkData(link), transportData(transport) {
    if (linkData.type == 2) gaiaData = std::move(gaia);
}

QByteArray GaiaPackageData::encode() const {
    QByteArray out;
    out.reserve(12 + (gaiaData ? gaiaData->size() : 0));
    linkData.appendTo(out);
    if (transportData) transportData->appendTo(out);
    // The type is tested again because both members are public and may have changed since
    // construction.
    if (linkData.type == 2 && gaiaData) out.append(*gaiaData);
    return out;
}

std::optional<QByteArray> GaiaPackageData::decode(const QByteArray& data) {
    if (data.size() < 6) return std::nullopt;
    const auto* p = reinterpret_cast<const quint8*>(data.constData());
    if (p[0] != 0xFF || p[4] != 0x00 || (p[5] != 0x1D && p[5] != 0x0A)) return std::nullopt;
    return data;
}

#pragma once
#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoData/TransPortData.h"

#include <QByteArray>
#include <optional>

// The link framing of one GAIA packet sent through a Kivo480 dongle.
class GaiaPackageData {
public:
    // The GAIA bytes are kept only when the link type is 2.
    GaiaPackageData(const LinkData& linkData, std::optional<TransPortData> transportData,
                    std::optional<QByteArray> gaiaData);

    LinkData linkData;
    std::optional<TransPortData> transportData;
    std::optional<QByteArray> gaiaData;

    QByteArray encode() const;
    // Tells a GAIA frame (start FF, vendor 00 1D or 00 0A at offsets 4 and 5) received on the Parlon2
    // report from anything else: the frame itself, or nothing.
    static std::optional<QByteArray> decode(const QByteArray& data);
};

#pragma once
#include "DeviceCenter/TarvoData/LegacyData.h"
#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoData/TLVData.h"
#include "DeviceCenter/TarvoData/TransPortData.h"

#include <QByteArray>
#include <optional>

// One link frame: link header, transport header and at most one payload, the one the link type
// selects (0 TLV, 1 AT bytes, 2 legacy frame).
class PackageData {
public:
    PackageData() = default;
    PackageData(const LinkData& linkData, const TransPortData& transportData, std::optional<TLVData> tlvData,
                std::optional<QByteArray> atData, std::optional<LegacyData> legacyData);

    LinkData linkData;
    TransPortData transportData;
    std::optional<TLVData> tlvData;
    std::optional<QByteArray> atData;
    std::optional<LegacyData> legacyData;

    // The fields as they stand; lengths and CRC are not recomputed.
    QByteArray encode() const;
    // Nothing for 11 bytes or fewer. The payload is everything from byte 12 on; a TLV payload that
    // does not decode leaves the frame without one. Lengths and CRC are not checked here.
    static std::optional<PackageData> decode(const QByteArray& data);
};

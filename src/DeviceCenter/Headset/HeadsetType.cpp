/*
 * Converts a stored raw number to a headset type, refusing values above 3, and names a type for
 * logs, with Invalid for a value outside the enum.
 */
#include "DeviceCenter/Headset/HeadsetType.h"

namespace HeadsetTypes {

std::optional<HeadsetType> fromRaw(quint32 raw) {
    if (raw > 3) return std::nullopt;
    return static_cast<HeadsetType>(raw);
}

QString name(HeadsetType type) {
    switch (type) {
    case HeadsetType::KTQ: return QStringLiteral("KTQ");
    case HeadsetType::MZK: return QStringLiteral("MZK");
    case HeadsetType::JWN: return QStringLiteral("JWN");
    case HeadsetType::Invalid: return QStringLiteral("Invalid");
    }
    return QStringLiteral("Invalid");
}

} // namespace HeadsetTypes

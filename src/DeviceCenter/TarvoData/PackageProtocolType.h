#pragma once
#include "DeviceCenter/TarvoProtocol/EnumTraits.h"

#include <QtGlobal>

// The payload kind of a link frame. Type 2 carries a legacy frame or a GAIA packet.
enum class PackageProtocolType : quint8 { TLV = 0, AT = 1, GAIA = 2 };

template <> struct EnumInfo<PackageProtocolType> {
    static constexpr std::array cases{EnumCase<PackageProtocolType>{PackageProtocolType::TLV, "TLV"},
        EnumCase<PackageProtocolType>{PackageProtocolType::AT, "AT"},
        EnumCase<PackageProtocolType>{PackageProtocolType::GAIA, "GAIA"}};
};

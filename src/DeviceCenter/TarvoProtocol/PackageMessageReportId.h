#pragma once
#include "DeviceCenter/TarvoProtocol/EnumTraits.h"

#include <QtGlobal>

// The HID report IDs of the link. A reply comes on the report one above its request's; every DFU
// reply comes on 6. Reports 3, 5 and 6 belong to the firmware interface, the others to the
// protocol interface.
enum class PackageMessageReportId : quint8 {
    toDongleDFU63 = 3,
    toDongleDFU = 5,
    fromDongleDFU = 6,
    toMZK = 0x10,
    fromMZK = 0x11,
    toDongle = 0x12,
    fromDongle = 0x13,
    toJWNKTQ = 0x14,
    fromJWNKTQ = 0x15,
};

#define TARVO_CASE(c) EnumCase<PackageMessageReportId>{PackageMessageReportId::c, #c}
template <> struct EnumInfo<PackageMessageReportId> {
    static constexpr std::array cases{TARVO_CASE(toDongleDFU63), TARVO_CASE(toDongleDFU), TARVO_CASE(fromDongleDFU),
        TARVO_CASE(toMZK), TARVO_CASE(fromMZK), TARVO_CASE(toDongle), TARVO_CASE(fromDongle), TARVO_CASE(toJWNKTQ),
        TARVO_CASE(fromJWNKTQ)};
};
#undef TARVO_CASE

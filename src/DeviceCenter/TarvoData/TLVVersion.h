#pragma once
#include <QString>

// The TLV layout of a dongle model: `v470` (older, two-byte class and tag, value first), `v480`.
enum class TLVVersion { v470 = 0, v480 = 1 };

inline QString tlvVersionName(TLVVersion v) {
    return v == TLVVersion::v470 ? QStringLiteral("v470") : QStringLiteral("v480");
}

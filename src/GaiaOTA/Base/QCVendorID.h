#pragma once
#include <QtGlobal>

// The chip maker's vendor identifier in GAIA frames.
namespace QCVendorID {
inline constexpr quint16 v2 = 0x000A;
inline constexpr quint16 v3 = 0x001D;
} // namespace QCVendorID

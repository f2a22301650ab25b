#pragma once
#include <optional>

// The channel of an outgoing payload, chosen by the updater and interpreted by the connection:
// GAIA frames go out as GAIA messages, `dfu`/`dfu63` as the dongle's firmware reports.
enum class GaiaDeviceConnectionChannel : int {
    command = 0,
    response = 1,
    data = 2,
    dfu = 3,   // long firmware report
    dfu63 = 4, // 63-byte firmware report
};

namespace GaiaDeviceConnectionChannelInfo {
inline std::optional<GaiaDeviceConnectionChannel> fromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<GaiaDeviceConnectionChannel>(raw);
}
} // namespace GaiaDeviceConnectionChannelInfo

/*
 * Numbers the features and converts raw bytes to them, casting only values that have an
 * enumerator.
 */
#pragma once
#include <QtGlobal>
#include <optional>

// The chip maker's GAIA version 3 features.
enum class GaiaDeviceQCPluginFeatureID : quint8 {
    core = 0,
    earbud = 1,
    legacyANC = 2,
    voiceAssistant = 3,
    debug = 4,
    eq = 5,
    upgrade = 6,
    handset = 7,
    audioCuration = 8,
    earbudFit = 9,
    voiceProcessing = 10,
    earbudUI = 11,
    statistics = 12,
    battery = 13,
    unknown = 0x7F,
};

namespace GaiaDeviceQCPluginFeatureIDInfo {
// 14 to 126 give nullopt, while 0x7F is accepted as unknown. A feature numbered 14 would need the
// bound raised.
inline std::optional<GaiaDeviceQCPluginFeatureID> fromRaw(quint8 raw) {
    if (raw <= 13 || raw == 0x7F) return static_cast<GaiaDeviceQCPluginFeatureID>(raw);
    return std::nullopt;
}
} // namespace GaiaDeviceQCPluginFeatureIDInfo

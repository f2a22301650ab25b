#pragma once
#include <QString>

// The kind of a listed device, in ordinal order.
enum class DeviceType { dongle470, dongle480, headsetMZK, headsetJWN, headsetKTQ, Invalid };

// Whether a listed device is a dongle or a headset.
enum class DeviceClassType { dongle, headset };

namespace DeviceTypes {
QString name(DeviceType type);
QString name(DeviceClassType type);
} // namespace DeviceTypes

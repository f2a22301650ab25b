#pragma once
#include <QtGlobal>
#include <optional>

// Command numbers of registering and cancelling a notification in version 3 framing.
enum class DeviceNotificationRegistration : quint16 { registerNotification = 7, unregisterNotification = 8 };

namespace DeviceNotificationRegistrationInfo {
inline std::optional<DeviceNotificationRegistration> fromRaw(quint16 raw) {
    if (raw == 7 || raw == 8) return static_cast<DeviceNotificationRegistration>(raw);
    return std::nullopt;
}
} // namespace DeviceNotificationRegistrationInfo

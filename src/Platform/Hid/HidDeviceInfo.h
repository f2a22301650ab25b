#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Platform {

// A backend's handle for one HID interface while it is plugged in. Never reused within a run.
using HidDeviceId = quint64;

// The properties of one HID interface. `locationID` is the sysfs path of the parent USB device, the
// same for both interfaces of one dongle.
struct HidDeviceInfo {
    HidDeviceId id = 0;
    QString path;
    std::optional<int> vendorID;
    std::optional<int> productID;
    std::optional<QString> manufacturer;
    std::optional<QString> product;
    std::optional<int> primaryUsagePage;
    std::optional<int> primaryUsage;
    std::optional<QString> serialNumber;
    std::optional<QString> locationID;
    std::optional<int> versionNumber;

    QString description() const;
    bool operator==(const HidDeviceInfo& other) const { return id == other.id; }
};

} // namespace Platform

#pragma once
#include "DeviceCenter/Headset/HeadsetType.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace Platform {
class UserDefaults;
}

// Headset type and Bluetooth name by Bluetooth address, kept across runs under "deviceCache" as the
// compact UTF-8 JSON {"<address>":{"headsetType":<raw>,"headsetName":"<name>"}} stored as bytes.
// The dictionary in memory is the authority; every change is saved at once. Main thread only.
class DeviceCache {
public:
    struct DeviceInfo {
        HeadsetType headsetType = HeadsetType::Invalid;
        QString headsetName;
    };

    static DeviceCache& shared();

    // A cache over `defaults` (not owned; must outlive the cache). Loads at once.
    explicit DeviceCache(Platform::UserDefaults& defaults);
    // A cache over whatever the standard user defaults are at each access. Loads at once.
    DeviceCache();

    const QString cacheKey = QStringLiteral("deviceCache");

    // Ignored when the name is empty (an existing entry stays); otherwise the entry is set, whatever
    // the type, and saved.
    void addDevice(const QString& bluetoothAddress, HeadsetType headsetType, const QString& headsetName);
    // The type stored for the address (Invalid included), or none.
    std::optional<HeadsetType> getHeadsetType(const std::optional<QString>& bluetoothAddress) const;
    std::optional<QString> getHeadsetName(const QString& bluetoothAddress) const;
    void removeDevice(const QString& bluetoothAddress);
    void clearCache();

    const std::map<QString, DeviceInfo>& cache() const { return m_cache; }

private:
    // Tests drop the shared instance to load it again, as a restart does.
    friend struct TestAccess;
    static std::unique_ptr<DeviceCache>& sharedSlot();

    void loadCache();
    void saveCache();

    Platform::UserDefaults& defaults() const;

    Platform::UserDefaults* m_defaults = nullptr;
    std::map<QString, DeviceInfo> m_cache;
};

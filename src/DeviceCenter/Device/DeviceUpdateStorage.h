#pragma once
#include "DeviceCenter/Device/UpdateInfo.h"

#include <map>
#include <memory>
#include <optional>

// The update answers stored on dongles and headsets, whose classes belong to the device model: a side
// table keyed by the device object's identity. An entry lives exactly as long as its object: a device
// that is unplugged and found again is a new object and starts without entries, even at the same
// address. Main thread only.
class DeviceUpdateStorage {
public:
    // Posted (main thread, no object) whenever a device's stored update answer changes, so that every
    // screen showing it follows the one answer.
    static constexpr const char* kUpdateInfoDidChange = "DeviceUpdateInfoDidChange";

    static DeviceUpdateStorage& shared();

    std::optional<UpdateInfo> updateInfo(const std::shared_ptr<const void>& device) const;
    // Absent removes the entry.
    void setUpdateInfo(const std::shared_ptr<const void>& device, std::optional<UpdateInfo> info);
    // A check's answer: stored as by setUpdateInfo, and the device counts as answered from now on.
    void storeAnswer(const std::shared_ptr<const void>& device, std::optional<UpdateInfo> info);
    bool hasAnswer(const std::shared_ptr<const void>& device) const;
    // A check that failed: the stored answer stays; the device's latest check counts as failed
    // until the next answer.
    void storeFailure(const std::shared_ptr<const void>& device);
    bool lastCheckFailed(const std::shared_ptr<const void>& device) const;
    std::optional<bool> exitBetaVersion(const std::shared_ptr<const void>& device) const;
    void setExitBetaVersion(const std::shared_ptr<const void>& device, std::optional<bool> value);

private:
    DeviceUpdateStorage() = default;
    struct Entry {
        std::optional<UpdateInfo> updateInfo;
        std::optional<bool> exitBetaVersion;
        bool answered = false;
        bool failed = false;
        bool empty() const { return !updateInfo && !exitBetaVersion && !answered && !failed; }
    };
    void store(const std::shared_ptr<const void>& device, std::optional<UpdateInfo> info, bool answered);
    void purgeExpired();

    std::map<std::weak_ptr<const void>, Entry, std::owner_less<std::weak_ptr<const void>>> m_entries;
};

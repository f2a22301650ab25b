#pragma once
#include "DeviceCenter/Device/DeviceUpdateViewModel.h"
#include "DeviceCenter/Device/UpdateInfo.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Dongle;
class Headset;

// What every updatable item answers: dongles, headsets (through DongleUpdate / HeadsetUpdate) and the
// application itself (Software). Queries start on the main thread; each completion runs at most once,
// on the main thread, and in the documented failure cases never: callers bound their wait.
class DeviceUpdateProtocol {
public:
    virtual ~DeviceUpdateProtocol() = default;

    // Built afresh on every read from the item and its stored `updateInfo`; never cached.
    virtual std::shared_ptr<DeviceUpdateViewModel> deviceUpdateViewModel() const = 0;
    virtual std::optional<UpdateInfo> updateInfo() const = 0;
    virtual void setUpdateInfo(std::optional<UpdateInfo> info) = 0;
    virtual std::optional<bool> exitBetaVersion() const = 0;
    virtual void setExitBetaVersion(std::optional<bool> value) = 0;
    // Whether the backend has answered a check of this item (with a record or without one); a
    // failed check, or one still waiting, leaves it as it was.
    virtual bool hasUpdateAnswer() const = 0;
    // Whether the latest check of this item that has ended failed (refused, unreadable or lost);
    // an answer clears it.
    virtual bool lastCheckFailed() const = 0;
    virtual void getUpdateInfo(std::function<void(std::optional<UpdateInfo>)> completion) = 0;
    virtual void getBetaExistInfo(std::function<void(bool)> completion) = 0;

    // The up-to-date rule of dongles and headsets: only an explicit "currentLatest": false makes the
    // device out of date; the device's own version text is never compared here.
    static bool isDeviceLatestVersion(const std::optional<UpdateInfo>& info);
    // The view-model rule of a dongle or a headset.
    static std::shared_ptr<DeviceUpdateViewModel> makeDeviceViewModel(const QString& deviceName,
                                                                      const QString& versionName,
                                                                      const std::optional<UpdateInfo>& info);

    // The one line an update check writes for each answer, whichever page asked:
    // "device.getUpdateInfo <item> <answer>", the item as `describeForLog` names it, the answer's
    // fields with its package address as log lines show addresses, cut to an excerpt ("nil" for
    // no answer).
    static void logUpdateAnswer(const QString& item, const std::optional<UpdateInfo>& info);
    static QString describeForLog(const std::optional<UpdateInfo>& info);
    static QString describeForLog(const Dongle& dongle);
    static QString describeForLog(const Headset& headset);
};

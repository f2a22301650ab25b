#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"

#include <functional>
#include <memory>

// The common end of every history refresh: log the received list, stamp the time, compare it with
// what the device holds and store it when it differs. `label` names the device in the log lines
// ("Dongle480", "Dongle470", "Headset", "Headset_MZK"). `device` is empty when the device went away
// meanwhile: nothing is stored and the completion still hears true.
class DeviceHistoryRefresh {
public:
    static void deliver(const std::shared_ptr<DeviceProtocol>& device, const HistoryPairDeviceList& received,
                        const QString& label, const std::function<void(bool)>& completion);
    // The list as stored, without a reader's reordering.
    static HistoryPairDeviceList stored(const DeviceProtocol& device);
};

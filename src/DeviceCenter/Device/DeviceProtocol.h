#pragma once
#include "DeviceCenter/Device/DeviceType.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The common face of every listed device, dongle or headset. Lists hold references; two entries are
// the same device only when they are the same object. Every answer is computed on each read.
// Besides the face, each device keeps the paired-device history it last reported and when.
class DeviceProtocol {
public:
    virtual ~DeviceProtocol() = default;

    virtual QString deviceName() const = 0;
    // Image resource names (the pictures belong to the views).
    virtual QString deviceNameImage() const = 0;
    virtual QString deviceImage() const = 0;
    virtual DeviceType deviceType() const = 0;
    virtual DeviceClassType deviceClassType() const = 0;
    virtual QDateTime deviceLinkDate() const = 0;

    std::optional<QDateTime> deviceHistoryUpdatedTime() const { return m_historyUpdatedTime; }
    void setDeviceHistoryUpdatedTime(std::optional<QDateTime> time) { m_historyUpdatedTime = std::move(time); }

    // The stored list; a headset reads it with its own Kivo480 dongle's entry first.
    virtual HistoryPairDeviceList deviceHistoryPairedList() const { return m_historyPairedList; }
    // Stores the list in history order.
    void setDeviceHistoryPairedList(const HistoryPairDeviceList& list) {
        m_historyPairedList = sortHistoryPairedDevice(list);
    }

    // Asks the device for its history; `completion` gets true when the received list differs from the
    // stored one (and has been stored), false when it is the same. Not called when the device cannot
    // be asked or never answers.
    virtual void fetchDeviceHistoryPairedList(std::function<void(bool)> completion) = 0;

    // The dongle a headset is reached through, for the list order; none for a dongle or an orphan.
    virtual std::shared_ptr<DeviceProtocol> orderingDongle() const { return nullptr; }

private:
    HistoryPairDeviceList m_historyPairedList;
    std::optional<QDateTime> m_historyUpdatedTime;
};

using DeviceList = std::vector<std::shared_ptr<DeviceProtocol>>;

// The one order of every device list: each headset that has a dongle, newest first, followed by its
// dongle; then the remaining dongles, newest first. Headsets without a dongle are dropped. Stable.
DeviceList sortDeviceOrderByRule(const DeviceList& devices);

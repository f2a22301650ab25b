#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Dongle/Dongle.h"

#include <functional>

// The dongle models' common ground: a Dongle that is also a listed device (the device face, its
// history and its refresh). Dongle470 and Dongle480 derive from it.
class DongleDevice : public Dongle, public DeviceProtocol {
public:
    explicit DongleDevice(const Platform::HidDeviceInfo& device);

    // The model's own history request; the completion runs once per reply, on the main thread.
    virtual void getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) = 0;

    // Drops the headset whose SPP link has gone.
    void loseSPPConnect();
    // From the device cache, the stored history, or a fresh history; empty when not found.
    void findDeviceName(const QString& bluetoothAddress, std::function<void(QString)> completion);

    // DeviceProtocol
    QString deviceName() const override { return product(); }
    QString deviceNameImage() const override;
    QString deviceImage() const override { return dongleImage(); }
    DeviceType deviceType() const override;
    DeviceClassType deviceClassType() const override { return DeviceClassType::dongle; }
    QDateTime deviceLinkDate() const override { return connectedDate(); }
    void fetchDeviceHistoryPairedList(std::function<void(bool)> completion) override;

    // A dongle as a listed device (every dongle the models make is one); none for a plain Dongle.
    static std::shared_ptr<DeviceProtocol> asDevice(const std::shared_ptr<Dongle>& dongle);
    // The manager's dongles and their headsets as one device list (in discovery order, unsorted).
    static DeviceList connectedDevices();

protected:
    // The log line of an SPP retry run's outcome, the same for both dongle models.
    static void logSppRetryOutcome(bool success, int attempts);
    // Hands a command to this dongle's queue.
    void send(const std::shared_ptr<Command>& command);
    std::weak_ptr<DongleDevice> weakSelf();
};

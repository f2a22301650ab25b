#pragma once
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Models/SppConnectItem.h"

#include <QStringList>
#include <functional>
#include <optional>

// The older Kivo470 dongle. It carries only the Parlon2 headset, and only under its two accepted
// Bluetooth names. Its start-up listens to the Bluetooth link, reads the history, and opens the SPP
// link to a connected headset with retries. Main thread.
class Dongle470 : public DongleDevice {
public:
    explicit Dongle470(const Platform::HidDeviceInfo& device);

    static const QStringList& acceptedHeadsetNames();

    void startWorkFlow() override;

    // The USB version number as upper-case hex.
    std::optional<QString> versionName() const { return dongleVersion(); }

    // 5 attempts, 2 s apart, within 12 s.
    void autoRetrySPP();
    void autoConnectHeadsetOpenSPP(std::function<void(bool)> completion);
    void createHeadset(const QString& bluetoothAddress, const QString& name);

    void getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) override;
    void getSppConnectionStatus(std::function<void(std::vector<SppConnectItem>)> completion);
    void sppConnect(const QString& bluetoothAddress, std::function<void(bool)> completion);
    void sppDisconnect(const QString& bluetoothAddress, std::function<void(bool)> completion);

private:
    void onBluetoothStatus(const QString& address, bool connected);
    std::weak_ptr<Dongle470> weak470();

    std::shared_ptr<Command> m_bluetoothListener;
};

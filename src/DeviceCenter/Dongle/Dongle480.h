#pragma once
#include "DeviceCenter/Device/ListenerHub.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Dongle/UUIDType.h"
#include "DeviceCenter/Headset/HeadsetType.h"
#include "DeviceCenter/Models/SppConnectItem.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Platform/Scheduler.h"

#include <QStringList>
#include <functional>
#include <optional>

// The Kivo480 dongle (USB-A and USB-C). Its start-up watches the dongle's Bluetooth link and the SPP
// link to the connected headset, opens the SPP link when it is missing (with retries), and creates
// the headset object once the link is open and the headset's type and name are known; it drops the
// headset when the link goes. Main thread; every timer and reply holds the dongle weakly.
class Dongle480 : public DongleDevice {
public:
    explicit Dongle480(const Platform::HidDeviceInfo& device);
    ~Dongle480() override;

    void startWorkFlow() override;

    // Read lazily: while unknown, every read asks the dongle and answers none.
    std::optional<QString> versionName();
    std::optional<QString> bluetoothAddress();
    std::optional<bool> autoSearchConnectStatus();

    // The headset whose SPP link has been requested and not yet turned into a headset object.
    std::optional<HeadsetType> lastHeadsetType() const { return m_lastHeadsetType; }
    void setLastHeadsetType(std::optional<HeadsetType> type) { m_lastHeadsetType = type; }
    std::optional<QString> lastHeadsetBluetoothAddress() const { return m_lastHeadsetBluetoothAddress; }
    void setLastHeadsetBluetoothAddress(std::optional<QString> address) { m_lastHeadsetBluetoothAddress = std::move(address); }

    // --- workflow ---
    void optimizeHeadsetConnectSpeed();
    // Repeats autoConnectHeadsetOpenSPP until the SPP link is up (5 attempts, 2 s apart, 20 s).
    void autoRetrySPP(const std::optional<QString>& bluetoothAddress);
    // One attempt: true when the headset exists or its SPP link is found open.
    void autoConnectHeadsetOpenSPP(const std::optional<QString>& bluetoothAddress, std::function<void(bool)> completion);
    // Asks for the SPP link with the service of `type` (lastHeadsetType when none is given) and
    // remembers the address.
    void createSppConnect(const QString& bluetoothAddress, std::function<void(bool)> completion,
                          std::optional<HeadsetType> type = std::nullopt);
    void startTimerToFinalGetSppResult();
    // From the device cache, else from the dongle.
    void getConnectedHeadsetType(const std::optional<QString>& bluetoothAddress, std::function<void(HeadsetType)> completion);
    void createHeadset(const QString& bluetoothAddress, HeadsetType type, const QString& name);

    // --- commands (completions on the main queue, once per reply) ---
    void enterScan(std::function<void(StatusCode)> completion);
    void leaveScan(std::function<void(StatusCode)> completion);
    // The cached setting follows the reply.
    void setAutoSearchConnect(bool on, std::function<void(bool)> completion);
    void setRemoteControl(bool on, std::function<void(bool)> completion);
    void sppConnect(const QString& bluetoothAddress, quint16 uuid, std::function<void(bool)> completion);
    void sppDisconnect(const QString& bluetoothAddress, quint16 uuid, std::function<void(bool)> completion);
    void bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion);
    void setRingtone(bool on, std::function<void(bool)> completion);
    // The reset's reply carries no defined value: the completion gets false only when the dongle
    // refuses it outright (status failure or invalid); any other reply, an empty one included,
    // means the dongle took the reset.
    void factoryReset(std::function<void(bool done)> completion);
    void pairWithDevice(const QString& bluetoothAddress, std::function<void(bool)> completion);
    void deletePairedDevice(const QString& bluetoothAddress, std::function<void(bool)> completion);
    void getBluetoothAddress(std::function<void(QString)> completion);
    void getAutoSearchConnectStatus(std::function<void(bool)> completion);
    void getRemoteControlStatus(std::function<void(bool)> completion);
    void getRingtoneStatus(std::function<void(bool)> completion);
    void getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) override;
    void getSppConnectionStatus(quint32 uuid, std::function<void(std::vector<SppConnectItem>)> completion);
    void getBluetoothConnectionStatus(std::function<void(bool)> completion);
    void getVersionInfo(std::function<void(QString)> completion);

    // Listeners: one standing command per purpose, shared by every subscriber. Each call subscribes
    // and returns a token for removeListener.
    quint64 listenSppConnectionStatus(std::function<void(const SppConnectItem&)> completion);
    quint64 listenScanResults(std::function<void(const QString& address, const QString& name)> completion);
    quint64 listenPairingResult(std::function<void(const QString& address, bool paired)> completion);
    void removeListener(quint64 token);

    // How often the 5-second fallback re-sends an SPP request before giving up.
    static constexpr int maxSppFallbacks = 6;

private:
    void handleDeviceCheck();
    void onBluetoothStatus(const QString& address, bool connected);
    void onSppStatus(const SppConnectItem& item);
    void sendGet(quint32 tag2, std::function<void(const QByteArray&)> onReply);
    void sendSet(quint32 tag2, const QByteArray& value, std::function<void(const QByteArray&)> onReply);
    std::weak_ptr<Dongle480> weak480();
    template <class Hub, class Decode>
    void ensureListener(Hub& hub, quint32 tag2, Decode decode);

    std::optional<QString> m_versionName;
    std::optional<QString> m_bluetoothAddress;
    std::optional<bool> m_autoSearchConnectStatus;
    std::optional<HeadsetType> m_lastHeadsetType;
    std::optional<QString> m_lastHeadsetBluetoothAddress;
    std::function<void(bool)> m_autoRetrySPPCompletion;
    // Entries deleted on the user's request that the dongle may go on listing for a while: kept out
    // of the history until a reply no longer holds them.
    QStringList m_deletedAddresses;

    std::optional<Platform::Scheduler::TimerId> m_fallbackTimer;
    int m_fallbacksSent = 0;
    std::shared_ptr<Command> m_bluetoothListener;
    quint64 m_workflowSppToken = 0;

    ListenerHub<const SppConnectItem&> m_sppHub;
    ListenerHub<const QString&, const QString&> m_scanHub;
    ListenerHub<const QString&, bool> m_pairingHub;
};

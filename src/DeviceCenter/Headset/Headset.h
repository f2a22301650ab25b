#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Device/ListenerHub.h"
#include "DeviceCenter/Headset/HeadsetType.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Dongle;

// A Bluetooth headset reached through one dongle. The dongle owns it (Dongle::headset); the headset
// points back weakly and sends nothing once that link is gone. Subclasses speak the settings:
// Headset_JWNKTQ (Parlon3, Dialon; TLV) and Headset_MZK (Parlon2; legacy frames).
class Headset : public DeviceProtocol, public std::enable_shared_from_this<Headset> {
public:
    // The object of the right class for a kind, started (its start-up reads are queued); none for
    // Invalid. This is the only way headsets are made, since the start-up needs the finished object.
    static std::shared_ptr<Headset> createHeadset(HeadsetType headsetType, const QString& headsetName,
                                                  const QString& bluetoothAddress, const std::shared_ptr<Dongle>& dongle);

    Headset(HeadsetType headsetType, QString headsetName, QString bluetoothAddress, std::weak_ptr<Dongle> dongle);
    ~Headset() override;
    Headset(const Headset&) = delete;
    Headset& operator=(const Headset&) = delete;

    HeadsetType headsetType() const { return m_headsetType; }
    void setHeadsetType(HeadsetType type) { m_headsetType = type; }
    // "device_img_dlon" for the Dialon, "device_img_parl2" otherwise.
    QString headsetImage() const;
    QString headsetName() const { return m_headsetName; }
    void setHeadsetName(const QString& name) { m_headsetName = name; }
    QString bluetoothAddress() const { return m_bluetoothAddress; }
    void setBluetoothAddress(const QString& address) { m_bluetoothAddress = address; }
    std::optional<QString> version() const { return m_version; }
    void setVersion(std::optional<QString> v) { m_version = std::move(v); }
    std::optional<QString> hedsetVersion() const { return m_hedsetVersion; }
    void setHedsetVersion(std::optional<QString> v) { m_hedsetVersion = std::move(v); }
    std::shared_ptr<Dongle> dongle() const { return m_dongle.lock(); }
    void setDongle(std::weak_ptr<Dongle> dongle) { m_dongle = std::move(dongle); }
    QDateTime connectedDate() const { return m_connectedDate; }
    void setConnectedDate(const QDateTime& date) { m_connectedDate = date; }
    bool multipointPairingState() const { return m_multipointPairingState; }
    void setMultipointPairingState(bool on) { m_multipointPairingState = on; }

    // Set by a screen that shows this headset, to close itself when the headset goes away.
    std::function<void()> headsetDestroyEvent;
    // Each screen subscribes on its own; the token removes exactly that subscriber.
    quint64 addDestroyListener(std::function<void()> listener) { return m_destroyHub.add(std::move(listener)); }
    void removeDestroyListener(quint64 token) { m_destroyHub.remove(token); }
    // Set by the device tile; called after every store into batteryLevel.
    std::function<void()> batteryChangeBlock;

    double oldBatteryLevel() const { return m_oldBatteryLevel; }
    // -1 until read; volts for the Parlon2, percent otherwise.
    double batteryLevel() const { return m_batteryLevel; }
    // Stores, calls batteryChangeBlock, runs the low-battery check against the previous level, then
    // remembers the value as the previous level.
    void setBatteryLevel(double level);

    virtual void startWorkFlow() {}
    // Called by the dongle when it loses the headset, on the main thread.
    virtual void headsetDestroy() {}
    virtual void bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion);
    virtual void deleteDevice(const QString& bluetoothAddress, std::function<void(bool)> completion);
    virtual void getmultipointPairingState(std::function<void(bool)> completion);
    virtual void getDeviceVersionName(std::function<void(QString)> completion);

    // DeviceProtocol
    QString deviceName() const override { return m_headsetName; }
    QString deviceNameImage() const override;
    QString deviceImage() const override { return headsetImage(); }
    DeviceType deviceType() const override;
    DeviceClassType deviceClassType() const override { return DeviceClassType::headset; }
    QDateTime deviceLinkDate() const override { return m_connectedDate; }
    // With a Kivo480 dongle whose address is known, that dongle's entry reads first.
    HistoryPairDeviceList deviceHistoryPairedList() const override;
    void fetchDeviceHistoryPairedList(std::function<void(bool)> completion) override;
    std::shared_ptr<DeviceProtocol> orderingDongle() const override;

protected:
    // Tells `headsetDestroyEvent` and every destroy subscriber; the subclasses' teardown calls it.
    void notifyDestroyed() {
        if (headsetDestroyEvent) headsetDestroyEvent();
        m_destroyHub.notify();
    }
    // The history source of the class; the base has none.
    virtual void requestPairingHistory(std::function<void(HistoryPairDeviceList)> completion);
    // The label of the history log lines ("Headset", "Headset_MZK").
    virtual QString historyLabel() const { return QStringLiteral("Headset"); }

private:
    void checkLowBatterLevel();

    HeadsetType m_headsetType;
    QString m_headsetName;
    QString m_bluetoothAddress;
    std::optional<QString> m_version;
    std::optional<QString> m_hedsetVersion;
    std::weak_ptr<Dongle> m_dongle;
    QDateTime m_connectedDate;
    bool m_multipointPairingState = false;
    double m_oldBatteryLevel = 100.0;
    double m_batteryLevel = -1.0;
    ListenerHub<> m_destroyHub;
};

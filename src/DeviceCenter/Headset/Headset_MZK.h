#pragma once
#include "DeviceCenter/Command/LegacyCommand.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Platform/Scheduler.h"

// The Parlon2 headset, spoken to with legacy frames through either dongle model. Its battery is in
// volts and polled every 60 s. Without its dongle nothing is sent and no completion runs.
class Headset_MZK : public Headset {
public:
    Headset_MZK(HeadsetType headsetType, QString headsetName, QString bluetoothAddress, std::weak_ptr<Dongle> dongle);
    ~Headset_MZK() override;

    // Cached for the screens; never written by the class.
    QString language;
    EQMode1 eqMode = EQMode1::standard;

    // A legacy request on report 0x10, framed for the headset's dongle (Kivo470 carrier or not).
    std::shared_ptr<LegacyCommand> QuickLegacyCommand(quint16 tag, const QByteArray& value = {}) const;

    void startWorkFlow() override;
    void headsetDestroy() override;

    // Only a valid reading reaches the completion (a short or zero reply is not a level).
    void getDeviceBatteryLevel(std::function<void(double)> completion);
    void getDeviceLanguage(std::function<void(int)> completion);
    // An index above 6 is not sent.
    void setDeviceLanguage(int index, std::function<void(int)> completion);
    void getHeadsetEQ(std::function<void(EQMode1)> completion);
    void setHeadsetEQ(EQMode1 eqMode, std::function<void(bool)> completion);
    // As getHeadsetEQ, but a reply without a usable mode delivers none instead of standard.
    void readHeadsetEQ(std::function<void(std::optional<EQMode1>)> completion);
    // The headset's switch (the base's plain setter only stores the cached flag).
    using Headset::setMultipointPairingState;
    void setMultipointPairingState(bool on, std::function<void(bool)> completion);
    // A failed reply completes with an empty list, so a refresh never hangs on it.
    void getPairingHistory(std::function<void(HistoryPairDeviceList)> completion);
    void setHeadsetEnterPairing(std::function<void(bool)> completion);

    void getmultipointPairingState(std::function<void(bool)> completion) override;
    void getDeviceVersionName(std::function<void(QString)> completion) override;
    void bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion) override;
    void deleteDevice(const QString& bluetoothAddress, std::function<void(bool)> completion) override;

    static constexpr double pollSeconds = 60.0;

protected:
    void requestPairingHistory(std::function<void(HistoryPairDeviceList)> completion) override;
    QString historyLabel() const override { return QStringLiteral("Headset_MZK"); }

private:
    void send(quint16 tag, const QByteArray& value, std::function<void(const QByteArray&)> onReply, double timeout = 8.0);
    void startGetDeviceBatteryLevel();
    void schedulePoll();
    std::weak_ptr<Headset_MZK> weakSelf();

    bool m_destroyed = false;
    std::optional<Platform::Scheduler::TimerId> m_timer;
};

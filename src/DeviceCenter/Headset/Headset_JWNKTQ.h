#pragma once
#include "DeviceCenter/Command/TLVCommand.h"
#include "DeviceCenter/Device/ListenerHub.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Platform/Scheduler.h"

// The Parlon3 (JWN) and Dialon (KTQ) headsets, spoken to in TLV through a Kivo480 dongle. The
// cached settings are kept for the screens; the class writes only the battery, charging, version
// and multipoint values. Every request needs the dongle: without it nothing is sent and no
// completion runs. Completions run on the main queue.
class Headset_JWNKTQ : public Headset {
public:
    Headset_JWNKTQ(HeadsetType headsetType, QString headsetName, QString bluetoothAddress, std::weak_ptr<Dongle> dongle);
    ~Headset_JWNKTQ() override;

    // Cached for the screens; never written by the class.
    EQMode2 eqMode = EQMode2::standard;
    bool promptToneState = false;
    int promptToneTypeIndex = 0;
    int promptToneIndex = 0;
    QString language;
    bool keyingToneState = false;
    bool automaticallyRejectedState = false;
    bool busylightState = false;
    bool microphoneSilenceState = false;
    bool computerAudioPriorityState = false;
    int automaticDormancyStateIndex = 4;

    bool isCharging() const { return m_isCharging; }
    // Every assignment (also of an equal value) logs and calls batteryChangeBlock.
    void setIsCharging(bool charging);

    // Link-status callbacks of the pairing page (fixed) and of a card while it connects or switches.
    std::function<void(const QString& address, bool connected, const QString& name)> bluetoothConnectFixedChangeBlock;
    std::function<void(const QString& address, bool connected, const QString& name)> bluetoothConnectChangeBlock;

    // Builds (does not send) one headset request: class 1/2/3, report 0x14, v480.
    std::shared_ptr<TLVCommand> QuickTLVCommand(Method method, quint32 tag2, const QByteArray& value = {}) const;

    void startWorkFlow() override;
    void headsetDestroy() override;

    // Battery read with a 1 s time-out; the completion only hears a valid reading (step, second).
    void getDeviceBatteryLevel(std::function<void(int, int)> completion, std::function<void()> timeoutCompletion);

    void getDeviceLanguage(std::function<void(int)> completion);
    void getHeadsetEQ(std::function<void(EQMode2)> completion);
    void getDeviceMutConn(std::function<void(bool, bool)> completion);
    void getDeviceAlertSoundLevel(std::function<void(int)> completion);
    void getDeviceEnableKeyClickSound(std::function<void(bool)> completion);
    void getDeviceEnableAutoRejectCalls(std::function<void(bool)> completion);
    void getDeviceBusylightCalls(std::function<void(bool)> completion);
    void getDeviceEnableMicrophoneMuteReminder(std::function<void(bool)> completion);
    void getDeviceEnableComputerAudioPriority(std::function<void(bool)> completion);
    void getDeviceSleepTime(std::function<void(int)> completion);
    void getDeviceAlertSoundType(std::function<void(int)> completion);
    void getDeviceChargingStatus(std::function<void(bool)> completion);
    void getDeviceCallingStatus(std::function<void(bool)> completion);
    // As getHeadsetEQ and getDeviceCallingStatus, but a reply that carries no usable answer
    // delivers none instead of a default (standard, not in a call).
    void readHeadsetEQ(std::function<void(std::optional<EQMode2>)> completion);
    void readCallingStatus(std::function<void(std::optional<bool>)> completion);

    // An index outside its list is refused: nothing is sent and no completion runs (logged).
    void setHeadsetLanaguage(int index, std::function<void(int)> completion);
    void setHeadsetEQ(EQMode2 eqMode, std::function<void(bool)> completion);
    void setFactoryReset(std::function<void(StatusCode)> completion);
    void setDeviceAlertSoundLevel(int level, std::function<void(int)> completion);
    void setDeviceEnableKeyClickSound(bool isOpen, std::function<void(bool)> completion);
    void setDeviceEnableAutoRejectCalls(bool isOpen, std::function<void(bool)> completion);
    void setDeviceBusylightCalls(bool isOpen, std::function<void(bool)> completion);
    void setDeviceEnableMicrophoneMuteReminder(bool isOpen, std::function<void(bool)> completion);
    void setDeviceEnableComputerAudioPriority(bool isOpen, std::function<void(bool)> completion);
    void setDeviceSleepTime(int index, std::function<void(int)> completion);
    void setDeviceAlertSoundType(bool isOpen, int type, std::function<void(int)> completion);

    // Pairing and connection.
    void getmultipointPairingState(std::function<void(bool)> completion) override;
    void openMultipointPairingState(std::function<void(StatusCode)> completion);
    void closeMultipointPairingState(const QString& address, std::function<void(StatusCode)> completion);
    void bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion) override;
    void deleteDevice(const QString& bluetoothAddress, std::function<void(bool)> completion) override;
    // A failed reply completes with an empty list, so a refresh never hangs on it.
    void getPairingHistory(std::function<void(HistoryPairDeviceList)> completion);
    void setHeadsetEnterPairing(std::function<void(bool)> completion);
    void setHeadsetLeavePairing(std::function<void(StatusCode)> completion);
    void setControlPlayTestAudio(int level, std::function<void(int)> completion);
    void getDeviceVersionName(std::function<void(QString)> completion) override;

    // Status listeners: one standing command per purpose, shared by all subscribers; each call
    // subscribes and returns a token for removeListener.
    quint64 listenCurrentLinkStatus(std::function<void(const QString&, bool, const QString&)> completion);
    quint64 listenCurrentAllStatus(std::function<void(bool, bool)> completion);
    quint64 listenCurrentChargingStatus(std::function<void(bool)> completion);
    quint64 listenCurrentBatteryLevel(std::function<void(int, int)> completion);
    quint64 listenCurrentHeadsetEQ(std::function<void(EQMode2)> completion);
    void removeListener(quint64 token);

    // The Parlon3's battery is read again every minute.
    static constexpr double pollSeconds = 60.0;

protected:
    void requestPairingHistory(std::function<void(HistoryPairDeviceList)> completion) override;

private:
    void send(Method method, quint32 tag2, const QByteArray& value, std::function<void(const QByteArray&)> onReply);
    void startGetDeviceBatteryLevel();
    // Starts a battery read; each time it goes unanswered for its second it is sent again at once,
    // for as long as the headset stays, until a reply comes or a newer read starts.
    void updateDeviceBatteryLevel();
    void readBattery(quint64 series);
    void schedulePoll();
    void addListenCommand();
    void removeListenCommand();
    std::weak_ptr<Headset_JWNKTQ> weakSelf();
    template <class Hub, class Decode>
    void ensureListener(Hub& hub, quint32 tag2, Decode decode);

    bool m_isCharging = false;
    bool m_destroyed = false;
    std::optional<Platform::Scheduler::TimerId> m_timer;
    // The latest battery read started: an older read's repeats stop once a newer one is under way.
    quint64 m_batterySeries = 0;
    quint64 m_chargingToken = 0, m_batteryToken = 0, m_linkToken = 0;

    ListenerHub<const QString&, bool, const QString&> m_linkHub;
    ListenerHub<bool, bool> m_allStatusHub;
    ListenerHub<bool> m_chargingHub;
    ListenerHub<int, int> m_batteryHub;
    ListenerHub<EQMode2> m_eqHub;
};

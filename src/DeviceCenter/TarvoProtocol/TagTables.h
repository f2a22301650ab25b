/*
 * Holds the numbers by which messages are told apart and the tables that turn them back into
 * names. A TLV message needs two numbers: the class tells headset from dongle and setting from
 * reading or reporting, and only with it does the setting tag have a meaning, since the tag
 * enumerations reuse the same small numbers. For a dongle the protocol version decides as well. A
 * legacy message has a single 16-bit tag. The `EnumInfo` specialisations supply the cases and
 * their names to the generic code of EnumTraits.h, on which the two lookup functions rest.
 */
#pragma once
#include "DeviceCenter/TarvoData/TLVVersion.h"
#include "DeviceCenter/TarvoProtocol/EnumTraits.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The message classes (tag 1) and the setting tags (tag 2) of the TLV protocol, and the legacy tags
// of the Parlon2 headset. Raw values are the wire values.

enum class TarvoTag1 : quint32 {
    // The tags of the headset classes 1 to 3 are the same for both protocol versions.
    appSetHeadset = 1,
    appGetHeadset = 2,
    appSyncHeadset = 3,
    // The tags of the dongle classes 16 to 18 depend on the version, so each has a 480 and a 470
    // enumeration.
    pcSetDongle = 16,
    pcGetDongle = 17,
    // The name lookup leaves bit 15 of this class's tags as it is and clears it for the others.
    pcSyncDongle = 18,
    // No tag enumeration belongs to this class, so `findTLVEnumNameFor` gives an empty name for
    // its messages.
    dongleOTA = 19,
};

// Valid for v480 only: 7 is `connectDevice` here but `sppConnect` in the v470 enumeration, so the
// wrong version yields a known but false name.
enum class PcSetDongle480_Tag2 : quint32 {
    enterScan = 1, leaveScan = 2, setAutoSearchConnect = 3, setRemoteControl = 4, sppConnect = 5,
    sppDisconnect = 6, connectDevice = 7, disconnectDevice = 8, enterOTAMode = 9, exitOTAMode = 10,
    setRingtone = 11, factoryReset = 12, pairWithDevice = 13, deletePairedDevice = 14,
};

// The numbers have gaps: 2 and 11 are not listed, so a lookup of either gives an empty name.
enum class PcGetDongle480_Tag2 : quint32 {
    getBluetoothAddress = 1, getAutoSearchConnectStatus = 3, getRemoteControlStatus = 4, getRingtoneStatus = 5,
    getPairingHistory = 6, getSppConnectionStatus = 7, getCurrentMode = 8, getBluetoothConnectionStatus = 9,
    getVersionInfo = 10, getConnectedHeadsetType = 12,
};

// `listenScanResults` has no v470 counterpart, which is why `PayloadTrace` checks the version
// before it reads tag 3 as a scan report.
enum class PcSyncDongle480_Tag2 : quint32 {
    listenBluetoothConnectionStatus = 1, listenSppConnectionStatus = 2, listenScanResults = 3,
    listenPairingResult = 4,
};

// The two OTA tags equal those of v480, but the SPP tags are 7 and 8 instead of 5 and 6.
enum class PcSetDongle470_Tag2 : quint32 { sppConnect = 7, sppDisconnect = 8, enterOTAMode = 9, exitOTAMode = 10 };
// `getPairingHistory` is 6 as in v480, and `PayloadTrace` relies on that: it compares the tags of
// both versions with the v480 value. If the two differed, the device names in a v470 history would
// be traced byte by byte.
enum class PcGetDongle470_Tag2 : quint32 { getVersionInfo = 1, getPairingHistory = 6, getSppConnectionStatus = 7 };
enum class PcSyncDongle470_Tag2 : quint32 { listenBluetoothConnectionStatus = 1 };

// Not in numeric order: 14 stands after 18. Closing and opening `MutConn` are separate tags, 16
// and 17, while `PcGetParl3_Tag2` reads it with one.
enum class PcSetParl3_Tag2 : quint32 {
    setHeadsetLanaguage = 2, setDeleteDevice = 9, setConnectDevice = 11, setDisConnectDevice = 12,
    setCloseDeviceMutConn = 16, setOpenDeviceMutConn = 17, setFactoryReset = 18, setHeadsetEQ = 14,
    setDeviceAlertSoundLevel = 21, setDeviceEnableKeyClickSound = 22, setDeviceEnableAutoRejectCalls = 23,
    setDeviceBusylightCalls = 24, setDeviceEnableMicrophoneMuteReminder = 25,
    setDeviceEnableComputerAudioPriority = 26, setDeviceSleepTime = 27, setDeviceAlertSoundType = 28,
    setHeadsetEnterPairing = 29, setControlPlayTestAudio = 30, setHeadsetLeavePairing = 35,
};

// A setting's read tag is in general not its set tag: the sleep time is read with 23 and set with
// 27, and 23 in the set class is `setDeviceEnableAutoRejectCalls`. Sending a read tag with the set
// class would therefore address another setting.
enum class PcGetParl3_Tag2 : quint32 {
    getDeviceVersionName = 2, getDeviceBatteryLevel = 3, getDevicePairingList = 4, getDeviceLanguage = 6,
    getHeadsetEQ = 8, getDeviceMutConn = 16, getDeviceAlertSoundLevel = 17, getDeviceEnableKeyClickSound = 18,
    getDeviceEnableAutoRejectCalls = 19, getDeviceBusylightCalls = 20, getDeviceEnableMicrophoneMuteReminder = 21,
    getDeviceEnableComputerAudioPriority = 22, getDeviceSleepTime = 23, getDeviceAlertSoundType = 24,
    getDeviceChargingStatus = 25, getDeviceCallingStatus = 30,
};

// Numbered apart from the get and set tags: the EQ is reported with 9, read with 8 and set with
// 14.
enum class PcSyncParl3_Tag2 : quint32 {
    syncCurrentAllStatus = 1, syncCurrentChargingStatus = 2, syncCurrentBatteryLevel = 3,
    syncCurrentHeadsetEQ = 9, syncCurrentLinkStatus = 11,
};

// With no class beside the tag, reading and setting have tags of their own, such as 0x7009 and
// 0x700A for the EQ. Values must stay below 0x8000, because bit 15 marks a reply and is cleared
// before a lookup: 0xF009 is looked up as 0x7009.
enum class Parl2_Tag : quint16 {
    getDeviceType = 0x7001, getDeviceVersionName = 0x7006, getDeviceBatteryLevel = 0x0302,
    // PayloadTrace.cpp repeats 0x7004 as a constant to find the name fields of the pairing list,
    // so the two must change together.
    setConnectDevice = 0x7002, setDeleteDevice = 0x7003, getDevicePairingList = 0x7004,
    setNewDevicePairing = 0x7005, getDeviceLanguage = 0x7007, setDeviceLanguage = 0x7008,
    getHeadsetEQ = 0x7009, setHeadsetEQ = 0x700A, getDeviceMutConn = 0x700D, setDeviceMutConn = 0x700E,
};

// How the device model picks a message class: a dongle's set/get/sync are 16/17/18, a headset's 1/2/3.
enum class Method { set, get, sync };

// The case name of a TLV setting tag for the logs, from the class and tag element bytes (each read as
// a 32-bit little-endian number from their first four bytes; fewer read as 0); empty when unknown.
QString findTLVEnumNameFor(const QByteArray& v2, const QByteArray& v3, TLVVersion version);
// The `Parl2_Tag` case name of a legacy tag with its reply bit cleared; empty when unknown.
QString findLegacyEnumNameFor(quint16 tag);

#define TARVO_CASE(E, c) EnumCase<E>{E::c, #c}
// The array's length is deduced from the list, so leaving out a new class causes no compile error.
template <> struct EnumInfo<TarvoTag1> {
    static constexpr std::array cases{TARVO_CASE(TarvoTag1, appSetHeadset), TARVO_CASE(TarvoTag1, appGetHeadset),
        TARVO_CASE(TarvoTag1, appSyncHeadset), TARVO_CASE(TarvoTag1, pcSetDongle), TARVO_CASE(TarvoTag1, pcGetDongle),
        TARVO_CASE(TarvoTag1, pcSyncDongle), TARVO_CASE(TarvoTag1, dongleOTA)};
};
template <> struct EnumInfo<PcSetDongle480_Tag2> {
    using E = PcSetDongle480_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, enterScan), TARVO_CASE(E, leaveScan),
        TARVO_CASE(E, setAutoSearchConnect), TARVO_CASE(E, setRemoteControl), TARVO_CASE(E, sppConnect),
        TARVO_CASE(E, sppDisconnect), TARVO_CASE(E, connectDevice), TARVO_CASE(E, disconnectDevice),
        TARVO_CASE(E, enterOTAMode), TARVO_CASE(E, exitOTAMode), TARVO_CASE(E, setRingtone),
        TARVO_CASE(E, factoryReset), TARVO_CASE(E, pairWithDevice), TARVO_CASE(E, deletePairedDevice)};
};
template <> struct EnumInfo<PcGetDongle480_Tag2> {
    using E = PcGetDongle480_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, getBluetoothAddress), TARVO_CASE(E, getAutoSearchConnectStatus),
        TARVO_CASE(E, getRemoteControlStatus), TARVO_CASE(E, getRingtoneStatus), TARVO_CASE(E, getPairingHistory),
        TARVO_CASE(E, getSppConnectionStatus), TARVO_CASE(E, getCurrentMode),
        TARVO_CASE(E, getBluetoothConnectionStatus), TARVO_CASE(E, getVersionInfo),
        TARVO_CASE(E, getConnectedHeadsetType)};
};
template <> struct EnumInfo<PcSyncDongle480_Tag2> {
    using E = PcSyncDongle480_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, listenBluetoothConnectionStatus),
        TARVO_CASE(E, listenSppConnectionStatus), TARVO_CASE(E, listenScanResults), TARVO_CASE(E, listenPairingResult)};
};
template <> struct EnumInfo<PcSetDongle470_Tag2> {
    using E = PcSetDongle470_Tag2;
    // These names also occur in the v480 table, so a logged name alone tells neither version nor
    // number: `sppConnect` is 7 here and 5 there.
    static constexpr std::array cases{TARVO_CASE(E, sppConnect), TARVO_CASE(E, sppDisconnect),
        TARVO_CASE(E, enterOTAMode), TARVO_CASE(E, exitOTAMode)};
};
template <> struct EnumInfo<PcGetDongle470_Tag2> {
    using E = PcGetDongle470_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, getVersionInfo), TARVO_CASE(E, getPairingHistory),
        TARVO_CASE(E, getSppConnectionStatus)};
};
template <> struct EnumInfo<PcSyncDongle470_Tag2> {
    using E = PcSyncDongle470_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, listenBluetoothConnectionStatus)};
};
template <> struct EnumInfo<PcSetParl3_Tag2> {
    using E = PcSetParl3_Tag2;
    // Follows the order of the enumeration, not of the values, so the two can be compared entry by
    // entry when a tag is added.
    static constexpr std::array cases{TARVO_CASE(E, setHeadsetLanaguage), TARVO_CASE(E, setDeleteDevice),
        TARVO_CASE(E, setConnectDevice), TARVO_CASE(E, setDisConnectDevice), TARVO_CASE(E, setCloseDeviceMutConn),
        TARVO_CASE(E, setOpenDeviceMutConn), TARVO_CASE(E, setFactoryReset), TARVO_CASE(E, setHeadsetEQ),
        TARVO_CASE(E, setDeviceAlertSoundLevel), TARVO_CASE(E, setDeviceEnableKeyClickSound),
        TARVO_CASE(E, setDeviceEnableAutoRejectCalls), TARVO_CASE(E, setDeviceBusylightCalls),
        TARVO_CASE(E, setDeviceEnableMicrophoneMuteReminder), TARVO_CASE(E, setDeviceEnableComputerAudioPriority),
        TARVO_CASE(E, setDeviceSleepTime), TARVO_CASE(E, setDeviceAlertSoundType),
        TARVO_CASE(E, setHeadsetEnterPairing), TARVO_CASE(E, setControlPlayTestAudio),
        TARVO_CASE(E, setHeadsetLeavePairing)};
};
template <> struct EnumInfo<PcGetParl3_Tag2> {
    using E = PcGetParl3_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, getDeviceVersionName), TARVO_CASE(E, getDeviceBatteryLevel),
        TARVO_CASE(E, getDevicePairingList), TARVO_CASE(E, getDeviceLanguage), TARVO_CASE(E, getHeadsetEQ),
        TARVO_CASE(E, getDeviceMutConn), TARVO_CASE(E, getDeviceAlertSoundLevel),
        TARVO_CASE(E, getDeviceEnableKeyClickSound), TARVO_CASE(E, getDeviceEnableAutoRejectCalls),
        TARVO_CASE(E, getDeviceBusylightCalls), TARVO_CASE(E, getDeviceEnableMicrophoneMuteReminder),
        TARVO_CASE(E, getDeviceEnableComputerAudioPriority), TARVO_CASE(E, getDeviceSleepTime),
        TARVO_CASE(E, getDeviceAlertSoundType), TARVO_CASE(E, getDeviceChargingStatus),
        TARVO_CASE(E, getDeviceCallingStatus)};
};
template <> struct EnumInfo<PcSyncParl3_Tag2> {
    using E = PcSyncParl3_Tag2;
    static constexpr std::array cases{TARVO_CASE(E, syncCurrentAllStatus), TARVO_CASE(E, syncCurrentChargingStatus),
        TARVO_CASE(E, syncCurrentBatteryLevel), TARVO_CASE(E, syncCurrentHeadsetEQ),
        TARVO_CASE(E, syncCurrentLinkStatus)};
};
template <> struct EnumInfo<Parl2_Tag> {
    using E = Parl2_Tag;
    // The tags stand here without the reply bit, so a received tag has to be masked with 0x7FFF
    // before it is looked up.
    static constexpr std::array cases{TARVO_CASE(E, getDeviceType), TARVO_CASE(E, getDeviceVersionName),
        TARVO_CASE(E, getDeviceBatteryLevel), TARVO_CASE(E, setConnectDevice), TARVO_CASE(E, setDeleteDevice),
        TARVO_CASE(E, getDevicePairingList), TARVO_CASE(E, setNewDevicePairing), TARVO_CASE(E, getDeviceLanguage),
        TARVO_CASE(E, setDeviceLanguage), TARVO_CASE(E, getHeadsetEQ), TARVO_CASE(E, setHeadsetEQ),
        TARVO_CASE(E, getDeviceMutConn), TARVO_CASE(E, setDeviceMutConn)};
};
#undef TARVO_CASE

/*
 * Drives one headset over TLV by turning reads, writes and listeners into commands for the
 * dongle's command manager and decoding the replies. Single requests go through send, which hands
 * a missing reply on as an empty array; the battery read builds its own command because it needs a
 * time-out. Listeners share one standing sync command per hub, which decodes a report and passes
 * it to the hub's subscribers. startWorkFlow reads the first state, subscribes a KTQ to its
 * reports and starts battery reading; headsetDestroy undoes this and blocks later commands.
 * Callbacks that touch the headset hold it weakly.
 */
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"

#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

#include <algorithm>

namespace {

using C = JWNKTQReplyCodec;

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// A reply without a readable status counts as failure, so an empty array from send never looks
// like success.
StatusCode statusOf(const QByteArray& value) {
    const auto raw = C::status(value);
    return raw ? static_cast<StatusCode>(*raw) : StatusCode::failure;
}

} // namespace

Headset_JWNKTQ::Headset_JWNKTQ(HeadsetType headsetType, QString headsetName, QString bluetoothAddress,
                               std::weak_ptr<Dongle> dongle)
    : Headset(headsetType, std::move(headsetName), std::move(bluetoothAddress), std::move(dongle)) {}

// Also covers a headset released without headsetDestroy. After headsetDestroy the hubs hold no
// command and m_timer is empty, so this cleanup finds nothing left to undo.
Headset_JWNKTQ::~Headset_JWNKTQ() {
    Logger::info(QStringLiteral("Headset_JWNKTQ(%1) JWNKTQ deinit").arg(bluetoothAddress()));
    removeListenCommand();
    // The timer's callback holds only a weak pointer and would do nothing by now, but cancelling
    // takes the pending entry out of the scheduler.
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
}

// Needs the object to be owned by a shared_ptr already: shared_from_this throws otherwise, so
// nothing that calls this may run from the constructor or the destructor.
std::weak_ptr<Headset_JWNKTQ> Headset_JWNKTQ::weakSelf() {
    return std::static_pointer_cast<Headset_JWNKTQ>(shared_from_this());
}

// The value is stored before the block runs, so a handler that asks isCharging() gets the new
// state. The first read and the later reports of a KTQ both arrive here.
void Headset_JWNKTQ::setIsCharging(bool charging) {
    m_isCharging = charging;
    Logger::info(QStringLiteral("isCharging change ") + flag(charging));
    if (batteryChangeBlock) batteryChangeBlock();
}

// The method picks the first tag, and tag2 picks the setting within it. Whatever is neither set
// nor get becomes a sync command, the kind ensureListener uses.
std::shared_ptr<TLVCommand> Headset_JWNKTQ::QuickTLVCommand(Method method, quint32 tag2, const QByteArray& value) const {
    const TarvoTag1 tag1 = method == Method::set   ? TarvoTag1::appSetHeadset
                           : method == Method::get ? TarvoTag1::appGetHeadset
                                                   : TarvoTag1::appSyncHeadset;
    return TLVCommand::make(static_cast<quint32>(tag1), tag2, value, TLVVersion::v480, PackageMessageReportId::toJWNKTQ);
}

// The common path of the one-shot requests. The caller's decoder gets the raw value bytes, or an
// empty array when the command completes without a value, so it must cope with empty input.
void Headset_JWNKTQ::send(Method method, quint32 tag2, const QByteArray& value,
                          std::function<void(const QByteArray&)> onReply) {
    auto command = QuickTLVCommand(method, tag2, value);
    // Captures the callback and not the headset, so a reply that arrives after the headset is gone
    // can still be delivered.
    command->setCompletion([onReply](const std::optional<QByteArray>& reply) {
        if (onReply) onReply(reply.value_or(QByteArray()));
    });
    auto owner = dongle();
    // Without a dongle or its command manager, or after headsetDestroy, the command is dropped
    // here and onReply never runs. Callers must not wait for a completion without a limit of their
    // own.
    if (!owner || m_destroyed || !owner->commandManager()) return;
    owner->commandManager()->addCommand(command);
}

// ---------------------------------------------------------------- start-up, battery, teardown

void Headset_JWNKTQ::startWorkFlow() {
    // The callbacks below outlive this call, so they hold the headset weakly and give up once it
    // is gone. A strong capture would keep it alive for as long as a command is pending.
    std::weak_ptr<Headset_JWNKTQ> weak = weakSelf();
    getmultipointPairingState([weak](bool on) {
        if (auto self = weak.lock()) self->setMultipointPairingState(on);
    });
    getDeviceVersionName([weak](const QString& version) {
        auto self = weak.lock();
        if (!self) return;
        Logger::info(QStringLiteral("耳机固件版本:") + version);
        self->setHedsetVersion(version);
    });
    // Only a KTQ is asked for its charging state, the same type that addListenCommand subscribes
    // to charging reports: the read gives the starting value and the reports keep it current.
    if (headsetType() == HeadsetType::KTQ) {
        getDeviceChargingStatus([weak](bool charging) {
            auto self = weak.lock();
            if (!self) return;
            self->setIsCharging(charging);
            Logger::info(QStringLiteral("getDeviceChargingStatus ") + flag(charging));
        });
    }
    fetchDeviceHistoryPairedList([](bool) {});
    // Subscribing before the battery read means that a change reported while the read is still
    // unanswered is not missed.
    addListenCommand();
    startGetDeviceBatteryLevel();
}

// Does not use send, because the time-out has to be set on the command before it is queued. A
// reply that fails to decode runs neither callback, so readBattery does not repeat after it; only
// silence leads to a repeat.
void Headset_JWNKTQ::getDeviceBatteryLevel(std::function<void(int, int)> completion, std::function<void()> timeoutCompletion) {
    auto command = QuickTLVCommand(Method::get, toRaw(PcGetParl3_Tag2::getDeviceBatteryLevel));
    command->setTimeoutInterval(1.0);
    command->setTimeoutCompletion(std::move(timeoutCompletion));
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const auto reading = C::batteryRead(value.value_or(QByteArray()));
        if (!reading) {
            // A failed or malformed read is not a level: reporting 10 % would raise a false alarm.
            Logger::warning(QStringLiteral("battery read failed: ") + QString::fromLatin1(value.value_or(QByteArray()).toHex()).toUpper());
            return;
        }
        if (completion) completion(reading->first, reading->second);
    });
    auto owner = dongle();
    // When nothing can be queued the time-out callback does not run either, which also ends the
    // repeat chain of readBattery.
    if (!owner || m_destroyed || !owner->commandManager()) return;
    owner->commandManager()->addCommand(command);
}

// Raising the series first makes an older unanswered read stale. With series 1 still repeating, a
// poll raises the counter to 2; at its next time-out the older read finds 2 instead of 1 and
// stops.
void Headset_JWNKTQ::updateDeviceBatteryLevel() { readBattery(++m_batterySeries); }

// A repeat passes its own series on unchanged. Only updateDeviceBatteryLevel may raise the
// counter, or a repeating read could no longer be told from a newer one.
void Headset_JWNKTQ::readBattery(quint64 series) {
    std::weak_ptr<Headset_JWNKTQ> weak = weakSelf();
    getDeviceBatteryLevel(
        [weak](int step, int) {
            // The headset reports a step counted from zero, and each step stands for ten percent:
            // step 0 is stored as 10.0 and step 4 as 50.0. The listener in addListenCommand must
            // use the same formula.
            if (auto self = weak.lock()) self->setBatteryLevel((step + 1) * 10.0);
        },
        [weak, series] {
            auto self = weak.lock();
            if (!self || self->m_destroyed) return;
            // A read the headset leaves unanswered for its second is sent again at once, for as
            // long as the headset stays. Once the minute's poll has started a read of its own, the
            // older one stops repeating: the two would otherwise both go on, one more every minute.
            if (self->m_batterySeries != series) return;
            self->readBattery(series);
        });
}

// Every type gets one read at the start. A JWN is then polled, while a KTQ depends on the battery
// reports subscribed in addListenCommand.
void Headset_JWNKTQ::startGetDeviceBatteryLevel() {
    updateDeviceBatteryLevel();
    if (headsetType() == HeadsetType::JWN) schedulePoll();
}

void Headset_JWNKTQ::schedulePoll() {
    // At most one poll may be pending. Without this cancel, a second call would leave two chains
    // running, each re-arming itself.
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
    std::weak_ptr<Headset_JWNKTQ> weak = weakSelf();
    // A one-shot timer that arms itself again on each run, so the chain ends by itself once the
    // headset is destroyed or released.
    m_timer = Platform::Dispatch::main().after(Platform::seconds(pollSeconds), [weak] {
        auto self = weak.lock();
        if (!self || self->m_destroyed) return;
        // This timer has already fired, so its id is forgotten before schedulePoll runs; otherwise
        // schedulePoll would cancel an id that is no longer pending.
        self->m_timer.reset();
        self->updateDeviceBatteryLevel();
        self->schedulePoll();
    });
}

// Wires the reports of a KTQ into the cached state; for other types it does nothing. Each listen
// call subscribes to a hub and queues that hub's command if none is standing.
void Headset_JWNKTQ::addListenCommand() {
    if (headsetType() != HeadsetType::KTQ) return;
    std::weak_ptr<Headset_JWNKTQ> weak = weakSelf();
    m_chargingToken = listenCurrentChargingStatus([weak](bool charging) {
        auto self = weak.lock();
        if (!self) return;
        Logger::info(QStringLiteral("listenCurrentChargingStatus ") + flag(charging));
        self->setIsCharging(charging);
    });
    m_batteryToken = listenCurrentBatteryLevel([weak](int step, int) {
        auto self = weak.lock();
        if (!self) return;
        Logger::info(QStringLiteral("listenCurrentBatteryLevel %1").arg(step));
        // The same conversion as for a battery read: a reported step 9 is stored as 100.0.
        self->setBatteryLevel((step + 1) * 10.0);
    });
    m_linkToken = listenCurrentLinkStatus([weak](const QString& address, bool connected, const QString& name) {
        auto self = weak.lock();
        if (!self) return;
        Logger::info(QStringLiteral("Heaset_KTQ蓝牙连接: 监听事件 %1 %2 %3").arg(address, flag(connected), deviceNameForLog(name)));
        // The fixed block runs before the one of a connecting card. Either may be unset, and when
        // both are set both hear the same report.
        if (self->bluetoothConnectFixedChangeBlock) self->bluetoothConnectFixedChangeBlock(address, connected, name);
        if (self->bluetoothConnectChangeBlock) self->bluetoothConnectChangeBlock(address, connected, name);
    });
}

// Called by the destructor as well as by headsetDestroy, so it must work without a dongle and when
// repeated: a hub without a command is only cleared.
void Headset_JWNKTQ::removeListenCommand() {
    // Every standing listener of this headset leaves the dongle's queue, the screens' ones included.
    auto owner = dongle();
    // Generic because the hubs differ in their argument types and share no common type here.
    auto drop = [&owner](auto& hub) {
        // Subscribers go first, so a report still on its way finds nobody to notify.
        hub.clear();
        // The command has to be taken out of the manager while the hub still points to it; after
        // the reset below there is no handle left to remove it by.
        if (hub.command && owner && owner->commandManager()) owner->commandManager()->removeCommand(hub.command);
        hub.command.reset();
    };
    drop(m_linkHub);
    drop(m_allStatusHub);
    drop(m_chargingHub);
    drop(m_batteryHub);
    drop(m_eqHub);
    m_chargingToken = m_batteryToken = m_linkToken = 0;
}

// The order matters. The listeners are removed while the dongle is still set, since
// removeListenCommand reaches the command manager through it; only then is the dongle released.
// From then on send, getDeviceBatteryLevel and ensureListener queue nothing.
void Headset_JWNKTQ::headsetDestroy() {
    notifyDestroyed();
    removeListenCommand();
    m_destroyed = true;
    setDongle({});
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
}

// ---------------------------------------------------------------- reads

void Headset_JWNKTQ::getDeviceLanguage(std::function<void(int)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceLanguage), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::language(v));
    });
}

// The codec yields a mode for any reply, so the caller cannot tell a failed read from a real one.
// Use readHeadsetEQ where that difference matters.
void Headset_JWNKTQ::getHeadsetEQ(std::function<void(EQMode2)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getHeadsetEQ), {}, [completion](const QByteArray& v) {
        if (completion) completion(static_cast<EQMode2>(C::eqMode(v)));
    });
}

// Delivers both flags of the reply. getmultipointPairingState sends the same request but reduces
// the answer to a single state.
void Headset_JWNKTQ::getDeviceMutConn(std::function<void(bool, bool)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceMutConn), {}, [completion](const QByteArray& v) {
        const auto both = C::mutConn(v);
        if (completion) completion(both.first, both.second);
    });
}

void Headset_JWNKTQ::getDeviceAlertSoundLevel(std::function<void(int)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceAlertSoundLevel), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::volumeIndex(v));
    });
}

// Generates the on/off getters, which differ only in their tag. The matching setter macro below
// sends one byte, 1 for on and 0 for off, and decodes its reply with the same switchValue, so a
// setter's completion gets the switch value read from the reply and not a success flag.
#define TARVO_SWITCH_GET(fn, tagName)                                                                    \
    void Headset_JWNKTQ::fn(std::function<void(bool)> completion) {                                     \
        send(Method::get, toRaw(PcGetParl3_Tag2::tagName), {}, [completion](const QByteArray& v) {         \
            if (completion) completion(C::switchValue(v));                                               \
        });                                                                                              \
    }
TARVO_SWITCH_GET(getDeviceEnableKeyClickSound, getDeviceEnableKeyClickSound)
TARVO_SWITCH_GET(getDeviceEnableAutoRejectCalls, getDeviceEnableAutoRejectCalls)
TARVO_SWITCH_GET(getDeviceBusylightCalls, getDeviceBusylightCalls)
TARVO_SWITCH_GET(getDeviceEnableMicrophoneMuteReminder, getDeviceEnableMicrophoneMuteReminder)
TARVO_SWITCH_GET(getDeviceEnableComputerAudioPriority, getDeviceEnableComputerAudioPriority)
#undef TARVO_SWITCH_GET

#define TARVO_SWITCH_SET(fn, tagName)                                                                    \
    void Headset_JWNKTQ::fn(bool isOpen, std::function<void(bool)> completion) {                        \
        send(Method::set, toRaw(PcSetParl3_Tag2::tagName), QByteArray(1, isOpen ? '\x01' : '\0'),          \
             [completion](const QByteArray& v) {                                                         \
                 if (completion) completion(C::switchValue(v));                                          \
             });                                                                                         \
    }
TARVO_SWITCH_SET(setDeviceEnableKeyClickSound, setDeviceEnableKeyClickSound)
TARVO_SWITCH_SET(setDeviceEnableAutoRejectCalls, setDeviceEnableAutoRejectCalls)
TARVO_SWITCH_SET(setDeviceBusylightCalls, setDeviceBusylightCalls)
TARVO_SWITCH_SET(setDeviceEnableMicrophoneMuteReminder, setDeviceEnableMicrophoneMuteReminder)
TARVO_SWITCH_SET(setDeviceEnableComputerAudioPriority, setDeviceEnableComputerAudioPriority)
#undef TARVO_SWITCH_SET

void Headset_JWNKTQ::getDeviceSleepTime(std::function<void(int)> completion) {
    // The result is an index as used by setDeviceSleepTime, not a duration.
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceSleepTime), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::sleepIndex(v));
    });
}

void Headset_JWNKTQ::getDeviceAlertSoundType(std::function<void(int)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceAlertSoundType), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::promptTypeIndex(v));
    });
}

void Headset_JWNKTQ::getDeviceChargingStatus(std::function<void(bool)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceChargingStatus), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::charging(v));
    });
}

// Always delivers a plain bool, even for an unusable reply; readCallingStatus keeps "no answer"
// apart.
void Headset_JWNKTQ::getDeviceCallingStatus(std::function<void(bool)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceCallingStatus), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::calling(v));
    });
}

// Sends the same request as getHeadsetEQ but decodes it with eqModeRead, which can yield nothing.
// The completion then runs with an empty optional instead of being skipped.
void Headset_JWNKTQ::readHeadsetEQ(std::function<void(std::optional<EQMode2>)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getHeadsetEQ), {}, [completion](const QByteArray& v) {
        const auto mode = C::eqModeRead(v);
        if (completion) completion(mode ? std::optional<EQMode2>(static_cast<EQMode2>(*mode)) : std::nullopt);
    });
}

void Headset_JWNKTQ::readCallingStatus(std::function<void(std::optional<bool>)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceCallingStatus), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::callingRead(v));
    });
}

// ---------------------------------------------------------------- writes

void Headset_JWNKTQ::setHeadsetLanaguage(int index, std::function<void(int)> completion) {
    // The index is translated to the headset's own value before anything is sent, so an index the
    // codec does not know never reaches the headset.
    const auto value = C::languageValue(index);
    if (!value) {
        Logger::warning(QStringLiteral("language index out of range: %1").arg(index));
        return;
    }
    // The completion gets the language decoded from the reply, not the index that was asked for,
    // so the caller should show what it receives.
    send(Method::set, toRaw(PcSetParl3_Tag2::setHeadsetLanaguage), *value, [completion](const QByteArray& v) {
        if (completion) completion(C::language(v));
    });
}

// The reply carries a status here, so the completion hears success or not. The mode itself has to
// be read again or come through listenCurrentHeadsetEQ.
void Headset_JWNKTQ::setHeadsetEQ(EQMode2 mode, std::function<void(bool)> completion) {
    send(Method::set, toRaw(PcSetParl3_Tag2::setHeadsetEQ), C::eqValue(static_cast<quint8>(mode)), [completion](const QByteArray& v) {
        if (completion) completion(C::statusSuccess(v));
    });
}

void Headset_JWNKTQ::setFactoryReset(std::function<void(StatusCode)> completion) {
    send(Method::set, toRaw(PcSetParl3_Tag2::setFactoryReset), {}, [completion](const QByteArray& v) {
        if (completion) completion(statusOf(v));
    });
}

// Takes a position in the volume list, not a raw volume, and reports back the position decoded
// from the reply. setControlPlayTestAudio uses the same conversion both ways.
void Headset_JWNKTQ::setDeviceAlertSoundLevel(int level, std::function<void(int)> completion) {
    const auto value = C::volumeValue(level);
    if (!value) {
        Logger::warning(QStringLiteral("volume index out of range: %1").arg(level));
        return;
    }
    send(Method::set, toRaw(PcSetParl3_Tag2::setDeviceAlertSoundLevel), *value, [completion](const QByteArray& v) {
        if (completion) completion(C::volumeIndex(v));
    });
}

void Headset_JWNKTQ::setDeviceSleepTime(int index, std::function<void(int)> completion) {
    const auto value = C::sleepValue(index);
    // Refused as in the other index setters: the completion does not run, so a screen waiting for
    // it must restore its own display.
    if (!value) {
        Logger::warning(QStringLiteral("设置自动休眠时间失败"));
        return;
    }
    send(Method::set, toRaw(PcSetParl3_Tag2::setDeviceSleepTime), *value, [completion](const QByteArray& v) {
        if (completion) completion(C::sleepIndex(v));
    });
}

// The switch and the sound type travel together in one value, so changing either means passing the
// current state of the other as well. The completion gets only the type index.
void Headset_JWNKTQ::setDeviceAlertSoundType(bool isOpen, int type, std::function<void(int)> completion) {
    send(Method::set, toRaw(PcSetParl3_Tag2::setDeviceAlertSoundType), C::alertTypeValue(isOpen, type),
         [completion](const QByteArray& v) {
             if (completion) completion(C::promptTypeIndex(v));
         });
}

// ---------------------------------------------------------------- pairing and connection

void Headset_JWNKTQ::getmultipointPairingState(std::function<void(bool)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceMutConn), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::multipointState(v));
    });
}

// Opening needs no value, whereas closing must name a device address.
void Headset_JWNKTQ::openMultipointPairingState(std::function<void(StatusCode)> completion) {
    send(Method::set, toRaw(PcSetParl3_Tag2::setOpenDeviceMutConn), {}, [completion](const QByteArray& v) {
        if (completion) completion(statusOf(v));
    });
}

namespace {
// Only logs. Each caller reports the failure itself, because the completions take different types.
void refuseAddress(const QString& address) { Logger::warning(QStringLiteral("not a Bluetooth address: ") + address); }
} // namespace

void Headset_JWNKTQ::closeMultipointPairingState(const QString& address, std::function<void(StatusCode)> completion) {
    const auto value = C::addressBytes(address);
    if (!value) {
        refuseAddress(address);
        // Unlike a refused index, a bad address still completes, with failure. Posting it to the
        // main queue keeps the completion from running inside this call, before the caller has
        // finished its own setup.
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(StatusCode::failure);
        });
        return;
    }
    send(Method::set, toRaw(PcSetParl3_Tag2::setCloseDeviceMutConn), *value, [completion](const QByteArray& v) {
        if (completion) completion(statusOf(v));
    });
}

// Connects or disconnects one paired device. The address is checked once for both directions, and
// a bad one completes with false later on the main queue.
void Headset_JWNKTQ::bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto value = C::addressBytes(bluetoothAddress);
    if (!value) {
        refuseAddress(bluetoothAddress);
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    if (connect) {
        send(Method::set, toRaw(PcSetParl3_Tag2::setConnectDevice), *value, [completion](const QByteArray& v) {
            // A connect reply has its own success decoder, while a disconnect reply is judged by
            // its plain status, so the two branches cannot share one callback.
            if (completion) completion(C::connectSuccess(v));
        });
    } else {
        send(Method::set, toRaw(PcSetParl3_Tag2::setDisConnectDevice), *value, [completion](const QByteArray& v) {
            if (completion) completion(C::statusSuccess(v));
        });
    }
}

void Headset_JWNKTQ::deleteDevice(const QString& bluetoothAddress, std::function<void(bool)> completion) {
    // Not const, unlike in the methods above, because the name field is appended to the address
    // bytes before sending.
    auto value = C::addressBytes(bluetoothAddress);
    if (!value) {
        refuseAddress(bluetoothAddress);
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    value->append(QByteArray(2, '\0'));  // an empty name field
    send(Method::set, toRaw(PcSetParl3_Tag2::setDeleteDevice), *value, [completion](const QByteArray& v) {
        if (completion) completion(C::statusSuccess(v));
    });
}

void Headset_JWNKTQ::getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDevicePairingList), {}, [completion](const QByteArray& v) {
        // A refused or unreadable history is no answer: the stored list stays, and the refresh that
        // asked never completes (it asks again later).
        const auto list = HistoryPairDevice::decodeHeadsetHistory(v);
        if (!list) {
            // Only the first 16 bytes of the reply go into the trace, which keeps a long device
            // list from filling the log line.
            Logger::warning(QStringLiteral("headset history read failed: ") +
                            PayloadTrace::tlvValue(toRaw(TarvoTag1::appGetHeadset), toRaw(PcGetParl3_Tag2::getDevicePairingList),
                                                   TLVVersion::v480, v.left(16)));
            return;
        }
        if (completion) completion(*list);
    });
}

// Serves the base class's hook with the ordinary read, so here too an unreadable reply leaves the
// completion uncalled.
void Headset_JWNKTQ::requestPairingHistory(std::function<void(HistoryPairDeviceList)> completion) {
    getPairingHistory(std::move(completion));
}

// The reply has a decoder of its own and gives a bool, while leaving pairing reports the status
// code.
void Headset_JWNKTQ::setHeadsetEnterPairing(std::function<void(bool)> completion) {
    send(Method::set, toRaw(PcSetParl3_Tag2::setHeadsetEnterPairing), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::enterPairing(v));
    });
}

void Headset_JWNKTQ::setHeadsetLeavePairing(std::function<void(StatusCode)> completion) {
    send(Method::set, toRaw(PcSetParl3_Tag2::setHeadsetLeavePairing), {}, [completion](const QByteArray& v) {
        if (completion) completion(statusOf(v));
    });
}

void Headset_JWNKTQ::setControlPlayTestAudio(int level, std::function<void(int)> completion) {
    const auto value = C::volumeValue(level);
    // A level outside the volume list ends here: nothing is sent or logged, and the completion
    // does not run.
    if (!value) return;
    send(Method::set, toRaw(PcSetParl3_Tag2::setControlPlayTestAudio), *value, [completion](const QByteArray& v) {
        if (completion) completion(C::volumeIndex(v));
    });
}

void Headset_JWNKTQ::getDeviceVersionName(std::function<void(QString)> completion) {
    send(Method::get, toRaw(PcGetParl3_Tag2::getDeviceVersionName), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::versionName(v));
    });
}

// ---------------------------------------------------------------- listeners

template <class Hub, class Decode>
void Headset_JWNKTQ::ensureListener(Hub& hub, quint32 tag2, Decode decode) {
    // One standing command serves the whole hub, so later subscribers return here and share it. A
    // second command would deliver each report twice.
    if (hub.command) return;
    auto owner = dongle();
    // The hub's command stays unset in this case, so the next listen call on the same hub tries
    // again. Subscribers already added are kept and will be served by that command.
    if (!owner || m_destroyed || !owner->commandManager()) return;
    auto command = QuickTLVCommand(Method::sync, tag2);
    std::weak_ptr<Headset_JWNKTQ> weak = weakSelf();
    // The hub is a member of this headset, so the raw pointer is valid only while the headset
    // lives. The callback must therefore lock the weak pointer before it uses it.
    Hub* hubPtr = &hub;
    command->setCompletion([weak, hubPtr, decode](const std::optional<QByteArray>& value) {
        auto self = weak.lock();
        if (!self) return;
        decode(*hubPtr, value.value_or(QByteArray()));
    });
    hub.command = command;
    owner->commandManager()->addCommand(command);
}

// The subscriber is added before the command is queued, so the first report already has someone to
// hear it. The token is returned even when no command could be queued.
quint64 Headset_JWNKTQ::listenCurrentLinkStatus(std::function<void(const QString&, bool, const QString&)> completion) {
    const quint64 token = m_linkHub.add(std::move(completion));
    ensureListener(m_linkHub, toRaw(PcSyncParl3_Tag2::syncCurrentLinkStatus), [](auto& hub, const QByteArray& v) {
        if (const auto report = C::linkReport(v)) hub.notify(report->address, report->connected, report->name);
        else Logger::warning(QStringLiteral("link-status report too short"));
    });
    return token;
}

quint64 Headset_JWNKTQ::listenCurrentAllStatus(std::function<void(bool, bool)> completion) {
    const quint64 token = m_allStatusHub.add(std::move(completion));
    ensureListener(m_allStatusHub, toRaw(PcSyncParl3_Tag2::syncCurrentAllStatus), [](auto& hub, const QByteArray& v) {
        // A report that does not decode is dropped without notifying anyone, so subscribers keep
        // their last known state.
        if (const auto report = C::allStatusReport(v)) hub.notify(report->first, report->second);
    });
    return token;
}

quint64 Headset_JWNKTQ::listenCurrentChargingStatus(std::function<void(bool)> completion) {
    const quint64 token = m_chargingHub.add(std::move(completion));
    ensureListener(m_chargingHub, toRaw(PcSyncParl3_Tag2::syncCurrentChargingStatus), [](auto& hub, const QByteArray& v) {
        if (const auto report = C::chargingReport(v)) hub.notify(*report);
    });
    return token;
}

quint64 Headset_JWNKTQ::listenCurrentBatteryLevel(std::function<void(int, int)> completion) {
    const quint64 token = m_batteryHub.add(std::move(completion));
    ensureListener(m_batteryHub, toRaw(PcSyncParl3_Tag2::syncCurrentBatteryLevel), [](auto& hub, const QByteArray& v) {
        // Passes on the raw step; converting it to a percentage is left to the subscriber, as
        // addListenCommand does.
        if (const auto report = C::batteryReport(v)) hub.notify(report->first, report->second);
        else Logger::warning(QStringLiteral("battery report malformed: ") + QString::fromLatin1(v.toHex()).toUpper());
    });
    return token;
}

quint64 Headset_JWNKTQ::listenCurrentHeadsetEQ(std::function<void(EQMode2)> completion) {
    const quint64 token = m_eqHub.add(std::move(completion));
    ensureListener(m_eqHub, toRaw(PcSyncParl3_Tag2::syncCurrentHeadsetEQ), [](auto& hub, const QByteArray& v) {
        if (const auto mode = C::eqReport(v)) hub.notify(static_cast<EQMode2>(*mode));
    });
    return token;
}

// A token does not say which hub issued it, so the hubs are tried in turn until one of them
// recognises it. A token that none recognises changes nothing.
void Headset_JWNKTQ::removeListener(quint64 token) {
    auto owner = dongle();
    auto drop = [&owner, token](auto& hub) {
        if (!hub.remove(token)) return false;
        // The standing command goes only with the hub's last subscriber. With two screens
        // listening, the first removal leaves the command in place and the second takes it out; a
        // later listen call then queues a new one.
        if (hub.empty() && hub.command) {
            if (owner && owner->commandManager()) owner->commandManager()->removeCommand(hub.command);
            hub.command.reset();
        }
        return true;
    };
    // The || stops at the first hub that held the token, so the remaining hubs are left untouched.
    if (drop(m_linkHub) || drop(m_allStatusHub) || drop(m_chargingHub) || drop(m_batteryHub) || drop(m_eqHub)) return;
}

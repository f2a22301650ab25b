/*
 * Turns headset operations into tagged legacy commands and hands the decoded replies to the
 * caller's callbacks. Requests pass through send, which queues them on the dongle's command
 * manager and flattens a missing reply to empty bytes, so the decoders decide what an empty reply
 * means. startWorkFlow reads version, multipoint state and pairing history, then starts a battery
 * poll that re-arms itself through m_timer. Callbacks that touch the headset hold weak pointers,
 * so a pending reply or timer does not keep it alive. After headsetDestroy nothing more is queued
 * and the poll stops.
 */
#include "DeviceCenter/Headset/Headset_MZK.h"

#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"
#include "DeviceCenter/Headset/MZKReplyCodec.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

namespace {
using C = MZKReplyCodec;
quint16 tag(Parl2_Tag t) { return static_cast<quint16>(t); }
} // namespace

Headset_MZK::Headset_MZK(HeadsetType headsetType, QString headsetName, QString bluetoothAddress, std::weak_ptr<Dongle> dongle)
    : Headset(headsetType, std::move(headsetName), std::move(bluetoothAddress), std::move(dongle)) {}

Headset_MZK::~Headset_MZK() {
    // headsetDestroy resets m_timer, so this cancels only when the object goes away with a poll
    // still pending.
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
}

// shared_from_this needs the object to be owned by a shared_ptr already, so the methods that use
// this cannot run from the constructor or destructor.
std::weak_ptr<Headset_MZK> Headset_MZK::weakSelf() { return std::static_pointer_cast<Headset_MZK>(shared_from_this()); }

std::shared_ptr<LegacyCommand> Headset_MZK::QuickLegacyCommand(quint16 legacyTag, const QByteArray& value) const {
    auto owner = dongle();
    // With no dongle left to ask, the frame is built for the 480 model. send drops the command in
    // that case, so the default matters only to direct callers of this method.
    const bool isV480 = owner ? owner->isDongle480() : true;
    return std::make_shared<LegacyCommand>(legacyTag, value, PackageMessageReportId::toMZK, isV480);
}

void Headset_MZK::send(quint16 legacyTag, const QByteArray& value, std::function<void(const QByteArray&)> onReply, double timeout) {
    auto command = QuickLegacyCommand(legacyTag, value);
    command->setTimeoutInterval(timeout);
    // onReply is copied into the command, because the reply arrives after send has returned. A
    // missing reply becomes an empty array, which each decoder has to handle.
    command->setCompletion([onReply](const std::optional<QByteArray>& reply) {
        if (onReply) onReply(reply.value_or(QByteArray()));
    });
    auto owner = dongle();
    // When the headset is destroyed or has no dongle or command manager, the command is dropped
    // and onReply does not run, so callers cannot count on a completion.
    if (!owner || m_destroyed || !owner->commandManager()) return;
    owner->commandManager()->addCommand(command);
}

void Headset_MZK::startWorkFlow() {
    std::weak_ptr<Headset_MZK> weak = weakSelf();
    getDeviceVersionName([weak](const QString& version) {
        if (auto self = weak.lock()) self->setHedsetVersion(version);
    });
    getmultipointPairingState([weak](bool on) {
        auto self = weak.lock();
        if (!self) return;
        Logger::info(QStringLiteral("getmultipointPairingState ") + (on ? QStringLiteral("true") : QStringLiteral("false")));
        // With one argument this picks the base setter that stores the cached flag. The overload
        // with a completion would send a write back to the headset.
        self->setMultipointPairingState(on);
    });
    fetchDeviceHistoryPairedList([](bool) {});
    startGetDeviceBatteryLevel();
}

void Headset_MZK::headsetDestroy() {
    // Observers are notified while the dongle link is still set. The flag and the cleared link
    // then make send refuse further commands, and cancelling the timer ends the poll.
    notifyDestroyed();
    m_destroyed = true;
    setDongle({});
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
}

void Headset_MZK::startGetDeviceBatteryLevel() {
    std::weak_ptr<Headset_MZK> weak = weakSelf();
    getDeviceBatteryLevel([weak](double volts) {
        if (auto self = weak.lock()) self->setBatteryLevel(volts);
    });
    // The next poll is armed without waiting for the battery reply, so a lost or malformed reply
    // does not end the polling.
    schedulePoll();
}

void Headset_MZK::schedulePoll() {
    // Cancelling the previous timer keeps a single poll chain running, even if the workflow is
    // started again before the 60 seconds are up.
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
    std::weak_ptr<Headset_MZK> weak = weakSelf();
    m_timer = Platform::Dispatch::main().after(Platform::seconds(pollSeconds), [weak] {
        auto self = weak.lock();
        // This covers a callback that still fires after the headset was released or destroyed;
        // returning here also leaves the chain unarmed.
        if (!self || self->m_destroyed) return;
        // The timer has fired, so its id is cleared before the next round; otherwise schedulePoll
        // would try to cancel a spent timer.
        self->m_timer.reset();
        self->startGetDeviceBatteryLevel();
    });
}

void Headset_MZK::getDeviceBatteryLevel(std::function<void(double)> completion) {
    send(tag(Parl2_Tag::getDeviceBatteryLevel), {}, [completion](const QByteArray& v) {
        // An empty, short or zero reading is logged and goes no further, so the last stored
        // battery level stays in place.
        const auto volts = C::batteryVolts(v);
        if (!volts) {
            Logger::warning(QStringLiteral("Parlon2 battery reply malformed: ") + QString::fromLatin1(v.toHex()).toUpper());
            return;
        }
        if (completion) completion(*volts);
    });
}

void Headset_MZK::getDeviceVersionName(std::function<void(QString)> completion) {
    send(tag(Parl2_Tag::getDeviceVersionName), {}, [completion](const QByteArray& v) {
        const auto version = C::versionName(v);
        // An empty reply gives no version and the completion is skipped, while a non-zero status
        // gives an empty text that is delivered.
        if (version && completion) completion(*version);
    });
}

void Headset_MZK::getDeviceLanguage(std::function<void(int)> completion) {
    send(tag(Parl2_Tag::getDeviceLanguage), {}, [completion](const QByteArray& v) {
        // A failed read also arrives as 0, so the caller cannot tell it from language index 0.
        if (completion) completion(C::language(v));
    });
}

void Headset_MZK::setDeviceLanguage(int index, std::function<void(int)> completion) {
    // An index outside 0 to 6 ends here: nothing is sent and the completion is not called.
    const auto value = C::languageValue(index);
    if (!value) {
        Logger::warning(QStringLiteral("language index out of range: %1").arg(index));
        return;
    }
    send(tag(Parl2_Tag::setDeviceLanguage), *value, [completion](const QByteArray& v) {
        if (completion) completion(C::language(v));
    });
}

void Headset_MZK::getHeadsetEQ(std::function<void(EQMode1)> completion) {
    send(tag(Parl2_Tag::getHeadsetEQ), {}, [completion](const QByteArray& v) {
        // A failed or unknown reply is delivered as raw mode 0; readHeadsetEQ sends the same
        // request but keeps that case apart.
        if (completion) completion(static_cast<EQMode1>(C::eqMode(v)));
    });
}

void Headset_MZK::readHeadsetEQ(std::function<void(std::optional<EQMode1>)> completion) {
    send(tag(Parl2_Tag::getHeadsetEQ), {}, [completion](const QByteArray& v) {
        const auto mode = C::eqModeRead(v);
        if (completion) completion(mode ? std::optional<EQMode1>(static_cast<EQMode1>(*mode)) : std::nullopt);
    });
}

void Headset_MZK::setHeadsetEQ(EQMode1 mode, std::function<void(bool)> completion) {
    send(tag(Parl2_Tag::setHeadsetEQ), QByteArray(1, char(static_cast<quint8>(mode))), [completion](const QByteArray& v) {
        // An empty reply counts as failure here, so a write that got no answer reports false.
        if (completion) completion(C::statusZero(v));
    });
}

void Headset_MZK::getmultipointPairingState(std::function<void(bool)> completion) {
    send(tag(Parl2_Tag::getDeviceMutConn), {}, [completion](const QByteArray& v) {
        if (completion) completion(C::multipointState(v));
    });
}

void Headset_MZK::setMultipointPairingState(bool on, std::function<void(bool)> completion) {
    send(tag(Parl2_Tag::setDeviceMutConn), QByteArray(1, on ? '\x01' : '\0'), [completion](const QByteArray& v) {
        if (completion) completion(C::accepted(v));
    });
}

namespace {
// An address that is not twelve hex digits is refused: nothing is sent, the caller hears false.
bool refused(const std::optional<QByteArray>& value, const QString& address, const std::function<void(bool)>& completion) {
    // A true result means the failure is already being reported, so the caller must return at once
    // without running the completion itself; a false result makes it valid to dereference the
    // value.
    if (value) return false;
    Logger::warning(QStringLiteral("not a Bluetooth address: ") + address);
    // The completion is queued rather than called here, so the caller hears of a bad address
    // asynchronously, as it would hear a reply.
    Platform::Dispatch::main().async([completion] {
        if (completion) completion(false);
    });
    return true;
}
} // namespace

void Headset_MZK::bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto address = JWNKTQReplyCodec::addressBytes(bluetoothAddress);
    if (refused(address, bluetoothAddress, completion)) return;
    // The value is seven bytes: 1 to connect or 0 to disconnect, then the six address bytes.
    send(tag(Parl2_Tag::setConnectDevice), QByteArray(1, connect ? '\x01' : '\0') + *address, [completion](const QByteArray& v) {
        if (completion) completion(C::accepted(v));
    });
}

void Headset_MZK::deleteDevice(const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto address = JWNKTQReplyCodec::addressBytes(bluetoothAddress);
    if (refused(address, bluetoothAddress, completion)) return;
    // The layout matches the connect request, but the leading byte is always 1.
    send(tag(Parl2_Tag::setDeleteDevice), QByteArray(1, '\x01') + *address, [completion](const QByteArray& v) {
        if (completion) completion(C::accepted(v));
    });
}

void Headset_MZK::setHeadsetEnterPairing(std::function<void(bool)> completion) {
    send(tag(Parl2_Tag::setNewDevicePairing), QByteArray(1, '\x01'), [completion](const QByteArray& v) {
        if (completion) completion(C::accepted(v));
    });
}

void Headset_MZK::getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) {
    send(
        tag(Parl2_Tag::getDevicePairingList), {},
        [completion](const QByteArray& v) {
            // A refused or unreadable history is no answer: the stored list stays as it was.
            const auto list = HistoryPairDevice::decodeParlon2History(v);
            if (!list) {
                Logger::warning(QStringLiteral("Parlon2 history read failed: ") +
                                PayloadTrace::legacyValue(toRaw(Parl2_Tag::getDevicePairingList), v.left(16)));
                return;
            }
            if (completion) completion(*list);
        },
        8.0);
}

void Headset_MZK::requestPairingHistory(std::function<void(HistoryPairDeviceList)> completion) {
    // The base class's hook shares the public read, so both routes use the same request, decoder
    // and timeout.
    getPairingHistory(std::move(completion));
}

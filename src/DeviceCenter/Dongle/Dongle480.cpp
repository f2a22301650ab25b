/*
 * Finds out which headset a Kivo480 dongle is connected to, opens the matching SPP service and
 * creates the headset, besides offering the dongle's commands and shared report listeners. Three
 * triggers start autoRetrySPP: the pairing history, a polled connection flag and Bluetooth
 * notifications. An attempt detects the type, reads the SPP table, then creates the headset or
 * sends a connect request that onSppStatus completes later. m_lastHeadsetType and
 * m_lastHeadsetBluetoothAddress carry the request across that gap and are cleared together. A 5 s
 * timer repeats accepted requests that bring no headset.
 */
#include "DeviceCenter/Dongle/Dongle480.h"

#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleReplyCodec.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "common/Helper/RetryHelper.h"
#include "Stability/LogRedaction.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

namespace {

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// A reply without a readable status counts as failure.
StatusCode statusOf(const QByteArray& value) {
    const auto raw = DongleReplyCodec::status(value);
    return raw ? static_cast<StatusCode>(*raw) : StatusCode::failure;
}

} // namespace

Dongle480::Dongle480(const Platform::HidDeviceInfo& device) : DongleDevice(device) {}

// The timer's callback holds the dongle weakly, so cancelling just withdraws a timer that has
// nothing left to do.
Dongle480::~Dongle480() {
    if (m_fallbackTimer) Platform::Scheduler::instance().cancel(*m_fallbackTimer);
}

// Must not be used in the constructor or destructor, where shared_from_this throws because no
// shared_ptr owns the object.
std::weak_ptr<Dongle480> Dongle480::weak480() { return std::static_pointer_cast<Dongle480>(shared_from_this()); }

// ---------------------------------------------------------------- start-up workflow

void Dongle480::startWorkFlow() {
    // Ask for the firmware version and the dongle's own address first.
    (void)versionName();
    (void)bluetoothAddress();

    // The start-up can run again on the same dongle, so both of its own subscriptions are dropped
    // before they are renewed; otherwise reports would be handled twice.
    std::weak_ptr<Dongle480> weak = weak480();
    if (m_bluetoothListener && commandManager()) commandManager()->removeCommand(m_bluetoothListener);
    m_bluetoothListener = listenBluetoothConnectionStatus([weak](const QString& address, bool connected) {
        if (auto self = weak.lock()) self->onBluetoothStatus(address, connected);
    });
    // Zero means not subscribed yet. Only the start-up's own token is removed, so subscribers
    // added by others stay. If it was the last one, removeListener also withdraws the sync command
    // and the next line registers a fresh one.
    if (m_workflowSppToken) removeListener(m_workflowSppToken);
    m_workflowSppToken = listenSppConnectionStatus([weak](const SppConnectItem& item) {
        if (auto self = weak.lock()) self->onSppStatus(item);
    });

    // The quick path: a history entry already marked connected supplies an address, so the retries
    // can start without waiting for the poll below.
    fetchDeviceHistoryPairedList([weak](bool) {
        if (auto self = weak.lock()) self->optimizeHeadsetConnectSpeed();
    });

    // The attempt's result is the connection flag itself, so a valid "not connected" reply counts
    // as a failed attempt and is asked again.
    auto start = RetryHelper::createAutoRetryableTask(
        3, 2, 10,
        [weak](RetryHelper::AttemptCallback attempt) {
            auto self = weak.lock();
            if (!self) return;
            self->getBluetoothConnectionStatus([attempt](bool connected) {
                Logger::info(QStringLiteral("当前dongle蓝牙连接状态 ") + flag(connected));
                attempt(connected);
            });
        },
        [weak](bool success, int attempts) {
            if (success) {
                Logger::info(QStringLiteral("获取当前dongle蓝牙连接状态成功 次数-> %1").arg(attempts));
                // The polled reply holds a flag and no address. Without an address, an attempt
                // that meets an empty SPP table has nothing to send a connect request to.
                if (auto self = weak.lock()) self->autoRetrySPP(std::nullopt);
            } else {
                Logger::info(QStringLiteral("获取当前dongle蓝牙连接状态失败 次数-> %1").arg(attempts));
            }
        });
    start();
}

// Tells subscribers first, then reacts after a delay. The reported address is passed on to the
// retries, which lets them use the cached type and request a connection even when the SPP table is
// empty.
void Dongle480::onBluetoothStatus(const QString& address, bool connected) {
    Logger::warning(QStringLiteral("蓝牙状态有变化:%1 %2 - dongle:%3").arg(address, flag(connected), description()));
    notifyBluetoothStatus(address, connected);
    std::weak_ptr<Dongle480> weak = weak480();
    if (connected) {
        Platform::Dispatch::main().afterSeconds(1.0, [weak, address] {
            if (auto self = weak.lock()) self->autoRetrySPP(address);
        });
        return;
    }
    // Other devices can disconnect without touching the current headset. The second headset() test
    // covers one that was cleared during the 0.3 s.
    if (headset() && headset()->bluetoothAddress() == address) {
        Platform::Dispatch::main().afterSeconds(0.3, [weak] {
            auto self = weak.lock();
            if (self && self->headset()) self->loseSPPConnect();
        });
    }
}

// Finishes what createSppConnect began: an open report creates the headset, a closed one either
// ends the pending request or drops the current link. Reports with an unreadable or unknown UUID
// are ignored.
void Dongle480::onSppStatus(const SppConnectItem& item) {
    Logger::warning(QStringLiteral("spp连接状态有变化:%1 uuid:%2 status:%3").arg(item.bluetoothAddress, item.uuid, flag(item.status)));
    bool ok = false;
    // The UUID text is hexadecimal: "1101" must become 0x1101; read as decimal it would be 0x44D
    // and match the wrong service or none.
    const uint raw = item.uuid.toUInt(&ok, 16);
    const auto uuid = ok ? uuidTypeFromRaw(raw) : std::nullopt;
    if (!uuid) return;
    // JWN and KTQ headsets are opened on the Private service, so a report about Common says
    // nothing about their link and must not drop it.
    if (*uuid == UUIDType::Common && headset() &&
        (headset()->headsetType() == HeadsetType::JWN || headset()->headsetType() == HeadsetType::KTQ))
        return;

    if (!item.status) {
        // While a request is pending, a closed report belongs to that request and not to a headset
        // in use. Clearing the address also stops the fallback timer from sending again, since it
        // then finds an empty address. The next closed report goes on to loseSPPConnect.
        if (m_lastHeadsetBluetoothAddress) {
            m_lastHeadsetType.reset();
            m_lastHeadsetBluetoothAddress.reset();
            return;
        }
        loseSPPConnect();
        return;
    }

    if (m_autoRetrySPPCompletion) {
        // Taken out and cleared before the call, so one attempt is reported once from here and a
        // completion stored during the call is not wiped. The explicit nullptr is needed because a
        // moved-from std::function has no specified state.
        auto report = std::move(m_autoRetrySPPCompletion);
        m_autoRetrySPPCompletion = nullptr;
        report(true);
    }
    // An open report creates a headset only when both the address and the type of a request are
    // known. They are copied because createHeadset clears the members and the name arrives later.
    if (!m_lastHeadsetBluetoothAddress || !m_lastHeadsetType) return;
    const QString address = *m_lastHeadsetBluetoothAddress;
    const HeadsetType type = *m_lastHeadsetType;
    std::weak_ptr<Dongle480> weak = weak480();
    findDeviceName(address, [weak, address, type](const QString& name) {
        if (auto self = weak.lock()) self->createHeadset(address, type, name);
    });
}

// Starts retries for the first connected entry and stops there, so one history read begins at most
// one run. Null entries are skipped.
void Dongle480::optimizeHeadsetConnectSpeed() {
    for (const auto& entry : deviceHistoryPairedList()) {
        if (entry && entry->connectedStatus) {
            autoRetrySPP(entry->bluetoothAddress);
            return;
        }
    }
}

// Runs the attempts and, when they fail with no headset present, decides between the alert and a
// log line. Runs may overlap: once one has made a headset, attempts of the others succeed at once.
void Dongle480::autoRetrySPP(const std::optional<QString>& bluetoothAddress) {
    std::weak_ptr<Dongle480> weak = weak480();
    auto start = RetryHelper::createAutoRetryableTask(
        5, 2, 20,
        [weak, bluetoothAddress](RetryHelper::AttemptCallback attempt) {
            auto self = weak.lock();
            if (!self) return;
            // The attempt can be answered from two sides: by the connection steps below, or by
            // onSppStatus when the dongle reports the link open. A new attempt overwrites the
            // member, so a report reaches the latest attempt.
            self->m_autoRetrySPPCompletion = attempt;
            self->autoConnectHeadsetOpenSPP(bluetoothAddress, [attempt](bool success) { attempt(success); });
        },
        [weak](bool success, int attempts) {
            logSppRetryOutcome(success, attempts);
            if (success) return;
            auto self = weak.lock();
            if (!self || self->headset()) return;
            const auto history = self->deviceHistoryPairedList();
            const bool anyConnected =
                std::any_of(history.begin(), history.end(), [](const auto& e) { return e && e->connectedStatus; });
            // The stored history is enough if it already shows a connected device. Otherwise it
            // may be older than the connection, so it is read again before judging.
            if (anyConnected) {
                self->handleDeviceCheck();
                return;
            }
            self->fetchDeviceHistoryPairedList([weak](bool) {
                if (auto again = weak.lock()) again->handleDeviceCheck();
            });
        });
    start();
}

// The alert requires an entry that is connected, of a known device type and of the headset class.
// A connected device of another class ends in the log line, because no SPP link was to be expected
// from it.
void Dongle480::handleDeviceCheck() {
    for (const auto& entry : deviceHistoryPairedList()) {
        if (entry && entry->connectedStatus && entry->deviceType() != DeviceType::Invalid &&
            entry->deviceClassType() == DeviceClassType::headset) {
            showSppConnectedErrorAlert();
            return;
        }
    }
    Logger::error(QStringLiteral("Dongle480不支持该耳机建立spp"));
}

void Dongle480::autoConnectHeadsetOpenSPP(const std::optional<QString>& bluetoothAddress,
                                          std::function<void(bool)> completion) {
    // Nothing to open; success is posted so that the completion does not run inside this call.
    if (headset()) {
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(true);
        });
        return;
    }
    std::weak_ptr<Dongle480> weak = weak480();
    getConnectedHeadsetType(bluetoothAddress, [weak, bluetoothAddress, completion](HeadsetType type) {
        // The type's name and a blank, then "/未连接设备" for Invalid only.
        Logger::warning(QStringLiteral("1.当前耳机类型:") + HeadsetTypes::name(type) + QLatin1Char(' ') +
                        (type == HeadsetType::Invalid ? QStringLiteral("/未连接设备") : QString()));
        auto self = weak.lock();
        // Without a type there is no telling which service to ask for, so the attempt fails and
        // may be repeated.
        if (!self || type == HeadsetType::Invalid) {
            if (completion) completion(false);
            return;
        }
        // MZK uses the Common service and the other types use Private. The same rule is applied in
        // createSppConnect, and the two must agree, or the table would be read for one service and
        // the connection requested for another.
        const quint32 uuid = static_cast<quint32>(type == HeadsetType::MZK ? UUIDType::Common : UUIDType::Private);
        self->getSppConnectionStatus(uuid, [weak, bluetoothAddress, completion, type](std::vector<SppConnectItem> items) {
            auto self = weak.lock();
            if (!self) return;
            if (items.empty()) {
                Logger::warning(QStringLiteral("2.主动获取spp失败"));
                // The request carries the service of the detected type (0x1101 for a Parlon2).
                if (bluetoothAddress && !bluetoothAddress->isEmpty()) {
                    // createSppConnect records just the address. Without the type stored here,
                    // onSppStatus would lack half of the pair and create nothing when the link
                    // opens.
                    self->m_lastHeadsetType = type;
                    self->createSppConnect(*bluetoothAddress, [](bool) {}, type);
                }
                // Reported as failed although a request may be on its way, so that a further
                // attempt reads the table again.
                if (completion) completion(false);
                return;
            }
            const SppConnectItem first = items.front();
            Logger::warning(QStringLiteral("2.主动获取spp连接状态:%1 %2 %3").arg(first.bluetoothAddress, first.uuid, flag(first.status)));
            if (!first.status) {
                Logger::warning(QStringLiteral("2.1没有spp连接-主动发起"));
                self->m_lastHeadsetType = type;
                // Here the attempt's result is whether the dongle accepted the request. True can
                // therefore come before the link is open; the open report or the fallback timer
                // takes over from there.
                self->createSppConnect(first.bluetoothAddress, completion);
                return;
            }
            const QString address = first.bluetoothAddress;
            self->findDeviceName(address, [weak, address, type](const QString& name) {
                if (auto again = weak.lock()) again->createHeadset(address, type, name);
            });
            // Reported while the name lookup is still running, so success means an open link and
            // not yet a headset.
            if (completion) completion(true);
        });
    });
}

void Dongle480::createSppConnect(const QString& bluetoothAddress, std::function<void(bool)> completion,
                                 std::optional<HeadsetType> type) {
    if (bluetoothAddress.isEmpty()) {
        Logger::warning(QStringLiteral("3.发起spp连接: no address, not sent"));
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    // An explicit type wins, then the remembered one. With neither, the type is Invalid and the
    // Private service is requested.
    const HeadsetType forType = type ? *type : m_lastHeadsetType.value_or(HeadsetType::Invalid);
    const quint16 uuid = static_cast<quint16>(forType == HeadsetType::MZK ? UUIDType::Common : UUIDType::Private);
    std::weak_ptr<Dongle480> weak = weak480();
    sppConnect(bluetoothAddress, uuid, [weak, bluetoothAddress, completion](bool accepted) {
        auto self = weak.lock();
        if (self) {
            // The timer is armed for accepted requests alone, but the address is kept for refused
            // ones too, so an open report arriving later can still be matched to it.
            if (accepted) self->startTimerToFinalGetSppResult();
            Logger::warning(QStringLiteral("3.发起spp连接:%1 success:%2").arg(bluetoothAddress, flag(accepted)));
            self->m_lastHeadsetBluetoothAddress = bluetoothAddress;
        }
        if (completion) completion(accepted);
    });
}

// Guards against an accepted request that brings no headset. Five seconds after acceptance it
// sends the request again; if that is accepted, createSppConnect arms the timer anew, which forms
// a chain that ends with a headset, a cleared address or the limit.
void Dongle480::startTimerToFinalGetSppResult() {
    // One fallback at a time: a later accepted request re-arms it.
    if (m_fallbackTimer) Platform::Scheduler::instance().cancel(*m_fallbackTimer);
    std::weak_ptr<Dongle480> weak = weak480();
    m_fallbackTimer = Platform::Dispatch::main().after(Platform::seconds(5.0), [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The timer has fired, so its id is dropped before anything below can arm a new one;
        // otherwise a later cancel would use the spent id.
        self->m_fallbackTimer.reset();
        if (self->headset()) {
            self->m_fallbacksSent = 0;
            return;
        }
        Logger::warning(QStringLiteral("5秒后获取spp结果(保底的)-再次发起spp重新连接"));
        // Empty when onSppStatus or createHeadset has cleared the pending request in the meantime.
        const QString address = self->m_lastHeadsetBluetoothAddress.value_or(QString());
        // Bounded, and never with an empty address (the request would carry only the UUID).
        if (address.isEmpty() || self->m_fallbacksSent >= maxSppFallbacks) {
            Logger::warning(QStringLiteral("spp fallback stopped after %1 requests").arg(self->m_fallbacksSent));
            self->m_fallbacksSent = 0;
            return;
        }
        // Counted before sending and compared with >=, so a limit of N permits N repeats and the
        // firing after them stops the chain and resets the count.
        ++self->m_fallbacksSent;
        self->createSppConnect(address, [](bool) {});
    });
}

// ---------------------------------------------------------------- detection and creation

void Dongle480::getConnectedHeadsetType(const std::optional<QString>& bluetoothAddress,
                                        std::function<void(HeadsetType)> completion) {
    // A cached type saves the round trip. It is posted, so callers get their answer after this
    // method returns on both paths.
    if (const auto cached = DeviceCache::shared().getHeadsetType(bluetoothAddress)) {
        Logger::verbose(QStringLiteral("缓存中获取headsetType:") + HeadsetTypes::name(*cached));
        const HeadsetType type = *cached;
        Platform::Dispatch::main().async([completion, type] {
            if (completion) completion(type);
        });
        return;
    }
    // The request carries no address; the dongle is asked for the type of the headset it is
    // connected to, even when the caller named one.
    sendGet(toRaw(PcGetDongle480_Tag2::getConnectedHeadsetType), [completion](const QByteArray& value) {
        if (completion) completion(DongleReplyCodec::headsetType(value));
    });
}

// The end of both creation paths: a table row found open, and an open report after a request.
void Dongle480::createHeadset(const QString& bluetoothAddress, HeadsetType type, const QString& name) {
    // Cleared before the duplicate check, because the request is over even if a headset already
    // exists. A leftover address would make onSppStatus take the next closed report for a failed
    // request and keep a dead headset.
    m_lastHeadsetType.reset();
    m_lastHeadsetBluetoothAddress.reset();
    if (headset()) return;
    // A new headset gives later reconnections the full number of fallback requests again.
    m_fallbacksSent = 0;
    auto created = Headset::createHeadset(type, name, bluetoothAddress, shared_from_this());
    setHeadset(created);
    Logger::warning(QStringLiteral("4.创建耳机对象:%1 type:%2 name:%3")
                        .arg(bluetoothAddress, HeadsetTypes::name(type), deviceNameForLog(name)));
    // The cache is filled before the null test, so the detected type is remembered even if no
    // headset object came of it. Delegates, however, are told of real objects only.
    DeviceCache::shared().addDevice(bluetoothAddress, type, name);
    if (!created) return;
    std::weak_ptr<Dongle480> weak = weak480();
    DongleManager::shared().notifyDelegates([weak, created](DeviceManagerDelegate& delegate) {
        if (weak.expired()) return;
        delegate.didAddHeadset(created);
    });
}

// ---------------------------------------------------------------- lazily read values

std::optional<QString> Dongle480::versionName() {
    // Returns what is known now and asks the dongle if that is nothing: the first call yields an
    // empty optional, and a call after the reply yields the text. Calls made before the reply send
    // further requests.
    if (!m_versionName) {
        std::weak_ptr<Dongle480> weak = weak480();
        getVersionInfo([weak](const QString& version) {
            auto self = weak.lock();
            if (!self) return;
            Logger::info(QStringLiteral("Dongle固件版本：") + version);
            self->m_versionName = version;
        });
    }
    return m_versionName;
}

std::optional<QString> Dongle480::bluetoothAddress() {
    // A reply too short to hold an address leaves this unset, so the next call asks again.
    if (!m_bluetoothAddress) {
        std::weak_ptr<Dongle480> weak = weak480();
        getBluetoothAddress([weak](const QString& address) {
            if (auto self = weak.lock()) self->m_bluetoothAddress = address;
        });
    }
    return m_bluetoothAddress;
}

std::optional<bool> Dongle480::autoSearchConnectStatus() {
    // Same lazy pattern, but setAutoSearchConnect also writes this value, so it follows later
    // changes without another read.
    if (!m_autoSearchConnectStatus) {
        std::weak_ptr<Dongle480> weak = weak480();
        getAutoSearchConnectStatus([weak](bool on) {
            if (auto self = weak.lock()) self->m_autoSearchConnectStatus = on;
        });
    }
    return m_autoSearchConnectStatus;
}

// ---------------------------------------------------------------- command set

void Dongle480::sendGet(quint32 tag2, std::function<void(const QByteArray&)> onReply) {
    auto command = QuickTLVCommand(Method::get, tag2);
    command->setCompletion([onReply](const std::optional<QByteArray>& value) {
        if (onReply) onReply(value.value_or(QByteArray()));
    });
    send(command);
}

void Dongle480::sendSet(quint32 tag2, const QByteArray& value, std::function<void(const QByteArray&)> onReply) {
    auto command = QuickTLVCommand(Method::set, tag2, value);
    command->setCompletion([onReply](const std::optional<QByteArray>& reply) {
        if (onReply) onReply(reply.value_or(QByteArray()));
    });
    send(command);
}

// The completion gets the status of the request; devices that are found arrive through
// listenScanResults.
void Dongle480::enterScan(std::function<void(StatusCode)> completion) {
    sendSet(toRaw(PcSetDongle480_Tag2::enterScan), {}, [completion](const QByteArray& v) {
        if (completion) completion(statusOf(v));
    });
}

void Dongle480::leaveScan(std::function<void(StatusCode)> completion) {
    sendSet(toRaw(PcSetDongle480_Tag2::leaveScan), {}, [completion](const QByteArray& v) {
        if (completion) completion(statusOf(v));
    });
}

// The completion receives the switch state from the reply, not a success flag: a confirmed
// switch-off gives false. That state, and not the requested one, is cached, so if on is requested
// and the dongle answers off, the cache holds false.
void Dongle480::setAutoSearchConnect(bool on, std::function<void(bool)> completion) {
    std::weak_ptr<Dongle480> weak = weak480();
    sendSet(toRaw(PcSetDongle480_Tag2::setAutoSearchConnect), DongleReplyCodec::switchRequest(on),
            [weak, completion](const QByteArray& v) {
                const bool state = DongleReplyCodec::switchValue(v);
                if (auto self = weak.lock()) self->m_autoSearchConnectStatus = state;
                if (completion) completion(state);
            });
}

// Reports the state in the reply, as setAutoSearchConnect does, but keeps no copy.
void Dongle480::setRemoteControl(bool on, std::function<void(bool)> completion) {
    sendSet(toRaw(PcSetDongle480_Tag2::setRemoteControl), DongleReplyCodec::switchRequest(on),
            [completion](const QByteArray& v) {
                if (completion) completion(DongleReplyCodec::switchValue(v));
            });
}

void Dongle480::setRingtone(bool on, std::function<void(bool)> completion) {
    sendSet(toRaw(PcSetDongle480_Tag2::setRingtone), DongleReplyCodec::switchRequest(on), [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::switchValue(v));
    });
}

namespace {
// An address that is not twelve hex digits is refused: nothing is sent, the caller hears false.
void refuse(const std::function<void(bool)>& completion, const QString& address) {
    Logger::warning(QStringLiteral("not a Bluetooth address: ") + address);
    // Posted so that a refusal, like a reply, reaches the caller after the call has returned.
    Platform::Dispatch::main().async([completion] {
        if (completion) completion(false);
    });
}
} // namespace

// True means the dongle accepted the request; whether the link opened is learned from the SPP
// reports.
void Dongle480::sppConnect(const QString& bluetoothAddress, quint16 uuid, std::function<void(bool)> completion) {
    const auto value = DongleReplyCodec::sppRequest(bluetoothAddress, uuid);
    if (!value) return refuse(completion, bluetoothAddress);
    sendSet(toRaw(PcSetDongle480_Tag2::sppConnect), *value, [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::sppResult(v));
    });
}

void Dongle480::sppDisconnect(const QString& bluetoothAddress, quint16 uuid, std::function<void(bool)> completion) {
    const auto value = DongleReplyCodec::sppRequest(bluetoothAddress, uuid);
    if (!value) return refuse(completion, bluetoothAddress);
    sendSet(toRaw(PcSetDongle480_Tag2::sppDisconnect), *value, [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::sppResult(v));
    });
}

// Connecting and disconnecting share payload and reply format; the flag merely selects the tag.
void Dongle480::bluetoothConnection(bool connect, const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto value = DongleReplyCodec::addressRequest(bluetoothAddress);
    if (!value) return refuse(completion, bluetoothAddress);
    sendSet(toRaw(connect ? PcSetDongle480_Tag2::connectDevice : PcSetDongle480_Tag2::disconnectDevice), *value,
            [completion](const QByteArray& v) {
                if (completion) completion(DongleReplyCodec::connectionResult(v));
            });
}

// Judged the other way round from statusOf: only an explicit failure or invalid status gives
// false. An empty reply has no status, so it counts as done.
void Dongle480::factoryReset(std::function<void(bool done)> completion) {
    sendSet(toRaw(PcSetDongle480_Tag2::factoryReset), {}, [completion](const QByteArray& v) {
        const auto raw = DongleReplyCodec::status(v);
        const bool refused = raw && (*raw == toRaw(StatusCode::failure) || *raw == toRaw(StatusCode::invalid));
        if (completion) completion(!refused);
    });
}

void Dongle480::pairWithDevice(const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto value = DongleReplyCodec::addressRequest(bluetoothAddress);
    if (!value) return refuse(completion, bluetoothAddress);
    // Pairing a deleted device again brings it back into the history.
    m_deletedAddresses.removeAll(bluetoothAddress.toUpper());
    // removeAll compares case-sensitively and deletePairedDevice stores the address as it was
    // passed, so the spelling given here is removed besides the upper-case one. Both happen before
    // the reply, whatever the pairing's outcome.
    m_deletedAddresses.removeAll(bluetoothAddress);
    sendSet(toRaw(PcSetDongle480_Tag2::pairWithDevice), *value, [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::connectionResult(v));
    });
}

// Remembers the address once the dongle confirms the deletion, so getPairingHistory can hide an
// entry that is still listed. The case-insensitive check keeps the same address from being stored
// twice.
void Dongle480::deletePairedDevice(const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto value = DongleReplyCodec::addressRequest(bluetoothAddress);
    if (!value) return refuse(completion, bluetoothAddress);
    std::weak_ptr<Dongle480> weak = weak480();
    sendSet(toRaw(PcSetDongle480_Tag2::deletePairedDevice), *value, [weak, bluetoothAddress, completion](const QByteArray& v) {
        const bool deleted = DongleReplyCodec::connectionResult(v);
        auto self = weak.lock();
        if (deleted && self && !self->m_deletedAddresses.contains(bluetoothAddress, Qt::CaseInsensitive))
            self->m_deletedAddresses.append(bluetoothAddress);
        if (completion) completion(deleted);
    });
}

void Dongle480::getBluetoothAddress(std::function<void(QString)> completion) {
    sendGet(toRaw(PcGetDongle480_Tag2::getBluetoothAddress), [completion](const QByteArray& v) {
        const auto address = DongleReplyCodec::address(v);
        // No completion on a short reply, so a caller must not wait for one.
        if (!address) {
            Logger::warning(QStringLiteral("dongle address reply too short"));
            return;
        }
        if (completion) completion(*address);
    });
}

void Dongle480::getAutoSearchConnectStatus(std::function<void(bool)> completion) {
    sendGet(toRaw(PcGetDongle480_Tag2::getAutoSearchConnectStatus), [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::switchValue(v));
    });
}

void Dongle480::getRemoteControlStatus(std::function<void(bool)> completion) {
    sendGet(toRaw(PcGetDongle480_Tag2::getRemoteControlStatus), [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::switchValue(v));
    });
}

void Dongle480::getRingtoneStatus(std::function<void(bool)> completion) {
    sendGet(toRaw(PcGetDongle480_Tag2::getRingtoneStatus), [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::switchValue(v));
    });
}

// Delivers the history without the devices deleted here. With A and B deleted and the dongle
// listing A and C, the caller gets C, A stays on the hidden list and B leaves it, so B would show
// again if it were listed later. If the dongle object is gone, the list is delivered unfiltered.
void Dongle480::getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) {
    std::weak_ptr<Dongle480> weak = weak480();
    sendGet(toRaw(PcGetDongle480_Tag2::getPairingHistory), [weak, completion](const QByteArray& v) {
        auto list = HistoryPairDevice::decodeDongleHistory(v);
        if (!list) {
            Logger::warning(QStringLiteral("Dongle480 history reply malformed: ") +
                            PayloadTrace::tlvValue(toRaw(TarvoTag1::pcGetDongle), toRaw(PcGetDongle480_Tag2::getPairingHistory),
                                                   TLVVersion::v480, v));
            return;
        }
        if (auto self = weak.lock(); self && !self->m_deletedAddresses.isEmpty()) {
            // A deleted entry the dongle still lists stays hidden; one it has dropped is forgotten.
            QStringList stillListed;
            std::erase_if(*list, [&](const std::shared_ptr<HistoryPairDevice>& entry) {
                // Null entries are kept in the list, so readers of the history have to test for
                // them.
                if (!entry || !self->m_deletedAddresses.contains(entry->bluetoothAddress, Qt::CaseInsensitive)) return false;
                stillListed.append(entry->bluetoothAddress);
                return true;
            });
            // Must follow the erase, which fills stillListed.
            self->m_deletedAddresses.removeIf([&](const QString& a) { return !stillListed.contains(a, Qt::CaseInsensitive); });
        }
        if (completion) completion(*list);
    });
}

// The UUID travels as 32 bits here, but as 16 bits in sppConnect. The log line shows it in
// decimal, so 0x1101 appears as 4353. An undecodable table is dropped without calling the
// completion.
void Dongle480::getSppConnectionStatus(quint32 uuid, std::function<void(std::vector<SppConnectItem>)> completion) {
    print(QStringLiteral("getSppConnectionStatus uuid:%1").arg(uuid));
    auto command = QuickTLVCommand(Method::get, toRaw(PcGetDongle480_Tag2::getSppConnectionStatus), DongleReplyCodec::uuid32(uuid));
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const auto items = SppConnectItem::decodeTable(value.value_or(QByteArray()));
        if (!items) return;
        for (const auto& item : *items) {
            print(QStringLiteral("headset spp status:%1 order:%2 mac:%3").arg(flag(item.status)).arg(item.order).arg(item.bluetoothAddress));
        }
        if (completion) completion(*items);
    });
    send(command);
}

void Dongle480::getBluetoothConnectionStatus(std::function<void(bool)> completion) {
    sendGet(toRaw(PcGetDongle480_Tag2::getBluetoothConnectionStatus), [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::switchValue(v));
    });
}

void Dongle480::getVersionInfo(std::function<void(QString)> completion) {
    sendGet(toRaw(PcGetDongle480_Tag2::getVersionInfo), [completion](const QByteArray& v) {
        if (completion) completion(DongleReplyCodec::text(v));
    });
}

// ---------------------------------------------------------------- listeners

template <class Hub, class Decode>
void Dongle480::ensureListener(Hub& hub, quint32 tag2, Decode decode) {
    // One sync command serves all subscribers of a hub; later subscribers find it registered and
    // just share its reports.
    if (hub.command) return;
    auto command = QuickTLVCommand(Method::sync, tag2);
    std::weak_ptr<Dongle480> weak = weak480();
    // The raw pointer is usable because the hubs passed in are members of this dongle, and the
    // callback locks the dongle before touching it.
    Hub* hubPtr = &hub;
    command->setCompletion([weak, hubPtr, decode](const std::optional<QByteArray>& value) {
        auto self = weak.lock();
        if (!self) return;
        decode(*hubPtr, value.value_or(QByteArray()));
    });
    // Stored so that removeListener can withdraw the command later and a second call does not
    // register another.
    hub.command = command;
    send(command);
}

quint64 Dongle480::listenSppConnectionStatus(std::function<void(const SppConnectItem&)> completion) {
    // The subscriber is added before the command goes out, so the first report already finds it.
    const quint64 token = m_sppHub.add(std::move(completion));
    ensureListener(m_sppHub, toRaw(PcSyncDongle480_Tag2::listenSppConnectionStatus), [](auto& hub, const QByteArray& v) {
        if (const auto item = SppConnectItem::decodeReport(v)) hub.notify(*item);
    });
    return token;
}

quint64 Dongle480::listenScanResults(std::function<void(const QString&, const QString&)> completion) {
    const quint64 token = m_scanHub.add(std::move(completion));
    // The decoder runs once per report and its two parts go to all subscribers; a report that is
    // too short reaches none of them.
    ensureListener(m_scanHub, toRaw(PcSyncDongle480_Tag2::listenScanResults), [](auto& hub, const QByteArray& v) {
        if (const auto report = DongleReplyCodec::scanReport(v)) hub.notify(report->first, report->second);
        else Logger::warning(QStringLiteral("scan report too short"));
    });
    return token;
}

quint64 Dongle480::listenPairingResult(std::function<void(const QString&, bool)> completion) {
    const quint64 token = m_pairingHub.add(std::move(completion));
    ensureListener(m_pairingHub, toRaw(PcSyncDongle480_Tag2::listenPairingResult), [](auto& hub, const QByteArray& v) {
        if (const auto report = DongleReplyCodec::pairingReport(v)) hub.notify(report->first, report->second);
        else Logger::warning(QStringLiteral("pairing report too short"));
    });
    return token;
}

// Tries the hubs in turn and stops at the first that knows the token, which relies on a token
// belonging to a single hub. An unknown token changes nothing. The lambda is generic because the
// hubs have different types.
void Dongle480::removeListener(quint64 token) {
    auto drop = [this, token](auto& hub) {
        if (!hub.remove(token)) return false;
        // With the last subscriber gone the sync command is withdrawn. The reset matters as much
        // as the removal: ensureListener would otherwise take the hub for registered, and new
        // subscribers would hear nothing.
        if (hub.empty() && hub.command) {
            if (commandManager()) commandManager()->removeCommand(hub.command);
            hub.command.reset();
        }
        return true;
    };
    if (drop(m_sppHub) || drop(m_scanHub) || drop(m_pairingHub)) return;
}

/*
 * Brings up a Kivo470 dongle's SPP link and makes the headset object once that link is open.
 * Start-up and Bluetooth connect notifications lead to autoRetrySPP, whose attempts read the
 * dongle's SPP table and then either look up the device name for createHeadset, or ask the dongle
 * to connect and leave the result to the next attempt. Whether headset() is set is the shared
 * state that cuts these paths short. Delayed and reply callbacks hold the dongle weakly, so a
 * pending one does not keep an unplugged dongle alive.
 */
#include "DeviceCenter/Dongle/Dongle470.h"

#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Dongle/DongleReplyCodec.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "common/Helper/RetryHelper.h"
#include "Stability/LogRedaction.h"

namespace {
QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

Dongle470::Dongle470(const Platform::HidDeviceInfo& device) : DongleDevice(device) {}

const QStringList& Dongle470::acceptedHeadsetNames() {
    static const QStringList names{QStringLiteral("Parlon2 by Tarvo"), QStringLiteral("Parlon2 UC by Tarvo")};
    return names;
}

// Needs an owning shared_ptr: shared_from_this throws std::bad_weak_ptr without one, so this
// cannot be called from the constructor.
std::weak_ptr<Dongle470> Dongle470::weak470() { return std::static_pointer_cast<Dongle470>(shared_from_this()); }

// Can run more than once on the same dongle, so the earlier Bluetooth listener is taken off before
// a new one goes in; otherwise one notification would be handled twice.
void Dongle470::startWorkFlow() {
    std::weak_ptr<Dongle470> weak = weak470();
    if (m_bluetoothListener && commandManager()) commandManager()->removeCommand(m_bluetoothListener);
    m_bluetoothListener = listenBluetoothConnectionStatus([weak](const QString& address, bool connected) {
        if (auto self = weak.lock()) self->onBluetoothStatus(address, connected);
    });
    // The callback's flag is ignored: the stored history is read whichever way the fetch went.
    // With no connected entry nothing is started here, and the next connect notification starts
    // the retries instead.
    fetchDeviceHistoryPairedList([weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        const auto history = self->deviceHistoryPairedList();
        if (std::any_of(history.begin(), history.end(), [](const auto& e) { return e && e->connectedStatus; }))
            self->autoRetrySPP();
    });
}

// Subscribers are told at once, while the dongle's own reaction waits: 1 s before opening SPP
// after a connect, 0.3 s before dropping the headset after a disconnect.
void Dongle470::onBluetoothStatus(const QString& address, bool connected) {
    Logger::warning(QStringLiteral("蓝牙状态有变化:%1 %2 - dongle:%3").arg(address, flag(connected), description()));
    notifyBluetoothStatus(address, connected);
    std::weak_ptr<Dongle470> weak = weak470();
    if (connected) {
        Platform::Dispatch::main().afterSeconds(1.0, [weak] {
            if (auto self = weak.lock()) self->autoRetrySPP();
        });
        return;
    }
    // A disconnect of some other device must not cost the current headset its link, hence the
    // address comparison. headset() is tested again after the delay because it may have been
    // cleared meanwhile.
    if (headset() && headset()->bluetoothAddress() == address) {
        Platform::Dispatch::main().afterSeconds(0.3, [weak] {
            auto self = weak.lock();
            if (self && self->headset()) self->loseSPPConnect();
        });
    }
}

void Dongle470::autoRetrySPP() {
    std::weak_ptr<Dongle470> weak = weak470();
    // The run's outcome handling; it may run more than once per run (see below) and tolerates that.
    auto outcome = [weak](bool success, int attempts) {
        logSppRetryOutcome(success, attempts);
        if (success) return;
        auto self = weak.lock();
        // A headset made in the meantime turns a late failure report into a mere log line.
        if (!self || self->headset()) return;
        const auto history = self->deviceHistoryPairedList();
        // The alert needs an accepted name somewhere in the history, connected or not; otherwise
        // the failure is put down to an unsupported headset and only logged.
        const bool knowsParlon2 = std::any_of(history.begin(), history.end(), [](const auto& e) {
            return e && acceptedHeadsetNames().contains(e->deviceName);
        });
        if (knowsParlon2) self->showSppConnectedErrorAlert();
        else Logger::error(QStringLiteral("Dongle470不支持该耳机建立spp"));
    };
    // An attempt that found the link open reports success before the headset exists; if no headset
    // came of it (its name was not found, or not a Parlon2's), the attempt's own failure report 12 s
    // after it began still reaches the user as the SPP alert. Until the run has reported success,
    // that report is the retry helper's own time-out, so it is only added after a success.
    struct Run {
        bool succeeded = false;
        int attempts = 0;
    };
    // Shared by the attempts of one run. For example, attempt 1 starts at 0 s and finds the link
    // open, so succeeded is set; at 12 s its timer calls outcome(false, 1), which ends quietly if
    // a headset exists and otherwise goes on to the alert or the error line.
    auto run = std::make_shared<Run>();
    auto start = RetryHelper::createRetryableTask(
        5, 2, 12,
        [weak, run, outcome](RetryHelper::AttemptCallback attempt) {
            auto self = weak.lock();
            if (!self) return;
            const int number = ++run->attempts;
            Platform::Dispatch::main().afterSeconds(12, [run, outcome, number] {
                if (run->succeeded) outcome(false, number);
            });
            self->autoConnectHeadsetOpenSPP([attempt](bool success) { attempt(success); });
        },
        [run, outcome](bool success, int attempts) {
            if (success) run->succeeded = true;
            outcome(success, attempts);
        });
    start();
}

// One attempt. True means that a headset exists or the link is open, not that a headset was
// created. A closed link typically takes two attempts: the first sends the connect request and
// reports false, the next finds the row open and creates the headset.
void Dongle470::autoConnectHeadsetOpenSPP(std::function<void(bool)> completion) {
    if (headset()) {
        // Posted rather than called directly, so the completion does not run before this method
        // has returned.
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(true);
        });
        return;
    }
    std::weak_ptr<Dongle470> weak = weak470();
    getSppConnectionStatus([weak, completion](std::vector<SppConnectItem> items) {
        auto self = weak.lock();
        if (!self) return;
        if (items.empty()) {
            Logger::warning(QStringLiteral("2.主动获取spp失败"));
            if (completion) completion(false);
            return;
        }
        // The first row alone decides; further rows are not looked at.
        const SppConnectItem first = items.front();
        Logger::warning(QStringLiteral("2.主动获取spp连接状态:%1 %2 %3").arg(first.bluetoothAddress, first.uuid, flag(first.status)));
        if (first.status) {
            const QString address = first.bluetoothAddress;
            self->findDeviceName(address, [weak, address](const QString& name) {
                if (auto again = weak.lock()) again->createHeadset(address, name);
            });
            if (completion) completion(true);
            return;
        }
        Logger::warning(QStringLiteral("2.1没有spp连接-主动发起"));
        self->sppConnect(first.bluetoothAddress, [completion](bool accepted) {
            if (accepted) Logger::warning(QStringLiteral("3.发起spp连接 success:true"));
            // Accepted is not open: the next attempt looks at the table again.
            if (completion) completion(false);
        });
    });
}

// The name must match an accepted one exactly, including case. The type is fixed to MZK, since no
// other headset gets past this check.
void Dongle470::createHeadset(const QString& bluetoothAddress, const QString& name) {
    if (!acceptedHeadsetNames().contains(name)) {
        Logger::error(QStringLiteral("Dongle470只支持连接Parlon2耳机:") + deviceNameForLog(name));
        return;
    }
    // Overlapping retry runs can each finish a name lookup; the second one stops here instead of
    // replacing the headset.
    if (headset()) return;
    auto created = Headset::createHeadset(HeadsetType::MZK, name, bluetoothAddress, shared_from_this());
    // Set before the delegates are told, so a delegate that asks this dongle for its headset
    // already gets the new one.
    setHeadset(created);
    Logger::warning(QStringLiteral("4.创建耳机对象:%1 type:MZK name:%2").arg(bluetoothAddress, deviceNameForLog(name)));
    DeviceCache::shared().addDevice(bluetoothAddress, HeadsetType::MZK, name);
    std::weak_ptr<Dongle470> weak = weak470();
    DongleManager::shared().notifyDelegates([weak, created](DeviceManagerDelegate& delegate) {
        if (weak.expired()) return;
        delegate.didAddHeadset(created);
    });
}

// A missing value is decoded as an empty array. When decoding fails the completion is not called
// at all, so a caller must not count on an answer.
void Dongle470::getPairingHistory(std::function<void(HistoryPairDeviceList)> completion) {
    auto command = QuickTLVCommand(Method::get, toRaw(PcGetDongle470_Tag2::getPairingHistory));
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const auto list = HistoryPairDevice::decodeDongleHistory(value.value_or(QByteArray()));
        if (!list) return;
        if (completion) completion(*list);
    });
    send(command);
}

// Same contract as getPairingHistory: an undecodable table produces no call. An empty but valid
// table does reach the caller, which treats it as a failed read.
void Dongle470::getSppConnectionStatus(std::function<void(std::vector<SppConnectItem>)> completion) {
    auto command = QuickTLVCommand(Method::get, toRaw(PcGetDongle470_Tag2::getSppConnectionStatus));
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const auto items = SppConnectItem::decodeTable(value.value_or(QByteArray()));
        if (!items) return;
        if (completion) completion(*items);
    });
    send(command);
}

// The request carries just the address bytes, without a service UUID. An address that cannot be
// converted sends nothing and completes with false. True means that the dongle accepted the
// request, not that the link is open.
void Dongle470::sppConnect(const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto value = JWNKTQReplyCodec::addressBytes(bluetoothAddress);
    if (!value) {
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    auto command = QuickTLVCommand(Method::set, toRaw(PcSetDongle470_Tag2::sppConnect), *value);
    command->setCompletion([completion](const std::optional<QByteArray>& reply) {
        if (completion) completion(DongleReplyCodec::spp470Result(reply.value_or(QByteArray())));
    });
    send(command);
}

// Mirrors sppConnect with the disconnect tag, including the posted false for an unusable address.
void Dongle470::sppDisconnect(const QString& bluetoothAddress, std::function<void(bool)> completion) {
    const auto value = JWNKTQReplyCodec::addressBytes(bluetoothAddress);
    if (!value) {
        Platform::Dispatch::main().async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    auto command = QuickTLVCommand(Method::set, toRaw(PcSetDongle470_Tag2::sppDisconnect), *value);
    command->setCompletion([completion](const std::optional<QByteArray>& reply) {
        if (completion) completion(DongleReplyCodec::spp470Result(reply.value_or(QByteArray())));
    });
    send(command);
}

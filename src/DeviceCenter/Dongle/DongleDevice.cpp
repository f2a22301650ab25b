/*
 * Gives both dongle models their shared device side: the model-dependent name and type, the
 * history refresh, the name lookup and the hand-over of commands. The history work rests on the
 * getPairingHistory that each model implements, and its replies reach the dongle through a weak
 * pointer, so a pending request does not keep the dongle alive. connectedDevices flattens the
 * manager's dongles and their headsets into one list, each headset right after its dongle.
 */
#include "DeviceCenter/Dongle/DongleDevice.h"

#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Device/DeviceHistoryRefresh.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"

DongleDevice::DongleDevice(const Platform::HidDeviceInfo& device) : Dongle(device) {}

QString DongleDevice::deviceNameImage() const {
    return isDongle480() ? QStringLiteral("KIVO480_name") : QStringLiteral("KIVO470_name");
}

DeviceType DongleDevice::deviceType() const { return isDongle480() ? DeviceType::dongle480 : DeviceType::dongle470; }

void DongleDevice::fetchDeviceHistoryPairedList(std::function<void(bool)> completion) {
    const QString label = isDongle480() ? QStringLiteral("Dongle480") : QStringLiteral("Dongle470");
    std::weak_ptr<DongleDevice> weak = weakSelf();
    getPairingHistory([weak, label, completion = std::move(completion)](HistoryPairDeviceList list) {
        DeviceHistoryRefresh::deliver(weak.lock(), list, label, completion);
    });
}

void DongleDevice::loseSPPConnect() {
    Logger::warning(QStringLiteral("SPP失去连接"));
    clearHeadset();
}

// Tries the cheapest source first and asks the dongle only when the cache and the stored history
// both miss. The two local hits post the completion to the main queue instead of calling it
// directly, so a caller gets its answer asynchronously there too.
void DongleDevice::findDeviceName(const QString& bluetoothAddress, std::function<void(QString)> completion) {
    if (const auto cached = DeviceCache::shared().getHeadsetName(bluetoothAddress)) {
        Logger::verbose(QStringLiteral("缓存中获取deviceName:") + deviceNameForLog(*cached));
        const QString name = *cached;
        Platform::Dispatch::main().async([completion, name] {
            if (completion) completion(name);
        });
        return;
    }
    for (const auto& entry : deviceHistoryPairedList()) {
        if (entry && entry->bluetoothAddress == bluetoothAddress) {
            const QString name = entry->deviceName;
            Platform::Dispatch::main().async([completion, name] {
                if (completion) completion(name);
            });
            return;
        }
    }
    std::weak_ptr<DongleDevice> weak = weakSelf();
    getPairingHistory([weak, bluetoothAddress, completion](HistoryPairDeviceList list) {
        // Storing the reply lets a later lookup find the name in the loop above without another
        // request. The completion still runs when the dongle is gone, and gets an empty name when
        // no entry matches.
        if (auto self = weak.lock()) self->setDeviceHistoryPairedList(list);
        QString name;
        for (const auto& entry : list) {
            if (entry && entry->bluetoothAddress == bluetoothAddress) {
                name = entry->deviceName;
                break;
            }
        }
        if (completion) completion(name);
    });
}

std::shared_ptr<DeviceProtocol> DongleDevice::asDevice(const std::shared_ptr<Dongle>& dongle) {
    return std::dynamic_pointer_cast<DongleDevice>(dongle);
}

void DongleDevice::send(const std::shared_ptr<Command>& command) {
    if (commandManager()) commandManager()->addCommand(command);
}

// shared_from_this needs a shared_ptr that already owns the dongle, so this cannot be used from a
// constructor.
std::weak_ptr<DongleDevice> DongleDevice::weakSelf() {
    return std::dynamic_pointer_cast<DongleDevice>(shared_from_this());
}

DeviceList DongleDevice::connectedDevices() {
    DeviceList devices;
    for (const auto& dongle : DongleManager::shared().dongles()) {
        if (auto device = asDevice(dongle)) devices.push_back(device);
        if (dongle && dongle->headset()) devices.push_back(dongle->headset());
    }
    return devices;
}

void DongleDevice::logSppRetryOutcome(bool success, int attempts) {
    Logger::info((success ? QStringLiteral("spp连接发起成功 次数-> %1") : QStringLiteral("spp连接发起失败 次数-> %1")).arg(attempts));
}

/*
 * Creates the headset object for a type and holds what the headset classes share: images and names
 * by type, the low-battery notice and the paired-device history. Battery levels enter through
 * `setBatteryLevel`, which compares each with the one before. History refreshes run from
 * `fetchDeviceHistoryPairedList` through the subclass's `requestPairingHistory` to
 * DeviceHistoryRefresh. The dongle is held weakly and locked at each use, so code here must cope
 * with it being gone.
 */
#include "DeviceCenter/Headset/Headset.h"

#include "Components/NotificationManager.h"
#include "DeviceCenter/Device/DeviceHistoryRefresh.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/StringLocalizable.h"
#include "Stability/Logger.h"

#include <algorithm>

std::shared_ptr<Headset> Headset::createHeadset(HeadsetType headsetType, const QString& headsetName,
                                                const QString& bluetoothAddress, const std::shared_ptr<Dongle>& dongle) {
    std::shared_ptr<Headset> headset;
    switch (headsetType) {
    case HeadsetType::KTQ:
    case HeadsetType::JWN:
        headset = std::make_shared<Headset_JWNKTQ>(headsetType, headsetName, bluetoothAddress, dongle);
        break;
    case HeadsetType::MZK:
        headset = std::make_shared<Headset_MZK>(headsetType, headsetName, bluetoothAddress, dongle);
        break;
    case HeadsetType::Invalid: return nullptr;
    }
    // Must follow `make_shared`: inside the base constructor the virtual call would not reach the
    // subclass, and `weak_from_this` would still be empty.
    headset->startWorkFlow();
    return headset;
}

Headset::Headset(HeadsetType headsetType, QString headsetName, QString bluetoothAddress, std::weak_ptr<Dongle> dongle)
    : m_headsetType(headsetType), m_headsetName(std::move(headsetName)), m_bluetoothAddress(std::move(bluetoothAddress)),
      m_dongle(std::move(dongle)), m_connectedDate(QDateTime::currentDateTime()) {}

Headset::~Headset() = default;

QString Headset::headsetImage() const {
    return m_headsetType == HeadsetType::KTQ ? QStringLiteral("device_img_dlon") : QStringLiteral("device_img_parl2");
}

void Headset::setBatteryLevel(double level) {
    m_batteryLevel = level;
    if (batteryChangeBlock) batteryChangeBlock();
    checkLowBatterLevel();
    // Stored last, because the check needs the previous level; an earlier store would make both
    // levels equal and hide every crossing.
    m_oldBatteryLevel = m_batteryLevel;
}

void Headset::checkLowBatterLevel() {
    const double oldLevel = m_oldBatteryLevel;
    const double level = m_batteryLevel;
    bool due = false;
    // A notice is due when the level falls across a threshold, not while it stays low. In percent,
    // 25 to 18 crosses 20, 18 to 15 crosses nothing, and 15 to 9 crosses 10. The previous level
    // starts at 100, so a first reading that is already low also counts.
    switch (m_headsetType) {
    case HeadsetType::MZK: due = oldLevel > 3.5 && level <= 3.5; break;
    case HeadsetType::JWN:
    case HeadsetType::KTQ: due = (oldLevel > 20 && level <= 20) || (oldLevel > 10 && level <= 10); break;
    case HeadsetType::Invalid: break;
    }
    if (!due) return;
    // The callback captures nothing from the headset, so it does not matter if the headset is gone
    // when the answer comes.
    NotificationManager::shared().requestAuthorization([](bool granted) {
        if (!granted) {
            Logger::info(QStringLiteral("Notification permission denied."));
            return;
        }
        NotificationManager::shared().setNotificationDelegate();
        NotificationManager::shared().sendUpdateNotification(
            localizable(QStringLiteral("Low battery")),
            localizable(QStringLiteral("The battery of the headset is low, please charge it.")));
    });
}

// These defaults drop the completion without calling it, so a caller gets no answer from a class
// that does not override them.
void Headset::bluetoothConnection(bool, const QString&, std::function<void(bool)>) {}
void Headset::deleteDevice(const QString&, std::function<void(bool)>) {}
void Headset::getmultipointPairingState(std::function<void(bool)>) {}
void Headset::getDeviceVersionName(std::function<void(QString)>) {}
void Headset::requestPairingHistory(std::function<void(HistoryPairDeviceList)>) {}

QString Headset::deviceNameImage() const {
    switch (m_headsetType) {
    case HeadsetType::KTQ: return QStringLiteral("Dialon_name");
    case HeadsetType::JWN: return QStringLiteral("Parlon3_name");
    default: return QStringLiteral("Parlon2_name");
    }
}

DeviceType Headset::deviceType() const {
    switch (m_headsetType) {
    case HeadsetType::KTQ: return DeviceType::headsetKTQ;
    case HeadsetType::MZK: return DeviceType::headsetMZK;
    case HeadsetType::JWN: return DeviceType::headsetJWN;
    case HeadsetType::Invalid: return DeviceType::Invalid;
    }
    return DeviceType::Invalid;
}

HistoryPairDeviceList Headset::deviceHistoryPairedList() const {
    HistoryPairDeviceList list = DeviceProtocol::deviceHistoryPairedList();
    // The cast gives null for another dongle model as well as for an expired link; the list then
    // keeps its order.
    auto dongle = std::dynamic_pointer_cast<Dongle480>(m_dongle.lock());
    if (!dongle) return list;
    const std::optional<QString> dongleAddress = dongle->bluetoothAddress();
    if (!dongleAddress) return list;
    // Moves matching entries to the front and keeps the order within both groups: B, D, C with
    // dongle D becomes D, B, C. Null entries count as not matching.
    std::stable_partition(list.begin(), list.end(),
                          [&](const auto& e) { return e && e->bluetoothAddress == *dongleAddress; });
    return list;
}

void Headset::fetchDeviceHistoryPairedList(std::function<void(bool)> completion) {
    // Returns without calling `completion`.
    if (m_headsetType == HeadsetType::Invalid) return;
    // A weak pointer keeps a pending request from prolonging the headset's life; `deliver` gets
    // null if it has gone. The label is copied beforehand for the same reason.
    std::weak_ptr<Headset> weak = weak_from_this();
    const QString label = historyLabel();
    requestPairingHistory([weak, label, completion = std::move(completion)](HistoryPairDeviceList list) {
        DeviceHistoryRefresh::deliver(weak.lock(), list, label, completion);
    });
}

std::shared_ptr<DeviceProtocol> Headset::orderingDongle() const { return DongleDevice::asDevice(m_dongle.lock()); }

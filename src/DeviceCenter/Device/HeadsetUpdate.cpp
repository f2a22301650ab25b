/*
 * Runs update and beta checks for one headset and exposes their stored results. The update and
 * beta-existence checks go through withVersion, which asks the headset for its version when none
 * is known, then send the request and write the outcome to DeviceUpdateStorage. The accessors and
 * the view model read from that storage, so separate HeadsetUpdate objects for one headset agree.
 * A check that finds no live headset or no product type ends without calling its completion.
 */
#include "DeviceCenter/Device/HeadsetUpdate.h"

#include "DeviceCenter/Device/DeviceUpdateStorage.h"
#include "DeviceCenter/Device/UpdateCheckRequests.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Stability/Logger.h"

using UpdateCheckRequests::selectedRegionId;

std::optional<int> HeadsetUpdate::productType(HeadsetType type) {
    switch (type) {
    case HeadsetType::MZK: return 10;
    case HeadsetType::JWN: return 11;
    case HeadsetType::KTQ: return 5;
    // Without a product type the checks stop before a request is sent.
    case HeadsetType::Invalid: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> HeadsetUpdate::getProductType(const Headset& headset) { return productType(headset.headsetType()); }

// The default for loc is evaluated at the call, so the log line names the check that failed rather
// than this helper.
std::optional<int> HeadsetUpdate::checkedProductType(const std::shared_ptr<Headset>& headset,
                                                     const std::source_location& loc) {
    if (!headset) return std::nullopt;
    const auto type = getProductType(*headset);
    if (!type) Logger::info(QStringLiteral("获取设备类型失败"), loc);
    return type;
}

std::shared_ptr<DeviceUpdateViewModel> HeadsetUpdate::deviceUpdateViewModel() const {
    auto headset = m_headset.lock();
    // No info counts as up to date, so a gone headset never shows an update.
    if (!headset) return makeDeviceViewModel(QString(), QStringLiteral("N/A"), std::nullopt);
    return makeDeviceViewModel(headset->headsetName(), headset->hedsetVersion().value_or(QStringLiteral("N/A")),
                               updateInfo());
}

std::optional<UpdateInfo> HeadsetUpdate::updateInfo() const {
    // Locking a gone headset gives null, which the storage answers with an empty result or ignores
    // on writing.
    return DeviceUpdateStorage::shared().updateInfo(m_headset.lock());
}

void HeadsetUpdate::setUpdateInfo(std::optional<UpdateInfo> info) {
    DeviceUpdateStorage::shared().setUpdateInfo(m_headset.lock(), std::move(info));
}

bool HeadsetUpdate::hasUpdateAnswer() const { return DeviceUpdateStorage::shared().hasAnswer(m_headset.lock()); }

bool HeadsetUpdate::lastCheckFailed() const { return DeviceUpdateStorage::shared().lastCheckFailed(m_headset.lock()); }

std::optional<bool> HeadsetUpdate::exitBetaVersion() const {
    return DeviceUpdateStorage::shared().exitBetaVersion(m_headset.lock());
}

void HeadsetUpdate::setExitBetaVersion(std::optional<bool> value) {
    DeviceUpdateStorage::shared().setExitBetaVersion(m_headset.lock(), value);
}

// Calls next with the version, whether it had to be asked for, and the address. A headset with a
// stored version calls next synchronously with asked false; otherwise next runs from the headset's
// reply with asked true. If the headset is already gone, next is not called.
void HeadsetUpdate::withVersion(const std::weak_ptr<Headset>& weak, std::function<void(QString, bool, QString)> next) {
    auto headset = weak.lock();
    if (!headset) return;
    if (const auto version = headset->hedsetVersion()) {
        next(*version, false, headset->bluetoothAddress());
        return;
    }
    Logger::info(QStringLiteral("获取耳机版本失败"));
    // Only the weak pointer is captured, so waiting for the reply does not keep the headset alive.
    headset->getDeviceVersionName([weak, next](QString version) {
        const auto h = weak.lock();
        // Stored before next runs, so the view model built later shows this version and the
        // following check finds it without asking.
        if (h) h->setHedsetVersion(version);
        // Still called when the headset has gone meanwhile, so the request goes out with an empty
        // address and the answer handler reports no info.
        next(version, true, h ? h->bluetoothAddress() : QString());
    });
}

void HeadsetUpdate::getUpdateInfo(std::function<void(std::optional<UpdateInfo>)> completion) {
    const auto type = checkedProductType(m_headset.lock());
    if (!type) return;
    std::weak_ptr<Headset> weak = m_headset;
    withVersion(weak, [weak, type, completion](QString version, bool asked, QString address) {
        UpdateCheckRequests::firmwareLatest(*type, version, selectedRegionId(), address,
                                            [weak, asked, completion](UpdateCheckRequests::Answer answer) {
            // Made from the weak pointer because this object may be destroyed before the answer
            // arrives.
            HeadsetUpdate item(weak);
            if (weak.expired()) {
                if (completion) completion(std::nullopt);
                return;
            }
            // A success without a result means nothing is on offer (a withdrawn package): the known
            // answer goes, so no badge stays behind.
            if (answer.succeeded) {
                DeviceUpdateStorage::shared().storeAnswer(weak.lock(), answer.info);
                // Notifies only if this check had to ask for the version. With a version already
                // stored, asked is false and an out-of-date answer is stored without a
                // notification. The storing comes first because the view model reads the storage.
                if (answer.info && asked && !item.deviceUpdateViewModel()->isLatestVersion()) sendUpdateNotification(true);
            } else {
                DeviceUpdateStorage::shared().storeFailure(weak.lock());
            }
            // After a failure this is the record kept from an earlier success, or none.
            if (completion) completion(item.updateInfo());
        });
    });
}

void HeadsetUpdate::getBetaExistInfo(std::function<void(bool)> completion) {
    const auto type = checkedProductType(m_headset.lock());
    if (!type) return;
    std::weak_ptr<Headset> weak = m_headset;
    withVersion(weak, [weak, type, completion](QString version, bool, QString address) {
        UpdateCheckRequests::firmwareBetaExist(*type, version, selectedRegionId(), address,
                                               [weak, completion](UpdateCheckRequests::BoolAnswer answer) {
            HeadsetUpdate item(weak);
            // A failed request leaves the earlier flag untouched, so the line below can still
            // report a stored true; an absent flag counts as false.
            if (answer.succeeded && !weak.expired()) item.setExitBetaVersion(answer.value);
            if (completion) completion(!weak.expired() && item.exitBetaVersion() == true);
        });
    });
}

void HeadsetUpdate::getBetaUpdateInfo(const QString& secretKey, std::function<void(std::optional<UpdateInfo>)> completion) {
    auto headset = m_headset.lock();
    const auto type = checkedProductType(headset);
    // Also covers a gone headset, for which checkedProductType returns none, so the pointer can be
    // used below.
    if (!type) return;
    const auto version = headset->hedsetVersion();
    // This query does not go through withVersion: an unreported version is logged and the
    // completion is not called.
    if (!version) {
        Logger::info(QStringLiteral("获取耳机版本失败"));
        return;
    }
    UpdateCheckRequests::firmwareBetaLatest(*type, *version, secretKey, selectedRegionId(), headset->bluetoothAddress(),
                                            [completion](UpdateCheckRequests::Answer answer) {
        if (!answer.succeeded) Logger::error(QStringLiteral("请求失败: ") + answer.error);
        // Nothing is stored, so the ordinary update answer stays as it was; a failure arrives as
        // no info.
        if (completion) completion(answer.succeeded ? answer.info : std::nullopt);
    });
}

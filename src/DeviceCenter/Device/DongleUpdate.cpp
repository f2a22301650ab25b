/*
 * Runs update and beta checks for one dongle and exposes their stored results. A check first needs
 * a live dongle, a known edition and a version; if one of these is missing it ends without calling
 * the completion. The request's answer then goes to DeviceUpdateStorage, and the accessors and the
 * view model read it back from there, so separate DongleUpdate objects for one dongle agree. The
 * beta package query is the exception: its answer goes straight to the caller.
 */
#include "DeviceCenter/Device/DongleUpdate.h"

#include "DeviceCenter/Device/DeviceUpdateStorage.h"
#include "DeviceCenter/Device/UpdateCheckRequests.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "Stability/Logger.h"

#include <source_location>

using UpdateCheckRequests::selectedRegionId;

namespace {

// The version as the dongle reports it; a Kivo480 that has not answered yet starts its query.
std::optional<QString> knownVersion(const std::shared_ptr<Dongle>& dongle) {
    // The two models share no version accessor here, so the concrete class is found by cast;
    // another kind of dongle has no version.
    if (auto d470 = std::dynamic_pointer_cast<Dongle470>(dongle)) return d470->versionName();
    if (auto d480 = std::dynamic_pointer_cast<Dongle480>(dongle)) return d480->versionName();
    return std::nullopt;
}

// A Kivo470 always sends the empty address.
QString bdAddr(const std::shared_ptr<Dongle>& dongle) {
    if (auto d480 = std::dynamic_pointer_cast<Dongle480>(dongle)) return d480->bluetoothAddress().value_or(QString());
    return QString();
}

// Logged when the dongle's version could not be obtained.
const QString kNoVersion = QStringLiteral("获取dongle版本失败");

// What a beta query sends for a dongle.
struct BetaQuery {
    int productType = 0;
    QString version;
    QString bdAddr;
};

// None for a gone dongle, an unknown edition, or a version not reported yet (logged at `loc`).
std::optional<BetaQuery> betaQuery(const std::shared_ptr<Dongle>& dongle,
                                   const std::source_location& loc = std::source_location::current()) {
    // Checked first because getProductType takes a reference.
    if (!dongle) return std::nullopt;
    const auto type = DongleUpdate::getProductType(*dongle);
    if (!type) return std::nullopt;
    const auto version = knownVersion(dongle);
    if (!version) {
        Logger::info(kNoVersion, loc);
        return std::nullopt;
    }
    return BetaQuery{*type, *version, bdAddr(dongle)};
}

} // namespace

int DongleUpdate::productType(DongleType type) {
    switch (type) {
    case DongleType::Kivo470A: return 7;
    case DongleType::Kivo470C: return 9;
    case DongleType::Kivo480A:
    case DongleType::Kivo480C: return 8;
    }
    // Only a value cast from outside the enumerators gets here; it is treated as a Kivo480.
    return 8;
}

std::optional<int> DongleUpdate::getProductType(const Dongle& dongle) {
    const auto type = dongle.dongleType();
    if (!type) {
        Logger::info(QStringLiteral("获取dongleType失败"));
        return std::nullopt;
    }
    return productType(*type);
}

std::shared_ptr<DeviceUpdateViewModel> DongleUpdate::deviceUpdateViewModel() const {
    auto dongle = m_dongle.lock();
    // With no info the view model counts as up to date, so a gone dongle never shows an update.
    if (!dongle) return makeDeviceViewModel(QString(), QStringLiteral("N/A"), std::nullopt);
    // The placeholder is for display only; the queries call knownVersion themselves and never send
    // it.
    return makeDeviceViewModel(dongle->product(), knownVersion(dongle).value_or(QStringLiteral("N/A")), updateInfo());
}

// A gone dongle locks to null, which the storage answers with an empty result or ignores on
// writing, so these accessors need no check of their own.
std::optional<UpdateInfo> DongleUpdate::updateInfo() const { return DeviceUpdateStorage::shared().updateInfo(m_dongle.lock()); }

void DongleUpdate::setUpdateInfo(std::optional<UpdateInfo> info) {
    DeviceUpdateStorage::shared().setUpdateInfo(m_dongle.lock(), std::move(info));
}

bool DongleUpdate::hasUpdateAnswer() const { return DeviceUpdateStorage::shared().hasAnswer(m_dongle.lock()); }

bool DongleUpdate::lastCheckFailed() const { return DeviceUpdateStorage::shared().lastCheckFailed(m_dongle.lock()); }

std::optional<bool> DongleUpdate::exitBetaVersion() const {
    return DeviceUpdateStorage::shared().exitBetaVersion(m_dongle.lock());
}

void DongleUpdate::setExitBetaVersion(std::optional<bool> value) {
    DeviceUpdateStorage::shared().setExitBetaVersion(m_dongle.lock(), value);
}

void DongleUpdate::getUpdateInfo(std::function<void(std::optional<UpdateInfo>)> completion) {
    auto dongle = m_dongle.lock();
    if (!dongle) return;
    const auto type = getProductType(*dongle);
    if (!type) return;
    // Captured weakly so that a pending request does not keep an unplugged dongle, and with it its
    // stored entry, alive.
    std::weak_ptr<Dongle> weak = m_dongle;
    // Shared by both paths below: run at once when the version is known, or later from the version
    // reply. The address is therefore read at sending time, and is empty if the dongle has gone by
    // then.
    auto send = [weak, type, completion](const QString& version) {
        const auto d = weak.lock();
        UpdateCheckRequests::firmwareLatest(*type, version, selectedRegionId(), d ? bdAddr(d) : QString(),
                                            [weak, completion](UpdateCheckRequests::Answer answer) {
            DongleUpdate item(weak);
            // The dongle went away during the request: nothing is stored, but the caller is still
            // told, with no info.
            if (weak.expired()) {
                if (completion) completion(std::nullopt);
                return;
            }
            if (!answer.succeeded) {
                Logger::error(QStringLiteral("请求失败: ") + answer.error);
                DeviceUpdateStorage::shared().storeFailure(weak.lock());
            } else {
                // A success without a result means nothing is on offer (a withdrawn package): the
                // known answer goes, so no badge stays behind.
                DeviceUpdateStorage::shared().storeAnswer(weak.lock(), answer.info);
                // Needs the answer stored first, because the view model reads it from the storage.
                // A record with currentLatest false notifies; one with currentLatest true or
                // absent counts as up to date and does not.
                if (answer.info && !item.deviceUpdateViewModel()->isLatestVersion()) sendUpdateNotification(true);
            }
            // Hands over what is stored, not the raw answer: after a failed check the caller gets
            // the record of an earlier success, if there is one.
            if (completion) completion(item.updateInfo());
        });
    };
    if (const auto version = knownVersion(dongle)) {
        send(*version);
        return;
    }
    Logger::info(kNoVersion);
    auto d480 = std::dynamic_pointer_cast<Dongle480>(dongle);
    // Only a Dongle480 can be asked for its version here; for another model the check ends without
    // calling the completion.
    if (!d480) return;
    d480->getVersionInfo([send](QString version) { send(version); });
}

void DongleUpdate::getBetaExistInfo(std::function<void(bool)> completion) {
    // Unlike getUpdateInfo, a missing version is not requested from the dongle; the check just
    // ends.
    const auto query = betaQuery(m_dongle.lock());
    if (!query) return;
    std::weak_ptr<Dongle> weak = m_dongle;
    UpdateCheckRequests::firmwareBetaExist(query->productType, query->version, selectedRegionId(), query->bdAddr,
                                           [weak, completion](UpdateCheckRequests::BoolAnswer answer) {
        DongleUpdate item(weak);
        if (answer.succeeded) {
            // Only a success overwrites the flag, so a failed request leaves the earlier value in
            // place.
            if (!weak.expired()) item.setExitBetaVersion(answer.value);
        } else {
            Logger::error(QStringLiteral("请求失败: ") + answer.error);
        }
        // Comparing the optional with true makes an absent flag count as false. After a failure, a
        // stored true from an earlier check still reports true.
        if (completion) completion(!weak.expired() && item.exitBetaVersion() == true);
    });
}

void DongleUpdate::getBetaUpdateInfo(const QString& secretKey, std::function<void(std::optional<UpdateInfo>)> completion) {
    const auto query = betaQuery(m_dongle.lock());
    if (!query) return;
    UpdateCheckRequests::firmwareBetaLatest(query->productType, query->version, secretKey, selectedRegionId(),
                                            query->bdAddr,
                                            [completion](UpdateCheckRequests::Answer answer) {
        if (!answer.succeeded) Logger::error(QStringLiteral("请求失败: ") + answer.error);
        // Runs even if the dongle has gone meanwhile, since nothing here touches it; a failure and
        // a success without a record both arrive as no info.
        if (completion) completion(answer.succeeded ? answer.info : std::nullopt);
    });
}

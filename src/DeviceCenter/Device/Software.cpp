/*
 * Compares the application's own version with the newest one the backend names and turns the
 * result into a view model for display. getUpdateInfo sends the query, stores a successful answer
 * in m_updateInfo, and raises the notification if that answer is newer. deviceUpdateViewModel
 * builds a fresh model from the stored state on each call, so it reflects the last successful
 * answer.
 */
#include "DeviceCenter/Device/Software.h"

#include "Config/BuildInfo.h"
#include "DeviceCenter/Device/UpdateCheckRequests.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "DeviceCenter/Device/VersionCompare.h"

Software::Software() : m_versionName(QString::fromUtf8(BuildInfo::kShortVersion)) {}

Software::Software(std::optional<QString> deviceName, std::optional<UpdateInfo> updateInfo) : Software() {
    m_deviceName = std::move(deviceName);
    m_updateInfo = std::move(updateInfo);
}

bool Software::isLatestVersion(const QString& currentVersion, const std::optional<UpdateInfo>& info) {
    // An absent record and a record without a version both give the empty text, which
    // compareVersion pads to zeros: "2.1" against "" compares 2.1 with 0.0 and is up to date.
    const QString latest = info && info->versionName ? *info->versionName : QString();
    return compareVersion(currentVersion, latest);
}

std::shared_ptr<DeviceUpdateViewModel> Software::deviceUpdateViewModel() const {
    auto field = [this](std::optional<QString> UpdateInfo::*member) {
        return m_updateInfo ? (*m_updateInfo).*member : std::optional<QString>();
    };
    // The remark also stands in for a missing update description below.
    const QString remark = field(&UpdateInfo::remark).value_or(QString());
    return std::make_shared<DeviceUpdateViewModel>(
        m_deviceName.value_or(QStringLiteral("Tarvo Studio")), m_versionName,
        field(&UpdateInfo::versionName).value_or(QString()), remark, field(&UpdateInfo::updateDesc).value_or(remark),
        field(&UpdateInfo::url).value_or(QString()), isLatestVersion(m_versionName, m_updateInfo));
}

void Software::getUpdateInfo(std::function<void(std::optional<UpdateInfo>)> completion) {
    std::weak_ptr<Software> weak = weak_from_this();
    UpdateCheckRequests::pcVersion(
        [weak, completion](UpdateCheckRequests::Answer answer) {
            auto self = weak.lock();
            // The object went away while the query was in flight, so the caller still gets a
            // completion, but with no record.
            if (!self) {
                if (completion) completion(std::nullopt);
                return;
            }
            // A success without a result means nothing is on offer (a withdrawn package): the known
            // answer goes, so no badge stays behind.
            self->m_lastCheckFailed = !answer.succeeded;
            if (answer.succeeded) {
                self->m_updateInfo = answer.info;
                self->m_hasUpdateAnswer = true;
                auto model = self->deviceUpdateViewModel();
                // The model is built after m_updateInfo is replaced, so its verdict concerns the
                // new answer.
                if (answer.info && model && !model->isLatestVersion()) sendUpdateNotification(false);
            }
            if (completion) completion(self->m_updateInfo);
        });
}

void Software::getBetaExistInfo(std::function<void(bool)>) {}

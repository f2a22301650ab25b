#include "DeviceCenter/Device/DeviceUpdateProtocol.h"

bool DeviceUpdateProtocol::isDeviceLatestVersion(const std::optional<UpdateInfo>& info) {
    if (!info || !info->currentLatest) return true;
    return *info->currentLatest;
}

std::shared_ptr<DeviceUpdateViewModel> DeviceUpdateProtocol::makeDeviceViewModel(
    const QString& deviceName, const QString& versionName, const std::optional<UpdateInfo>& info) {
    auto field = [&info](std::optional<QString> UpdateInfo::*member) {
        return info ? (*info).*member : std::optional<QString>();
    };
    return std::make_shared<DeviceUpdateViewModel>(
        deviceName, versionName, field(&UpdateInfo::versionName).value_or(QString()),
        field(&UpdateInfo::remark).value_or(QString()), field(&UpdateInfo::updateDesc).value_or(QString()),
        field(&UpdateInfo::url).value_or(QString()), isDeviceLatestVersion(info));
}

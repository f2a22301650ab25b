#include "DeviceCenter/Device/DeviceUpdateProtocol.h"

#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"

#include <QJsonDocument>
#include <QUrl>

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

void DeviceUpdateProtocol::logUpdateAnswer(const QString& item, const std::optional<UpdateInfo>& info) {
    Logger::info(QStringLiteral("device.getUpdateInfo ") + item + QStringLiteral(" ") + describeForLog(info));
}

QString DeviceUpdateProtocol::describeForLog(const std::optional<UpdateInfo>& info) {
    if (!info) return QStringLiteral("nil");
    QJsonObject fields = info->toJson();
    // The package address may carry a download token in its user-info or query.
    if (info->url) fields.insert(QStringLiteral("url"), LogRedaction::addressForLog(QUrl(*info->url)));
    // Every other text of the backend (the release notes, the remark) by the same rule as a reply
    // body: its addresses without user-info or query, its secrets masked.
    const QByteArray answer = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    return LogRedaction::excerpt(LogRedaction::maskedJsonBody(answer, false).value_or(QString::fromUtf8(answer)));
}

QString DeviceUpdateProtocol::describeForLog(const Dongle& dongle) { return dongle.description(); }

QString DeviceUpdateProtocol::describeForLog(const Headset& headset) {
    return QStringLiteral("<Headset %1 version=%2>").arg(headset.deviceName(), headset.hedsetVersion().value_or(QStringLiteral("nil")));
}

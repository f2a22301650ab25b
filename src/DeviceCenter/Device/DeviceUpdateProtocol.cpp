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
    // By the rule of every reply: the versions, product type, flags and size as they are, the release
    // notes and the remark as their length only (hard-wrapped, entity-written or not, they may hold
    // an address with its token).
    const QByteArray answer = QJsonDocument(info->toJson()).toJson(QJsonDocument::Compact);
    QJsonObject shown = QJsonDocument::fromJson(LogRedaction::maskedJsonBody(answer, false).value_or(QString()).toUtf8()).object();
    // The package's address as an address the backend hands out shows.
    if (info->url) shown.insert(QStringLiteral("url"), LogRedaction::handedOutAddress(QUrl(*info->url)));
    return LogRedaction::excerpt(QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
}

QString DeviceUpdateProtocol::describeForLog(const Dongle& dongle) { return dongle.description(); }

QString DeviceUpdateProtocol::describeForLog(const Headset& headset) {
    return QStringLiteral("<Headset %1 version=%2>")
        .arg(deviceNameForLog(headset.deviceName()), headset.hedsetVersion().value_or(QStringLiteral("nil")));
}

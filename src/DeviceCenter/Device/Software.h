#pragma once
#include "DeviceCenter/Device/DeviceUpdateProtocol.h"

#include <QString>
#include <memory>
#include <optional>

// The application itself as an updatable item. Its version is compared locally with the newest one
// the backend names. Create it with std::make_shared: a query in flight holds it weakly.
class Software : public DeviceUpdateProtocol, public std::enable_shared_from_this<Software> {
public:
    Software();
    Software(std::optional<QString> deviceName, std::optional<UpdateInfo> updateInfo);

    const std::optional<QString>& deviceName() const { return m_deviceName; }
    void setDeviceName(std::optional<QString> value) { m_deviceName = std::move(value); }
    // The application's short version, read once at creation.
    const QString& versionName() const { return m_versionName; }
    void setVersionName(QString value) { m_versionName = std::move(value); }

    std::shared_ptr<DeviceUpdateViewModel> deviceUpdateViewModel() const override;
    std::optional<UpdateInfo> updateInfo() const override { return m_updateInfo; }
    void setUpdateInfo(std::optional<UpdateInfo> info) override { m_updateInfo = std::move(info); }
    std::optional<bool> exitBetaVersion() const override { return m_exitBetaVersion; }
    void setExitBetaVersion(std::optional<bool> value) override { m_exitBetaVersion = value; }
    bool hasUpdateAnswer() const override { return m_hasUpdateAnswer; }
    bool lastCheckFailed() const override { return m_lastCheckFailed; }

    // Asks the backend for the newest application version; stores the answer (none when the backend
    // gives none) and completes with what is stored, also after a failure, which keeps the earlier one.
    void getUpdateInfo(std::function<void(std::optional<UpdateInfo>)> completion) override;
    // The application has no beta channel: does nothing and never completes.
    void getBetaExistInfo(std::function<void(bool)> completion) override;

    // The application's up-to-date rule: its version is at least the record's "versionName" (the empty
    // text without one), so an application without update information is up to date.
    static bool isLatestVersion(const QString& currentVersion, const std::optional<UpdateInfo>& info);

private:
    std::optional<QString> m_deviceName;
    QString m_versionName;
    std::optional<UpdateInfo> m_updateInfo;
    std::optional<bool> m_exitBetaVersion;
    bool m_hasUpdateAnswer = false;
    bool m_lastCheckFailed = false;
};

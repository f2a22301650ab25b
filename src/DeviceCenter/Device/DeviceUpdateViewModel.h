#pragma once
#include <QString>
#include <optional>

// The screen-facing summary of one updatable item, built afresh from the item and its stored
// `UpdateInfo` on every request. Screens hold it (shared_ptr); the beta-code screen writes `secretKey`
// into it after creation, and the update flow then asks for the beta package with that code.
class DeviceUpdateViewModel {
public:
    DeviceUpdateViewModel(QString deviceName, QString versionName, QString latestVersionName, QString remark,
                          QString updateDesc, QString url, bool isLatestVersion);

    const std::optional<QString>& secretKey() const { return m_secretKey; }
    void setSecretKey(std::optional<QString> value) { m_secretKey = std::move(value); }
    const QString& deviceName() const { return m_deviceName; }
    void setDeviceName(QString value) { m_deviceName = std::move(value); }
    const QString& versionName() const { return m_versionName; }
    void setVersionName(QString value) { m_versionName = std::move(value); }
    const QString& latestVersionName() const { return m_latestVersionName; }
    void setLatestVersionName(QString value) { m_latestVersionName = std::move(value); }
    const QString& remark() const { return m_remark; }
    void setRemark(QString value) { m_remark = std::move(value); }
    const QString& updateDesc() const { return m_updateDesc; }
    void setUpdateDesc(QString value) { m_updateDesc = std::move(value); }
    const QString& url() const { return m_url; }
    void setUrl(QString value) { m_url = std::move(value); }
    bool isLatestVersion() const { return m_isLatestVersion; }
    void setIsLatestVersion(bool value) { m_isLatestVersion = value; }

private:
    std::optional<QString> m_secretKey;
    QString m_deviceName;
    QString m_versionName;
    QString m_latestVersionName;
    QString m_remark;
    QString m_updateDesc;
    QString m_url;
    bool m_isLatestVersion;
};

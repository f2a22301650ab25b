/*
 * Moves the by-value texts into their fields; the secret key is no constructor parameter and stays
 * absent until setSecretKey is called.
 */
#include "DeviceCenter/Device/DeviceUpdateViewModel.h"

DeviceUpdateViewModel::DeviceUpdateViewModel(QString deviceName, QString versionName, QString latestVersionName,
                                             QString remark, QString updateDesc, QString url, bool isLatestVersion)
    : m_deviceName(std::move(deviceName)),
      m_versionName(std::move(versionName)),
      m_latestVersionName(std::move(latestVersionName)),
      m_remark(std::move(remark)),
      m_updateDesc(std::move(updateDesc)),
      m_url(std::move(url)),
      m_isLatestVersion(isLatestVersion) {}

/*
 * Puts the application's long-lived objects back to a starting state between test cases and plants
 * substitute values in them, by writing their private members directly. A case resets first and
 * then sets its overrides, because the resets also wipe the version, signing key and authorizer
 * set here. The bus addresses, the notification sink and the probe are outside those resets and
 * stay until set again.
 */
#include "support/TestAccess.h"

#include "Components/NotificationManager.h"
#include "Config/BuildInfo.h"
#include "DeviceCenter/Device/DeviceCache.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "Manager/FirmwareDownloader.h"
#include "Manager/SelfUpdateConfig.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Manager/TVOTAManager.h"
#include "Platform/DBusBuses.h"
#include "Platform/Dispatch.h"
#include "common/GlobalVar.h"

#include <mutex>

void TestAccess::reset(TVOTAManager& m) {
    // Stops a running update while its manager, connection and hooks are still in place; the lines
    // below then clear what the stop may leave behind.
    if (m.m_isUpdating) m.stopOta();
    m.m_stopOwed = false;
    m.cancelPendingTimers();
    m.cancelLoopRepeat();
    // Counts up instead of returning to zero, so a run number taken before the reset can't equal
    // the current one.
    ++m.m_run;
    m.m_updateManager.reset();
    m.m_engineConnection.reset();
    m.m_deviceId.reset();
    m.m_urlString.reset();
    m.m_expectedFileLength.reset();
    m.m_deviceIdIsLocation = false;
    m.m_selectedFilePath.reset();
    m.m_dismissSheet = nullptr;
    m.m_isListenReboot = false;
    {
        std::lock_guard lock(m.m_dongleMutex);
        m.m_dongle.reset();
    }
    m.m_ui = TVOTAManager::UiHooks{};
    m.m_loop = TVOTAManager::LoopTestHooks{};
}

void TestAccess::reset(SoftwareUpdateManager& m) {
    m.m_isUpdating = false;
    ++m.m_run;
    m.m_lastStart = 0;
    m.m_downloader->cancel();
    m.m_pendingInstaller.reset();
    m.m_ui = {};
    m.m_open = nullptr;
    m.m_runningVersion = QString::fromUtf8(BuildInfo::kShortVersion);
    m.m_signingKey = QByteArray(SelfUpdateConfig::kSigningKey);
}

void TestAccess::setRunningVersion(SoftwareUpdateManager& m, const QString& version) { m.m_runningVersion = version; }

void TestAccess::setSigningKey(SoftwareUpdateManager& m, const QByteArray& armouredKey) { m.m_signingKey = armouredKey; }

void TestAccess::reset(UpdateNotification& n) {
    n.m_hadSendDeviceNotification = false;
    n.m_hadSendSoftwareNotification = false;
    n.m_authorizer = nullptr;
}

void TestAccess::setAuthorizer(UpdateNotification& n, std::function<void(std::function<void(bool)>)> authorizer) {
    n.m_authorizer = std::move(authorizer);
}

void TestAccess::setSink(NotificationManager& m, std::function<void(const QString&, const QString&)> sink) {
    m.m_sink = std::move(sink);
}

void TestAccess::setSessionBusAddress(const QString& address) {
    std::lock_guard lock(Platform::DBusBuses::s_mutex);
    Platform::DBusBuses::s_sessionAddress = address;
    // Changes under the same lock as the address, so a holder of the lock never sees a new address
    // with the old generation. Setting the same address again still counts as a change.
    ++Platform::DBusBuses::s_generation;
}

void TestAccess::setSystemBusAddress(const QString& address) {
    std::lock_guard lock(Platform::DBusBuses::s_mutex);
    Platform::DBusBuses::s_systemAddress = address;
    ++Platform::DBusBuses::s_generation;
}

std::function<void(qint64)>& TestAccess::firmwareGatherProbe() { return FirmwareDownloader::gatherProbe(); }

void TestAccess::dropSharedDeviceCache() { DeviceCache::sharedSlot().reset(); }

void TestAccess::dropSharedGlobalVar() {
    std::lock_guard lock(GlobalVar::s_sharedMutex);
    // Replies still in flight belong to the old holder's network manager, deleted with it later.
    if (GlobalVar* old = GlobalVar::s_shared) Platform::Dispatch::main().async([old] { delete old; });
    GlobalVar::s_shared = nullptr;
}

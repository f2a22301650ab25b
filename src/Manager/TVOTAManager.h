#pragma once
#include "DeviceCenter/Dongle/DeviceManagerDelegate.h"
#include "DeviceCenter/TarvoProtocol/OtaDataSink.h"
#include "GaiaOTA/GaiaDeviceConnectionProtocol.h"
#include "Manager/UpgradeProgressController.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Dongle;
class FirmwareDownloader;
class GaiaUpdateManager;
class Headset;

inline const char* const kUpdateProgressTips = "UpdateProgressTips";
inline const char* const kUpdateDone = "UpdateDone";
inline const char* const kUpdateError = "UpdateError";

// Runs one firmware or language-pack update at a time, from the request to "UpdateDone" or
// "UpdateError": network check, package download (or a developer's local file), the progress sheet,
// OTA mode and the SPP link for a headset, the upgrade engine, the five progress stages with their
// time-outs, the target's reboot and return, and the tear-down. Main thread, except the two receive
// hooks, which any thread may call.
//
// Every exit path (success, failure, cancel, time-out) releases the display-sleep inhibit, the device
// delegate registration, the SPP link listener and the pending timers.
class TVOTAManager : public DeviceManagerDelegate, public OtaDataSink {
public:
    // What the update needs of the screens; the application shell installs the real ones. Without
    // them the manager only logs (tests install their own).
    struct UiHooks {
        // The standard alert on the front window: icon, title, text, the cancel button's title.
        std::function<void(const QString& icon, const QString& title, const QString& tips, const QString& close)> showAlert;
        // Presents the firmware or the language-pack progress sheet whose cancel button calls `cancel`;
        // returns what closes the sheet again.
        std::function<std::function<void()>(bool isLanguageUpdate, std::function<void()> cancel)> presentProgressSheet;
        // The alert over the progress sheet while the device restarts ("Restarting, please do not cancel").
        std::function<void(const QString& tips, const QString& ok)> showRestartingAlert;
        // The developer's file panel for one ".bin" file; absent when closed without choosing.
        std::function<void(std::function<void(std::optional<QString> path)>)> chooseFirmwareFile;
    };

    // The developer window's loop-test recorder; inactive unless installed.
    struct LoopTestHooks {
        std::function<bool()> isTestLoopUpdate;
        std::function<void()> start;
        std::function<void()> stop;
        std::function<void(bool success, const QDateTime& startDate, const QDateTime& endDate)> addResult;
        std::function<qint64()> updateCount;
        std::function<void(qint64)> setUpdateCount;
        std::function<qint64()> totalCount;
    };

    static TVOTAManager& shared();
    // The instance when something has created it; never creates it (the quit path).
    static TVOTAManager* sharedIfCreated();

    void setUiHooks(UiHooks hooks) { m_ui = std::move(hooks); }
    const UiHooks& uiHooks() const { return m_ui; }
    void setLoopTestHooks(LoopTestHooks hooks) { m_loop = std::move(hooks); }

    // The only entry point; returns at once, the outcome arrives as notifications. Refused (logged)
    // while another update runs. `fileLength`, the package length the product record announces: a
    // download of any other length fails and nothing reaches the device.
    void startUpdate(const std::shared_ptr<Dongle>& dongle, const QString& urlString, bool isLanguageUpdate = false,
                     bool isDongleUpdate = false, bool isFromLoopTest = false,
                     std::optional<qint64> fileLength = std::nullopt);

    // The application is quitting: a running update sends the abort and leaves OTA mode, best effort
    // (the writes are queued; the caller flushes the dongles), and releases what it holds.
    void abortForQuit();

    // The sheet's cancel button.
    void cancelFromSheet();

    // --- state, read by screens and tests ---
    std::shared_ptr<Dongle> dongle() const;
    bool isUpdating() const { return m_isUpdating; }
    bool isListenReboot() const { return m_isListenReboot; }
    bool isDownloading() const { return m_isDownloading; }
    float updateProgress() const { return m_updateProgress; }
    const std::shared_ptr<GaiaUpdateManager>& updateManager() const { return m_updateManager; }
    const std::optional<QDateTime>& startDate() const { return m_startDate; }
    bool isDongleUpdate() const { return m_isDongleUpdate; }
    bool isLanguageUpdate() const { return m_isLanguageUpdate; }
    const std::optional<QString>& deviceId() const { return m_deviceId; }
    const std::optional<QString>& urlString() const { return m_urlString; }
    // The package length the running (or last) update's record announced.
    const std::optional<qint64>& expectedFileLength() const { return m_expectedFileLength; }
    const std::optional<QString>& selectedFilePath() const { return m_selectedFilePath; }
    UpgradeProgressController& upgradeProgressController() { return m_stages; }
    // True from the start of an update until its stop released the display-sleep inhibit.
    bool isInhibitingSleep() const { return m_sleepInhibited; }
    // True while a link-status listener of the SPP step is registered on a dongle.
    bool hasSppListener() const { return m_sppListenerToken != 0; }

    // --- engine connection (forwarded from the engine of the running update only) ---
    void sendData(GaiaDeviceConnectionChannel channel, const QByteArray& payload);
    void upgradeProgress(float percent);
    void upgradeStateUpdate(const UpdateState& state);

    // --- receive hooks (any thread) ---
    void didReceiveData(const QByteArray& data) override;
    void didReceiveDfuData(const QByteArray& data) override;

    // --- the target's reboot and return ---
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didAddHeadset(const std::shared_ptr<Headset>& headset) override;
    void didRemoveHeadset(const std::shared_ptr<Headset>& headset) override;

    // --- internal steps, public for the screens' developer tools ---
    void abortOta();
    void stopOta();
    void showErrorTipsAndStop(const QString& title, const QString& tips);
    void otaFinish();
    void startDownloadedFile(const QString& urlString);
    void update(const QByteArray& fileData);

    // The loop test was switched off: the repeat waiting for its 5 s pause does not start.
    void cancelLoopRepeat();

private:
    // Tests start each case from a fresh manager.
    friend struct TestAccess;
    class EngineConnection;
    TVOTAManager();

    void setupNotifications();
    void startOta();
    bool checkAndStartTest();
    void showUpdateAlertView();
    void startWithFile(const QString& path);
    void updateTimeout(UpdateStage stage);
    void handleStall(quint64 run);
    // Verification ends only when the device stops answering: the silence is bounded, not the stage.
    void restartVerifySilence();
    void restartVerifySilenceIfRunning();
    void testLoopUpdate();
    void postProgress(float total, const QString& tips);
    bool loopTestActive() const;

    void readyToUpdate(std::function<void(bool)> completion);
    void dongleOpenSPP(const QString& address, std::function<void(bool)> completion);
    void createEngineAndStart(const QByteArray& fileData);
    // The ended update's engine: aborted if still transferring, then cut off from every device.
    void retireEngine();
    bool isUpdateTarget(const Dongle& dongle) const;
    void removeSppListener();
    void tearDownLink();
    void cancelPendingTimers();
    bool isCurrentRun(quint64 run) const { return run == m_run && m_isUpdating; }
    static QString withConnectHint(const QString& key);

    // The dongle, read by the engine's sender possibly off the main thread.
    mutable std::mutex m_dongleMutex;
    std::weak_ptr<Dongle> m_dongle;

    bool m_isUpdating = false;
    bool m_sleepInhibited = false;
    bool m_stopOwed = false;                // an abort's delayed stop has not run yet
    bool m_isListenReboot = false;
    bool m_isDownloading = false;
    float m_updateProgress = 0;
    std::shared_ptr<GaiaUpdateManager> m_updateManager;
    std::shared_ptr<EngineConnection> m_engineConnection;
    std::optional<QDateTime> m_startDate;
    bool m_isDongleUpdate = false;
    bool m_isLanguageUpdate = false;
    std::optional<QString> m_deviceId;
    bool m_deviceIdIsLocation = false;      // m_deviceId is the dongle's USB port, not its serial
    bool m_engineSucceeded = false;         // the running update's engine reported completion
    std::optional<qint64> m_expectedFileLength;
    std::unique_ptr<FirmwareDownloader> m_downloader;
    std::function<void()> m_dismissSheet;   // closes the progress sheet of the running update
    std::optional<QString> m_urlString;
    std::optional<QString> m_selectedFilePath;
    UpgradeProgressController m_stages;

    // One number per started update: late replies, timers and stops of an earlier one find it changed.
    quint64 m_run = 0;
    std::weak_ptr<Dongle> m_sppListenerDongle;
    quint64 m_sppListenerToken = 0;
    std::vector<Platform::Scheduler::TimerId> m_timers;
    std::optional<Platform::Scheduler::TimerId> m_loopRepeat;
    std::optional<Platform::Scheduler::TimerId> m_verifySilence;

    UiHooks m_ui;
    LoopTestHooks m_loop;
};

/*
 * Carries one firmware update of a dongle or a headset from request to ending. The image comes
 * from a download or a chosen file; a headset update then puts the dongle into OTA mode and links
 * to the headset, after which an engine exchanges packets with the device through sendData and the
 * two receive handlers. Removal and return events pause and resume the engine across the device's
 * reboot. m_run numbers the updates so that late callbacks can tell they are stale, and
 * m_isUpdating lets an update end once. What startOta takes, stopOta gives back, and failures get
 * there through showErrorTipsAndStop.
 */
#include "Manager/TVOTAManager.h"

#include "Components/NetworkMonitor.h"
#include "Components/SleepManager.h"
#include "DeviceCenter/Command/DfuCommand.h"
#include "DeviceCenter/Command/GaiaCommand.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/StringLocalizable.h"
#include "GaiaOTA/GaiaUpdateManager.h"
#include "Manager/FirmwareDownloader.h"
#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"

#include <QFile>
#include <QUrl>
#include <atomic>

namespace {

// One value serves the status query, the connect and the disconnect. The link listener compares it
// as text, four hexadecimal digits, so 0x1101 is matched as "1101".
constexpr quint16 kSppUuid = 0x1101;
// How long a verifying device may stay silent before the update ends. Verification itself may last
// as long as the device keeps answering: every answer and every repeated request restarts this, and
// a pause the device asked for is no silence.
constexpr double kVerifySilenceSeconds = 60.0;
const QString kTag = QStringLiteral("【OTA】");

// Bluetooth addresses compared as the dongle and the headset may write them: case and colons aside.
QString normalisedAddress(const QString& address) {
    // Works on a copy, so the caller's string keeps its form: "a1:b2:c3" and "A1B2C3" both come
    // out as "A1B2C3".
    QString a = address;
    a.remove(u':');
    return a.toUpper();
}

// One decimal: 12340 ms gives "12.3". An absent start gives "0", so a log line can be built
// without a check by the caller.
QString secondsSince(const std::optional<QDateTime>& start) {
    if (!start) return QStringLiteral("0");
    return QString::number(static_cast<double>(start->msecsTo(QDateTime::currentDateTime())) / 1000.0, 'f', 1);
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// The engine's connection: forwards to the manager only while its engine is the running update's,
// so a stale engine can neither move the progress sheet nor end a later update. Once its update has
// ended the connection is closed, and nothing the engine still does (a paced packet, a delayed
// request) reaches any device: the next update may already run through another dongle.
class TVOTAManager::EngineConnection final : public GaiaDeviceConnectionProtocol {
public:
    // The number is fixed at construction while the manager's m_run moves on, so the two differ as
    // soon as a later update begins.
    EngineConnection(TVOTAManager* manager, quint64 run) : m_manager(manager), m_run(run) {}
    void sendData(GaiaDeviceConnectionChannel channel, const QByteArray& payload) override {
        // Unlike the two reports below, sending does not look at the run number: the open flag
        // alone decides. That lets the abort which retireEngine issues still leave, although
        // m_isUpdating is already false by then; close() follows it.
        if (m_open.load()) m_manager->sendData(channel, payload);
    }
    void upgradeProgress(float percent) override {
        if (m_open.load() && m_manager->m_run == m_run) m_manager->upgradeProgress(percent);
    }
    void upgradeStateUpdate(const UpdateState& state) override {
        if (m_open.load() && m_manager->m_run == m_run) m_manager->upgradeStateUpdate(state);
    }
    void close() { m_open.store(false); }

private:
    TVOTAManager* m_manager;
    quint64 m_run;
    // Atomic because sendData may be called off the main thread while close() is called by the
    // stopping update. A send that has already passed the test still completes.
    std::atomic<bool> m_open{true};
};

namespace {
// Lets sharedIfCreated() answer without constructing the manager; it stays null until the
// constructor has returned.
std::atomic<TVOTAManager*> g_created{nullptr};
} // namespace

TVOTAManager& TVOTAManager::shared() {
    // The static's initialiser runs once even when threads race for it. The object is never
    // deleted here, so callbacks that capture a bare `this` do not outlive it.
    static TVOTAManager* instance = [] {
        auto* created = new TVOTAManager;
        g_created.store(created);
        return created;
    }();
    return *instance;
}

TVOTAManager* TVOTAManager::sharedIfCreated() { return g_created.load(); }

TVOTAManager::TVOTAManager() : m_downloader(std::make_unique<FirmwareDownloader>()) {
    setupNotifications();
    OtaDataSink::setShared(this);
}

void TVOTAManager::setupNotifications() {
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kNetworkDidBecomeUnstable), nullptr,
        [this](const Platform::Notification&) {
            // A network loss matters only while the image is being fetched; afterwards the data is
            // in memory and the update goes on without the network. The flag drops before the stop
            // so that a result the cancelled downloader may still deliver is ignored by the
            // callback in startDownloadedFile.
            if (!m_isDownloading) return;
            m_isDownloading = false;
            showErrorTipsAndStop(localizable(QStringLiteral("Update failed")),
                                 localizable(QStringLiteral("A network error occurred. Please check the network status and try again.")));
            m_downloader->cancel();
        },
        Platform::NotificationCenter::Queue::Main);
}

std::shared_ptr<Dongle> TVOTAManager::dongle() const {
    // The manager holds the dongle weakly, so an unplugged one can go away; a caller gets a strong
    // reference for the length of its work, or null. The mutex is needed because sendData may read
    // the pointer on one thread while a returning device replaces it on another.
    std::lock_guard lock(m_dongleMutex);
    return m_dongle.lock();
}

QString TVOTAManager::withConnectHint(const QString& key) {
    return localizable(key) + QStringLiteral("\n") + localizable(QStringLiteral("Please make sure the device is connected"));
}

// The loop-test hooks are optional, so each is tested before its call; without this one no loop
// test is ever active.
bool TVOTAManager::loopTestActive() const { return m_loop.isTestLoopUpdate && m_loop.isTestLoopUpdate(); }

void TVOTAManager::postProgress(float total, const QString& tips) {
    // Listeners get the percentage as text with one decimal, already within range: 104 becomes
    // "100.0" and 12.34 becomes "12.3".
    const float clamped = std::clamp(total, 0.0f, 100.0f);
    Platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kUpdateProgressTips), {},
        QVariantMap{{QStringLiteral("tips"), tips}, {QStringLiteral("progress"), QString::number(clamped, 'f', 1)}});
}

// ---- start ----

void TVOTAManager::startUpdate(const std::shared_ptr<Dongle>& dongle, const QString& urlString, bool isLanguageUpdate,
                               bool isDongleUpdate, bool isFromLoopTest, std::optional<qint64> fileLength) {
    if (m_isUpdating) {
        // One update at a time: a second one would share the dongle, the engine and the sheet.
        Logger::warning(kTag + QStringLiteral("startUpdate refused: an update is already running"));
        return;
    }
    // A cancelled update whose delayed stop has not run yet leaves OTA mode before the next begins.
    if (m_stopOwed) stopOta();
    // Checked before any state is touched, so a plain alert is enough and nothing has to be
    // released. showErrorTipsAndStop would show nothing here, because m_isUpdating is still false.
    if (NetworkMonitor::shared().currentStatus() == NetworkMonitor::PathStatus::unsatisfied) {
        if (m_ui.showAlert) {
            m_ui.showAlert(QStringLiteral("update_exclamation"), localizable(QStringLiteral("Update failed")),
                           localizable(QStringLiteral("A network error occurred. Please check the network status and try again.")),
                           localizable(QStringLiteral("Close")));
        }
        return;
    }
    // The address and the length are kept beyond the ending: testLoopUpdate starts the next cycle
    // with them.
    m_urlString = urlString;
    m_expectedFileLength = fileLength;
    m_engineSucceeded = false;
    {
        std::lock_guard lock(m_dongleMutex);
        m_dongle = dongle;
    }
    m_isDongleUpdate = isDongleUpdate;
    m_isLanguageUpdate = isLanguageUpdate;
    // The previous update's engine and identity belong to it: no abort, frame or device event of
    // this update may reach them.
    m_updateManager.reset();
    m_engineConnection.reset();
    m_deviceId.reset();
    // Raised before anything of this update captures the number. From here on a callback still
    // holding the earlier number is stale, whatever it was waiting for.
    ++m_run;
    startOta();

    m_stages.reset();
    m_stages.setTotalProgressChangeCallback([this](UpdateStage, float total, const QString& text) { postProgress(total, text); });
    m_stages.setTimeoutCallback([this](UpdateStage stage, const QString&) { updateTimeout(stage); });

    // The hook runs for the first cycle alone; repeats come from testLoopUpdate with
    // isFromLoopTest true and must not begin the loop test again.
    if (loopTestActive() && !isFromLoopTest && m_loop.start) m_loop.start();
    // True means the test path has taken the update over, sheet included, even while its file
    // panel is still open; starting the download as well would feed two images into one update.
    if (checkAndStartTest()) return;
    showUpdateAlertView();
    startDownloadedFile(urlString);
}

void TVOTAManager::startOta() {
    Logger::info(QStringLiteral("startOta()"));
    // The sleep block, the delegate registration and m_isUpdating taken here are given back by
    // stopOta, so each way out after this point has to pass through it. m_startDate is left
    // standing at the end, because the duration logs and the loop-test results read it after the
    // stop.
    SleepManager::preventSleep();
    m_sleepInhibited = true;
    // No manager means no dongle, hence no device event to follow.
    if (auto manager = DongleManager::sharedIfCreated()) manager->addDelegate(this);
    m_startDate = QDateTime::currentDateTime();
    m_isUpdating = true;
    m_isListenReboot = false;
    m_updateProgress = 0;
}

bool TVOTAManager::checkAndStartTest() {
    const qint64 mode = Platform::UserDefaults::standard().integer(QStringLiteral("com.Tarvo.macOS.update.debug"));
    // Mode 1 asks for a file at each start. Mode 3 asks once and keeps the path in
    // m_selectedFilePath, so later starts, loop cycles among them, go straight to that file. Other
    // values leave the update to the download.
    if (mode != 1 && mode != 3) return false;
    if (mode == 3 && m_selectedFilePath) {
        showUpdateAlertView();
        startWithFile(*m_selectedFilePath);
        return true;
    }
    if (!m_ui.chooseFirmwareFile) {
        Logger::warning(kTag + QStringLiteral("no file panel available; downloading instead"));
        return false;
    }
    // The update already counts as running while the panel is open, so a second start is refused
    // meanwhile. It can also be stopped in that time, for instance by abortForQuit, hence the run
    // check when the answer comes.
    const quint64 run = m_run;
    m_ui.chooseFirmwareFile([this, run, mode](std::optional<QString> path) {
        if (!isCurrentRun(run)) return;
        if (!path) {
            // Nothing chosen: nothing to update, so nothing may stay held.
            stopOta();
            return;
        }
        if (mode == 3) m_selectedFilePath = path;
        showUpdateAlertView();
        startWithFile(*path);
    });
    return true;
}

void TVOTAManager::startWithFile(const QString& path) {
    QFile file(path);
    // startOta has already run, so a file that cannot be opened must end the update through the
    // error path; a bare return would leave sleep blocked and later starts refused.
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::error(kTag + QStringLiteral("cannot read ") + path);
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")),
                             localizable(QStringLiteral("An error occurred during the upgrade")));
        return;
    }
    update(file.readAll());
}

void TVOTAManager::showUpdateAlertView() {
    // Without a presenter the update runs on with no sheet, and there is then no function to
    // dismiss one.
    if (!m_ui.presentProgressSheet) return;
    // Kept for every update: a confirmed cancel closes the sheet, a loop test closes it between cycles.
    m_dismissSheet = m_ui.presentProgressSheet(m_isLanguageUpdate, [this] { cancelFromSheet(); });
}

void TVOTAManager::cancelFromSheet() {
    // A cancel during the restart stage is turned down: the alert is shown, the sheet stays and
    // the update continues.
    if (m_stages.curStage() == UpdateStage::restart && m_isUpdating) {
        if (m_ui.showRestartingAlert) {
            m_ui.showRestartingAlert(localizable(QStringLiteral("Restarting, please do not cancel")), localizable(QStringLiteral("OK")));
        }
        return;
    }
    if (!m_isUpdating) return;  // ended meanwhile: the sheet's button comes too late to change anything
    // Cleared before the sheet is dismissed, so a second cancel set off by the dismissal returns
    // at the guard above. It also keeps the cancel quiet: an abort the engine reports back finds
    // the update ended and raises no error message.
    m_isUpdating = false;
    // A moved-from std::function holds an unspecified value, so the member is set to null
    // explicitly; otherwise a later test of m_dismissSheet might find it still callable.
    if (auto dismiss = std::move(m_dismissSheet)) {
        m_dismissSheet = nullptr;
        dismiss();
    }
    Logger::info(kTag + QStringLiteral("cancelled from the progress sheet"));
    // While downloading no engine exists yet, so the update can stop at once. Later the device may
    // be in the middle of a transfer, and abortOta gives it a second before the link goes.
    if (m_isDownloading) {
        m_isDownloading = false;
        m_downloader->cancel();
        stopOta();
    } else {
        abortOta();
    }
}

// ---- download ----

void TVOTAManager::startDownloadedFile(const QString& urlString) {
    // Raised before the address is checked and lowered on each way out, since the network observer
    // and the sheet's cancel both read it to decide how to end.
    m_isDownloading = true;
    const QUrl url(urlString, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        m_isDownloading = false;
        Logger::error(QStringLiteral("Invalid URL for update."));
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), QStringLiteral("Invalid URL for update."));
        return;
    }
    // Both callbacks test the run and m_isDownloading, because a cancel or a network loss lowers
    // the flag without changing the number. On success the flag drops before update() is called,
    // or a network loss during the transfer would still fail an update that no longer uses the
    // network.
    const quint64 run = m_run;
    m_downloader->start(
        url,
        [this, run](float percent) {
            if (!isCurrentRun(run) || !m_isDownloading) return;
            m_stages.updateRealProgress(UpdateStage::download, percent, withConnectHint(QStringLiteral("Downloading data...")));
        },
        [this, run](const FirmwareDownloader::Result& result) {
            if (!isCurrentRun(run) || !m_isDownloading) return;
            m_isDownloading = false;
            if (result.ok) {
                update(result.data);
                return;
            }
            showErrorTipsAndStop(localizable(QStringLiteral("Update failed")),
                                 localizable(QStringLiteral("Failed to download firmware")));
            Logger::error(kTag + QStringLiteral("download failed ") + result.error);
        },
        m_expectedFileLength);
}

// ---- preparation ----

void TVOTAManager::update(const QByteArray& fileData) {
    auto dongle = this->dongle();
    if (!dongle) {
        // Left alone this would wait forever: no stage timer runs yet.
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(QStringLiteral("Device disconnected")));
        return;
    }
    // From here the preparation time-out covers answers that do not come. readyToUpdate and
    // dongleOpenSPP return without calling back when the dongle has gone, and it is updateTimeout
    // that then ends the update.
    m_stages.startTimer(UpdateStage::prepare, 1.6, 10, withConnectHint(QStringLiteral("Preparing for update...")));
    if (m_isDongleUpdate) {
        // A dongle without a USB serial number is recognised by its USB port when it comes back;
        // "no serial" would match any other dongle without one.
        m_deviceIdIsLocation = dongle->serialNumber().isEmpty();
        m_deviceId = m_deviceIdIsLocation ? dongle->locationID() : dongle->serialNumber();
        // A dongle update needs neither OTA mode nor a link to a headset, so the engine starts
        // immediately.
        createEngineAndStart(fileData);
        return;
    }
    // The Bluetooth address recognises the headset when it leaves and returns. With no headset the
    // id is cleared, and readyToUpdate reports failure for the same reason.
    const auto headset = dongle->headset();
    if (headset) {
        m_deviceId = headset->bluetoothAddress();
    } else {
        m_deviceId.reset();
    }
    // The image is captured by value, so it lives until the dongle has answered, however long this
    // function has been over.
    const quint64 run = m_run;
    readyToUpdate([this, run, fileData](bool ready) {
        if (!isCurrentRun(run)) return;
        if (ready) {
            createEngineAndStart(fileData);
        } else {
            showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(QStringLiteral("Failed to enter OTA mode")));
        }
    });
}

void TVOTAManager::createEngineAndStart(const QByteArray& fileData) {
    // A dongle update takes dfu whatever headset is attached. Otherwise a KTQ headset takes v3,
    // and v2 stands for other types and for a dongle or headset that has vanished since the
    // preparation.
    GaiaDeviceVersion version = GaiaDeviceVersion::v2;
    if (m_isDongleUpdate) {
        version = GaiaDeviceVersion::dfu;
    } else if (auto d = dongle(); d && d->headset() && d->headset()->headsetType() == HeadsetType::KTQ) {
        version = GaiaDeviceVersion::v3;
    }
    // Both members are set before the engine starts: a state it reports from within startUpdate
    // may already end the update, and retireEngine does nothing unless it finds the engine and its
    // connection.
    m_engineConnection = std::make_shared<EngineConnection>(this, m_run);
    m_updateManager = std::make_shared<GaiaUpdateManager>(version, m_engineConnection);
    m_updateManager->startUpdate(fileData);
}

void TVOTAManager::readyToUpdate(std::function<void(bool)> completion) {
    auto dongle = this->dongle();
    const auto headset = dongle ? dongle->headset() : nullptr;
    // The address is needed for entering OTA mode and for the link, so its absence is reported at
    // once instead of being left to the preparation time-out.
    if (!headset || headset->bluetoothAddress().isEmpty()) {
        Logger::error(kTag + QStringLiteral("没有获取到蓝牙地址"));
        completion(false);
        return;
    }
    const QString address = headset->bluetoothAddress();
    const quint64 run = m_run;
    dongle->getCurrentMode([this, run, address, completion](std::optional<bool>, std::optional<bool>, std::optional<bool> ota) {
        if (!isCurrentRun(run)) return;
        // An absent OTA flag counts as "not in OTA mode", so the dongle is then asked to enter it.
        // One already in that mode skips the request and goes on to the link.
        if (ota.value_or(false)) {
            Logger::info(kTag + QStringLiteral("dongle已经处于OTA模式"));
            dongleOpenSPP(address, completion);
            return;
        }
        auto d = this->dongle();
        if (!d) return;
        Logger::info(kTag + QStringLiteral("进入OTA模式"));
        d->enterOTAMode(address, [this, run, address, completion](bool ok) {
            if (!isCurrentRun(run)) return;
            Logger::info(kTag + QStringLiteral("enterOTAMode:") + boolText(ok));
            if (!ok) {
                // A dongle that refuses OTA mode cannot carry the upgrade: say so now, not in 60 s.
                completion(false);
                return;
            }
            dongleOpenSPP(address, [completion](bool linked) {
                Logger::info(kTag + QStringLiteral("dongleOpenSPP:") + boolText(linked));
                completion(linked);
            });
        });
    });
}

void TVOTAManager::dongleOpenSPP(const QString& address, std::function<void(bool)> completion) {
    Logger::info(kTag + QStringLiteral("查询OTA SPP状态"));
    auto dongle = this->dongle();
    if (!dongle) return;
    auto d480 = std::dynamic_pointer_cast<Dongle480>(dongle);
    // Other dongles need no separate link step here, so they count as linked straight away.
    if (!d480) {
        completion(true);
        return;
    }
    const quint64 run = m_run;
    // The callbacks hold the dongle weakly: a query still pending must not keep an unplugged
    // device alive.
    std::weak_ptr<Dongle480> weak = d480;
    d480->getSppConnectionStatus(kSppUuid, [this, run, weak, address, completion](std::vector<SppConnectItem> items) {
        if (!isCurrentRun(run)) return;
        // An existing link is reused, but it has to be up and belong to this headset; entries for
        // other addresses or with a false status are passed over. With no match a new link is
        // requested.
        for (const SppConnectItem& item : items) {
            if (item.status && normalisedAddress(item.bluetoothAddress) == normalisedAddress(address)) {
                Logger::info(kTag + QStringLiteral("SPP已连接"));
                completion(true);
                return;
            }
        }
        auto d = weak.lock();
        if (!d) return;
        // A true answer means the request was accepted, not that the link stands. The outcome
        // comes later as a status event, which is why success installs a listener instead of
        // completing here.
        d->sppConnect(address, kSppUuid, [this, run, weak, completion](bool ok) {
            if (!isCurrentRun(run)) return;
            Logger::info(kTag + QStringLiteral("sppConnect:") + boolText(ok));
            auto d = weak.lock();
            if (!ok || !d) {
                // Refused: the link will not come, so waiting out the preparation time-out helps nobody.
                completion(false);
                return;
            }
            // One token is kept at a time, so an earlier listener goes first; overwriting its
            // token would leave it registered with no way to remove it. The dongle is stored along
            // with the token because m_dongle may be replaced after a reboot, and a token belongs
            // to the dongle that issued it.
            removeSppListener();
            m_sppListenerDongle = d;
            m_sppListenerToken = d->listenSppConnectionStatus([this, run, completion](const SppConnectItem& item) {
                // Events for other services are ignored and leave the listener waiting. A matching
                // event completes with its status, so a link that drops or fails is reported as
                // false.
                if (item.uuid.compare(QStringLiteral("%1").arg(kSppUuid, 4, 16, QLatin1Char('0')), Qt::CaseInsensitive) != 0) return;
                Logger::info(kTag + QStringLiteral("SPP状态:") + boolText(item.status));
                // Removed on the next turn: the dongle is still delivering this event.
                Platform::Dispatch::main().async([this] { removeSppListener(); });
                if (isCurrentRun(run)) completion(item.status);
            });
        });
    });
}

void TVOTAManager::removeSppListener() {
    // Zero stands for "no listener", which lets stopOta call this whether or not a link was ever
    // requested. When the dongle is already gone, just the token is forgotten.
    if (m_sppListenerToken == 0) return;
    if (auto d = std::dynamic_pointer_cast<Dongle480>(m_sppListenerDongle.lock())) d->removeListener(m_sppListenerToken);
    m_sppListenerToken = 0;
    m_sppListenerDongle.reset();
}

// ---- engine ----

void TVOTAManager::upgradeStateUpdate(const UpdateState& state) {
    if (state.kind == UpdateState::Kind::busy) {
        switch (state.progress) {
        case UpdateStateProgress::startTransfer:
            Logger::info(kTag + QStringLiteral("startTransfer"));
            // The engine measures the transfer, so the stage opens at 0 percent and
            // upgradeProgress moves it on. Verifying and restarting have no such measure and
            // advance on a step timer.
            m_stages.updateRealProgress(UpdateStage::sendData, 0, withConnectHint(QStringLiteral("Updating...")));
            return;
        case UpdateStateProgress::validating: {
            Logger::info(kTag + QStringLiteral("validating"));
            m_stages.startTimer(UpdateStage::verify, 2.0, 10, withConnectHint(QStringLiteral("Verifying...")));
            // The stage model gives verification no time-out; a device that goes silent here must
            // still end the update.
            restartVerifySilence();
            return;
        }
        case UpdateStateProgress::awaitingConfirmBatteryLow:
            // The device refuses to go on with a low battery: waiting would only end in a time-out.
            Logger::info(kTag + QStringLiteral("battery low"));
            // Tested before abortOta, which would otherwise arm another delayed stop for an update
            // that has already ended.
            if (!m_isUpdating) return;
            abortOta();
            showErrorTipsAndStop(localizable(QStringLiteral("Update failed")),
                                 localizable(QStringLiteral("The battery of the headset is low, please charge it.")));
            return;
        case UpdateStateProgress::restarting: {
            Logger::info(kTag + QStringLiteral("restarting"));
            const QString target = localizable(m_isDongleUpdate ? QStringLiteral("Dongle") : QStringLiteral("Headset"));
            m_stages.startTimer(UpdateStage::restart, 0.8, 10,
                                localizable(QStringLiteral("Rebooting%@…"), target) + QStringLiteral("\n") +
                                    localizable(QStringLiteral("Please make sure the device is connected")));
            // From now on the target's disappearance is expected: the removal handlers pause the
            // engine instead of failing the update, and the add handlers look for its return. Set
            // any later, the reboot itself could be taken for a lost device.
            m_isListenReboot = true;
            return;
        }
        default:
            return;
        }
    }
    if (state.isStopped(UpdateStateDone::Kind::completed)) {
        // A completion that arrives after a cancel is dropped, so an update the user ended is not
        // announced as done.
        if (m_isUpdating) otaFinish();
        return;
    }
    if (const GaiaUpdateError* error = state.abortError()) {
        // Aborting is also how this class ends an engine, so the report may be the echo of its own
        // abort after a cancel or a stop; then it is ignored. In a running update the engine's
        // text is shown, or the general message when that text is empty.
        if (!m_isUpdating) return;
        const QString text = error->userVisibleName();
        Logger::warning(kTag + QStringLiteral("engine aborted: ") + state.debugDescription());
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")),
                             text.isEmpty() ? localizable(QStringLiteral("An error occurred during the upgrade")) : text);
    }
}

void TVOTAManager::upgradeProgress(float percent) {
    Logger::info(QStringLiteral("upgradeProgress ") + QString::number(percent));
    // Capped above, so a report of 103.2 is stored as 100.
    m_updateProgress = std::min(percent, 100.0f);
    m_stages.updateRealProgress(UpdateStage::sendData, m_updateProgress, withConnectHint(QStringLiteral("Updating...")));
}

void TVOTAManager::updateTimeout(UpdateStage stage) {
    // Download and verify have no case below: the downloader's result ends the first, and
    // restartVerifySilence watches the second.
    if (!m_isUpdating) return;
    switch (stage) {
    case UpdateStage::prepare:
        Logger::info(kTag + QStringLiteral("准备超时"));
        // In a dongle update the engine is already at work during preparation, so it is told to
        // abort. A headset update may still be waiting for OTA mode or the link, and the stop
        // inside showErrorTipsAndStop retires an engine if there is one.
        if (m_isDongleUpdate) abortOta();
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(QStringLiteral("Preparation timed out")));
        return;
    case UpdateStage::restart:
        Logger::info(kTag + QStringLiteral("重启超时"));
        if (m_isDongleUpdate) abortOta();
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(QStringLiteral("Reboot timed out")));
        return;
    case UpdateStage::sendData: {
        const quint64 run = m_run;
        // Kept in m_timers so that an ending within these 100 ms takes the stall check back.
        m_timers.push_back(Platform::Dispatch::main().after(std::chrono::milliseconds(100), [this, run] { handleStall(run); }));
        return;
    }
    default:
        return;
    }
}

void TVOTAManager::handleStall(quint64 run) {
    if (!isCurrentRun(run)) return;
    auto dongle = this->dongle();
    // The abort goes first: showErrorTipsAndStop stops the update at once and closes the
    // connection the abort has to travel through.
    auto fail = [this](const QString& key) {
        abortOta();
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(key));
    };
    // A stalled transfer is explained by the dongle's mode. With no dongle left to ask, or one that
    // leaves the question unanswered for 10 s, the update fails with "An error occurred during the
    // upgrade": waiting for an answer that cannot come would leave the sheet at "Updating..." and
    // the display kept awake until someone cancels.
    if (!dongle) {
        fail(QStringLiteral("An error occurred during the upgrade"));
        return;
    }
    // Shared by the timer and the answer, since either may come first. Once the dongle has
    // answered, the timer finds the flag set and does nothing.
    auto answered = std::make_shared<bool>(false);
    m_timers.push_back(Platform::Dispatch::main().after(Platform::seconds(10), [this, run, answered, fail] {
        if (*answered || !isCurrentRun(run)) return;
        Logger::warning(kTag + QStringLiteral("getCurrentMode: no answer"));
        fail(QStringLiteral("An error occurred during the upgrade"));
    }));
    dongle->getCurrentMode([this, run, answered, fail](std::optional<bool> inCall, std::optional<bool> music, std::optional<bool>) {
        if (*answered || !isCurrentRun(run)) return;
        *answered = true;
        Logger::info(kTag + QStringLiteral("isCalling:") + boolText(inCall.value_or(false)) + QStringLiteral(" isPlayingMusic:") +
                     boolText(music.value_or(false)));
        // A call outranks music: when both are reported, the user is told about the call. Missing
        // values count as false and lead to the general message.
        if (inCall.value_or(false)) {
            fail(QStringLiteral("Cannot upgrade during a call"));
        } else if (music.value_or(false)) {
            fail(QStringLiteral("Cannot upgrade while playing music"));
        } else {
            fail(QStringLiteral("An error occurred during the upgrade"));
        }
    });
}

void TVOTAManager::restartVerifySilence() {
    // The old timer is cancelled first, so a single one runs and the 60 s count from the latest
    // call. If validation begins at 0 s and an answer comes at 45 s, the update ends at 105 s
    // unless something else is heard.
    if (m_verifySilence) Platform::Scheduler::instance().cancel(*m_verifySilence);
    const quint64 run = m_run;
    m_verifySilence = Platform::Dispatch::main().after(Platform::seconds(kVerifySilenceSeconds), [this, run] {
        // The id of a timer that has fired is dropped first, because a set m_verifySilence means
        // elsewhere that the watch is armed. During a pause the device asked for, the watch is
        // simply armed for another 60 s.
        m_verifySilence.reset();
        if (!isCurrentRun(run) || m_stages.curStage() != UpdateStage::verify) return;
        if (m_updateManager && m_updateManager->isWaitingToRepeatValidation()) {
            restartVerifySilence();
            return;
        }
        Logger::info(kTag + QStringLiteral("校验超时"));
        abortOta();
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")),
                             localizable(QStringLiteral("An error occurred during the upgrade")));
    });
}

void TVOTAManager::restartVerifySilenceIfRunning() {
    // Extends a watch but never begins one: the validating state arms it, and traffic in other
    // stages leaves it alone.
    if (m_verifySilence && m_isUpdating && m_stages.curStage() == UpdateStage::verify) restartVerifySilence();
}

// ---- endings ----

void TVOTAManager::otaFinish() {
    // Must be set before stopOta, because retireEngine reads it there to decide about the abort;
    // startUpdate clears it for the next update.
    m_engineSucceeded = true;   // its engine is done, not to be aborted
    stopOta();
    Logger::info(kTag + QStringLiteral("升级成功"));
    // Posted after the stop, so an observer finds the manager idle and may start another update.
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateDone));
    Logger::info(kTag + QStringLiteral("总耗时: ") + secondsSince(m_startDate) + QStringLiteral("s"));
    if (loopTestActive()) {
        const qint64 count = m_loop.updateCount ? m_loop.updateCount() : 0;
        Logger::info(kTag + QStringLiteral("循环测试第%1次, 耗时: ").arg(count) + secondsSince(m_startDate) + QStringLiteral("s"));
        if (m_loop.addResult) m_loop.addResult(true, m_startDate.value_or(QDateTime()), QDateTime::currentDateTime());
        testLoopUpdate();
    }
}

void TVOTAManager::showErrorTipsAndStop(const QString& title, const QString& tips) {
    if (!m_isUpdating) {
        // Already ended (a cancel, or a failure found first): one ending per update.
        Logger::info(kTag + QStringLiteral("showErrorTipsAndStop after the update ended: ") + tips);
        return;
    }
    // stopOta comes before the notification for the same reason as in otaFinish. An empty tip is
    // replaced by the general message, so the user never gets a blank one.
    const QString text = tips.isEmpty() ? localizable(QStringLiteral("An error occurred during the upgrade")) : tips;
    Logger::warning(kTag + QStringLiteral("showErrorTipsAndStop tips:") + text);
    stopOta();
    Platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kUpdateError), {},
        QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("tips"), text}, {QStringLiteral("dismiss"), QStringLiteral("1")}});
    // One failure ends the whole loop test: the result is recorded and no further cycle is
    // scheduled.
    if (loopTestActive()) {
        if (m_loop.addResult) m_loop.addResult(false, m_startDate.value_or(QDateTime()), QDateTime::currentDateTime());
        if (m_loop.stop) m_loop.stop();
    }
}

void TVOTAManager::abortOta() {
    // Leaves m_isUpdating as it is. A caller that reports an error right afterwards stops the
    // update immediately, and that cancels the delayed stop; the one-second wait thus takes effect
    // for a cancel from the sheet.
    if (m_updateManager) m_updateManager->abort();
    // The device gets a moment to take the abort before OTA mode is left; until then the stop is
    // still owed, also by an update already marked as ended (a confirmed cancel).
    m_stopOwed = true;
    const quint64 run = m_run;
    m_timers.push_back(Platform::Dispatch::main().after(Platform::seconds(1.0), [this, run] {
        // The stop belongs to this update; a later one started meanwhile is left alone.
        if (run == m_run) stopOta();
    }));
}

void TVOTAManager::stopOta() {
    Logger::info(QStringLiteral("stopOta()"));
    // The order matters. The flags fall first, so that whatever cancelling the downloader or
    // aborting the engine reports back finds the update over. The engine is retired before the
    // link is torn down, since its abort still has to reach the device through that link.
    m_stopOwed = false;
    SleepManager::allowSleep();
    m_sleepInhibited = false;
    m_isUpdating = false;
    m_isDownloading = false;
    m_downloader->cancel();
    if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
    m_stages.reset();
    removeSppListener();
    // Stall checks, the delayed stop of an abort, the resume after a dongle's return: all belong to
    // the update that just ended.
    cancelPendingTimers();
    retireEngine();
    tearDownLink();
}

void TVOTAManager::retireEngine() {
    // An update that ended before its engine was created has nothing to retire. Otherwise both
    // objects stay until the next startUpdate releases them, now unable to send or report.
    if (!m_updateManager || !m_engineConnection) return;
    // An engine still transferring (the target unplugged, a failure found here) is told to abort,
    // which also tells the device; then it is cut off for good.
    if (!m_engineSucceeded && m_updateManager->isUpdating() && !m_updateManager->updateProgress().didAbort)
        m_updateManager->abort();
    // Detaching and closing come after the abort, which needs the open connection. The state it
    // reports back still reaches the manager, where the lowered m_isUpdating makes it harmless.
    m_updateManager->detach();
    m_engineConnection->close();
}

void TVOTAManager::abortForQuit() {
    // A cancel's delayed stop that has not run yet is owed too: without it the dongle stays in OTA mode.
    if (!m_isUpdating && !m_stopOwed) return;
    Logger::warning(kTag + QStringLiteral("application quitting during an update: abort and leave OTA mode"));
    // The sheet's function is dropped without being called, and the stop runs right away instead
    // of after abortOta's second, which a quitting application may not have.
    m_dismissSheet = nullptr;
    stopOta();
}

void TVOTAManager::cancelPendingTimers() {
    // m_loopRepeat is not touched: it belongs to the next cycle of a loop test, and
    // cancelLoopRepeat takes it back.
    for (auto id : m_timers) Platform::Scheduler::instance().cancel(id);
    m_timers.clear();
    if (m_verifySilence) Platform::Scheduler::instance().cancel(*m_verifySilence);
    m_verifySilence.reset();
}

void TVOTAManager::tearDownLink() {
    auto dongle = this->dongle();
    const auto headset = dongle ? dongle->headset() : nullptr;
    // Both requests need the headset's address, so with the headset gone neither is sent. The test
    // does not look at the kind of update: a dongle update with a headset attached also sends
    // them.
    if (!dongle || !headset) {
        Logger::info(kTag + QStringLiteral("没有获取到蓝牙地址"));
        return;
    }
    const QString address = headset->bluetoothAddress();
    // Nothing waits for the answers. The callbacks just log and capture nothing, so they may
    // arrive after the next update has begun.
    dongle->exitOTAMode(address, [](bool ok) { Logger::info(kTag + QStringLiteral("exitOTAMode:") + boolText(ok)); });
    if (auto d480 = std::dynamic_pointer_cast<Dongle480>(dongle); d480 && headset->headsetType() != HeadsetType::MZK) {
        d480->sppDisconnect(address, kSppUuid, [](bool ok) { Logger::info(QStringLiteral("sppDisconnect:") + boolText(ok)); });
    }
}

void TVOTAManager::testLoopUpdate() {
    if (!loopTestActive()) return;
    const qint64 count = m_loop.updateCount ? m_loop.updateCount() : 0;
    const qint64 total = m_loop.totalCount ? m_loop.totalCount() : 0;
    // With a total of 3, counts 1 and 2 each lead to another cycle and raise the count, and 3
    // stops the test. If the hooks are missing, 0 of 0 stops it as well.
    if (count >= total) {
        if (m_loop.stop) m_loop.stop();
        return;
    }
    if (m_dismissSheet) {
        auto dismiss = std::move(m_dismissSheet);
        m_dismissSheet = nullptr;
        dismiss();
    }
    // Held apart from m_timers, which a stop empties. The conditions are tested when the 5 s are
    // over, because by then another update may be running or the dongle may be gone; the cycle is
    // then skipped.
    m_loopRepeat = Platform::Dispatch::main().after(Platform::seconds(5.0), [this] {
        m_loopRepeat.reset();
        auto d = dongle();
        if (m_isUpdating || !d || !m_urlString) return;
        if (m_loop.setUpdateCount && m_loop.updateCount) m_loop.setUpdateCount(m_loop.updateCount() + 1);
        startUpdate(d, *m_urlString, false, m_isDongleUpdate, true, m_expectedFileLength);
    });
}

void TVOTAManager::cancelLoopRepeat() {
    if (m_loopRepeat) Platform::Scheduler::instance().cancel(*m_loopRepeat);
    m_loopRepeat.reset();
}

// ---- transport ----

void TVOTAManager::sendData(GaiaDeviceConnectionChannel channel, const QByteArray& payload) {
    // Data and response packets are left out of the log, and so are payloads above 99 bytes. The
    // level is tested first to save building the hexadecimal text for nothing.
    const bool logged = channel == GaiaDeviceConnectionChannel::command || channel == GaiaDeviceConnectionChannel::dfu ||
                        channel == GaiaDeviceConnectionChannel::dfu63;
    if (logged && payload.size() <= 99 && Logger::isLogging(LogLevel::info)) {
        Logger::info(kTag + QStringLiteral("发送数据:") + DataExtension::hexString(payload));
    }
    // A repeated "validation done?" request starts a new wait for the device's answer.
    if (Platform::Dispatch::isMainThread()) restartVerifySilenceIfRunning();
    auto dongle = this->dongle();
    if (!dongle) return;
    switch (channel) {
    case GaiaDeviceConnectionChannel::dfu:
        dongle->sendCommand(std::make_shared<DfuCommand>(PackageMessageReportId::toDongleDFU, payload));
        return;
    case GaiaDeviceConnectionChannel::dfu63:
        dongle->sendCommand(std::make_shared<DfuCommand>(PackageMessageReportId::toDongleDFU63, payload));
        return;
    case GaiaDeviceConnectionChannel::command:
    case GaiaDeviceConnectionChannel::response:
    case GaiaDeviceConnectionChannel::data:
        break;
    }
    // Command, response and data packets travel alike; the channel plays no further part. For the
    // two types named here a payload may become several commands, sent in the order createCommands
    // gives them, while other dongles get it as a single one.
    const auto type = dongle->dongleType();
    if (type == DongleType::Kivo480A || type == DongleType::Kivo480C) {
        for (const auto& command : GaiaCommand::createCommands(PackageMessageReportId::toMZK, payload, TLVVersion::v480)) {
            dongle->sendCommand(command);
        }
    } else {
        dongle->sendCommand(std::make_shared<GaiaCommand>(PackageMessageReportId::toMZK, 1, 1, payload, TLVVersion::v470));
    }
}

void TVOTAManager::didReceiveData(const QByteArray& data) {
    Logger::info(kTag + QStringLiteral("接收数据:") + DataExtension::hexString(data));
    // The bytes are copied into the task and handled on the main thread. The state is tested there
    // and not before the hop, because the update may end while the task waits in the queue.
    Platform::Dispatch::main().async([this, data] {
        // Only the running update's engine hears the device; a stopped one is finished with it.
        if (!m_isUpdating || !m_updateManager) return;
        restartVerifySilenceIfRunning();
        m_updateManager->dataReceived(data);
    });
}

void TVOTAManager::didReceiveDfuData(const QByteArray& data) {
    Logger::info(kTag + QStringLiteral("接收DFU数据:") + DataExtension::hexString(data));
    // DFU answers enter the engine by the same door as the others; which protocol it speaks was
    // settled when createEngineAndStart chose the version.
    Platform::Dispatch::main().async([this, data] {
        if (!m_isUpdating || !m_updateManager) return;
        restartVerifySilenceIfRunning();
        m_updateManager->dataReceived(data);
    });
}

// ---- reboot and return ----

void TVOTAManager::didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    Logger::info(kTag + QStringLiteral("didAddDongle locationID:%1 serialNumber:%2 deviceId:%3")
                            .arg(dongle->locationID(), dongle->serialNumber(), m_deviceId.value_or(QString())));
    // A dongle that appears before the reboot is announced, or does not carry the stored id, is
    // logged and left alone. The match replaces m_dongle before the engine resumes, so the next
    // packet goes to the device that came back.
    if (m_isListenReboot && m_isDongleUpdate && isUpdateTarget(*dongle)) {
        {
            std::lock_guard lock(m_dongleMutex);
            m_dongle = dongle;
        }
        // Back from its reboot: reconnecting gets a budget of its own, and so does the commit after it.
        m_stages.restartTimeout(UpdateStage::restart);
        const quint64 run = m_run;
        // The engine stays paused for one more second after the return. The update may end in that
        // time, so the run and the engine are checked again before it resumes.
        m_timers.push_back(Platform::Dispatch::main().after(Platform::seconds(1.0), [this, run] {
            if (!isCurrentRun(run) || !m_updateManager) return;
            m_stages.restartTimeout(UpdateStage::restart);
            m_updateManager->unpause();
        }));
        return;
    }
    Logger::warning(kTag + QStringLiteral("didAddDongle not match:") + dongle->locationID() + QStringLiteral(" ") +
                    m_deviceId.value_or(QString()));
}

void TVOTAManager::didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    Logger::info(kTag + QStringLiteral("didRemoveDongle locationID:%1 serialNumber:%2 deviceId:%3")
                            .arg(dongle->locationID(), dongle->serialNumber(), m_deviceId.value_or(QString())));
    // Dongles other than the target may come and go freely. The target pulled out during the
    // transfer fails the update at once; the same event after the restarting state pauses the
    // engine until didAddDongle sees it again.
    if (!m_isDongleUpdate || !isUpdateTarget(*dongle)) return;
    if (m_isListenReboot) {
        if (m_updateManager) m_updateManager->pause();
    } else {
        showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(QStringLiteral("Device disconnected")));
    }
}

void TVOTAManager::didAddHeadset(const std::shared_ptr<Headset>& headset) {
    Logger::info(kTag + QStringLiteral("didAddHeadset ") + headset->bluetoothAddress());
    if (m_isListenReboot && !m_isDongleUpdate && m_deviceId && *m_deviceId == headset->bluetoothAddress()) {
        // The headset may come back through another dongle, which then carries the rest of the
        // update. If it names none, the previous one stays.
        if (auto d = headset->dongle()) {
            std::lock_guard lock(m_dongleMutex);
            m_dongle = d;
        }
        // Back from its reboot: reconnecting gets a budget of its own, and so does the commit after it.
        m_stages.restartTimeout(UpdateStage::restart);
        const quint64 run = m_run;
        // The link's outcome is not looked at: the engine resumes either way. If no answer comes
        // at all, it stays paused and the restart time-out ends the update.
        dongleOpenSPP(headset->bluetoothAddress(), [this, run](bool) {
            if (!isCurrentRun(run) || !m_updateManager) return;
            m_stages.restartTimeout(UpdateStage::restart);
            m_updateManager->unpause();
        });
        return;
    }
    Logger::warning(kTag + QStringLiteral("didAddHeadset not match:") + headset->bluetoothAddress() + QStringLiteral(" ") +
                    m_deviceId.value_or(QString()));
}

void TVOTAManager::didRemoveHeadset(const std::shared_ptr<Headset>& headset) {
    Logger::info(kTag + QStringLiteral("didRemoveHeadset ") + headset->bluetoothAddress());
    // Mirrors didRemoveDongle for a headset update: a loss before the restarting state is a
    // failure, a loss after it is the expected reboot.
    if (!m_isDongleUpdate && m_deviceId && *m_deviceId == headset->bluetoothAddress()) {
        if (m_isListenReboot) {
            if (m_updateManager) m_updateManager->pause();
        } else {
            showErrorTipsAndStop(localizable(QStringLiteral("Update failed")), localizable(QStringLiteral("Device disconnected")));
        }
        return;
    }
    Logger::warning(kTag + QStringLiteral("didRemoveHeadset not match:") + headset->bluetoothAddress() + QStringLiteral(" ") +
                    m_deviceId.value_or(QString()));
}

bool TVOTAManager::isUpdateTarget(const Dongle& dongle) const {
    // An absent or empty id matches nothing, so a device that reports an empty value is not taken
    // for the target. Otherwise the comparison uses the kind of id update() stored, so a serial
    // number is never held against a USB port.
    if (!m_deviceId || m_deviceId->isEmpty()) return false;
    return *m_deviceId == (m_deviceIdIsLocation ? dongle.locationID() : dongle.serialNumber());
}

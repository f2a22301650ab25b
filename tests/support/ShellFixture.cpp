/*
 * Runs the application's window in a test against a fake backend, a fake clock and simulated
 * devices. SetUp points process-wide state (settings, language, network status, region services,
 * tray answer) at this test, and TearDown puts much of it back, since the next test shares the
 * process. Tests then open the delegate and window through openWindow or openMain, and the later
 * helpers build on that: bringUpDialon needs a main window, and openBetaCodeEntry needs what
 * bringUpDialon brings up. Waiting is done by advancing the fake clock, not by sleeping until
 * something happens.
 */
#include "support/ShellFixture.h"

#include "AppDelegate/TAWindowController.h"
#include "Components/MacToggle.h"
#include "Components/NetworkMonitor.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Platform/SecretStore.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "DeviceCenter/Headset/Headset.h"
#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "DeviceCenter/Developer/UpdateDebugManager.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Manager/TVOTAManager.h"
#include "Network/BackendConfiguration.h"
#include "Platform/UrlOpener.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "support/FreshDeveloperTools.h"
#include "support/SimDongle.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QWindow>

void ShellFixture::SetUp() {
    // Twelve hex digits of a random id name both the settings file and the log folder, so tests
    // sharing one temporary root do not read each other's.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    Platform::UserDefaults::resetStandard(TestUtil::tempRoot() + QStringLiteral("/config/shell-%1.conf").arg(id));
    logRoot = TestUtil::tempRoot() + QStringLiteral("/logs-%1").arg(id);
    // The keyring outlives a test: every test starts signed out.
    Platform::SecretStore::instance().remove(UserStore::TokenKey);
    LanguageType::setCurrentLanguage(LanguageType::en);
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
    backend.install();
    // The first-run region guess never answers: a test without a stored region stays without one.
    FakeBackend::Reply held;
    held.hold = true;
    backend.setReply(QStringLiteral("/geoip/json"), held);
    // Both region services get the same address under the fake backend, where the held reply above
    // is waiting.
    QUrl geo = backend.baseUrl();
    geo.setPath(geo.path() + QStringLiteral("/geoip"));
    GlobalVar::setGeoIpServices(geo, geo);
    TestAccess::dropSharedGlobalVar();
    // Reads the member at each call, so a test can change trayAvailable after SetUp. It captures
    // the fixture, which is why TearDown replaces it.
    AppDelegate::systemTrayAvailable() = [this] { return trayAvailable; };
    // This time is static and would otherwise carry a press over from the previous test.
    MacToggle::lastButtonPressTime().reset();
    // A closed window must not end the test program's own event processing.
    QApplication::setQuitOnLastWindowClosed(false);
    resetLoopTestRecorder();
}

void ShellFixture::TearDown() {
    // The main window is left out because the fixture owns it and destroys it just below, ahead of
    // the delegate that was started before it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != window.get()) w->close();
    }
    window.reset();
    delegate.reset();
    TestAccess::reset(TVOTAManager::shared());
    // The developer window's controller lives for the run; each test opens a fresh one.
    dropDeveloperWindowController();
    Platform::UrlOpener::handler() = nullptr;
    AppDelegate::systemTrayAvailable() = [] { return false; };
    advance(1);
    // Objects given to deleteLater() wait for an event loop to free them; this frees them now,
    // before the shared objects below are dropped.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestAccess::dropSharedGlobalVar();
    // Later lookups go to a local port where normally nothing listens, no longer to this test's
    // backend.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    GlobalVar::setGeoIpServices(nowhere, nowhere);
    BackendConfiguration::resetToDefaults();
    DongleManager::resetShared();
    TestUtil::processEvents();
    LanguageType::setCurrentLanguage(LanguageType::en);
}

// Set recordPrintedOutput before the first call, as the options are read here. Calling it again
// replaces the delegate with a new one.
AppDelegate& ShellFixture::startDelegate() {
    AppDelegate::Options options;
    options.redirectStandardStreams = recordPrintedOutput;
    options.logRoot = logRoot;
    delegate = std::make_unique<AppDelegate>(options);
    delegate->applicationDidFinishLaunching();
    return *delegate;
}

// Starts a delegate only if the test has not started one. With `returning`, the launch flag and a
// region are stored before the window is constructed, so the window finds them in place from the
// beginning; without it, the window meets the first-run state SetUp left.
TAWindowController& ShellFixture::openWindow(bool returning) {
    if (!delegate) startDelegate();
    if (returning) {
        Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
        GlobalVar::shareInstance().setSelectedRegion(GlobalVar::shareInstance().regionModes().value(0));
    }
    window = std::make_unique<TAWindowController>();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
}

MainViewController& ShellFixture::openMain() {
    openWindow(true);
    // The main view controller is expected once 1.6 fake seconds have run, not straight after the
    // window shows.
    advance(1.6);
    EXPECT_NE(window->mainViewController(), nullptr);
    return *window->mainViewController();
}

// Tests that pass the same `instance` under one temporary root get the same instance name;
// different ones stay apart. Streams are not redirected here, whatever recordPrintedOutput says.
StartupOptions ShellFixture::runOptions(const QString& instance) const {
    StartupOptions options;
    options.instanceName = TestUtil::tempRoot() + QStringLiteral("/instance-") + instance;
    options.delegate.redirectStandardStreams = false;
    options.delegate.logRoot = logRoot;
    return options;
}

// Sends the click straight to the widget, even if something covers it; clickAt goes through the
// window instead. On null the assertion leaves only this helper, and the test goes on.
void ShellFixture::click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

int ShellFixture::visibleWindows(const QString& name) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == name) ++n;
    }
    return n;
}

CustomAlertViewController* ShellFixture::visibleAlert() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<CustomAlertViewController*>(w); alert && alert->isVisible()) return alert;
    }
    // An alert embedded in another widget is not a top-level one, so the wider list is searched
    // second.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* alert = qobject_cast<CustomAlertViewController*>(w); alert && alert->isVisible()) return alert;
    }
    return nullptr;
}

// Writes the token and user straight into the store, with no request made. The token is the fake
// backend's default one. Call it after SetUp, which removes any stored token.
void ShellFixture::signIn(const QString& nickname) {
    User user;
    user.id = QStringLiteral("u-1");
    user.nickname = nickname;
    UserStore::saveToken(FakeBackend::defaultToken());
    UserStore::saveUser(user);
}

void ShellFixture::screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("TARVO_SHELL_SHOTS_DIR");
    // Without the environment variable nothing is written, so calls can stay in tests at no cost.
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The click enters at the window's handle, so Qt picks the widget under the point, and a sheet or
// mask lying on top there gets it. Points are in window coordinates, as centreOf gives them.
void ShellFixture::clickAt(QPoint windowPoint) {
    ASSERT_TRUE(window);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPoint);
    TestUtil::processEvents();
}

// The widget must lie inside `window`, because mapTo() needs an ancestor.
QPoint ShellFixture::centreOf(const QWidget* widget) const { return widget->mapTo(window.get(), widget->rect().center()); }

bool ShellFixture::pump(const std::function<bool()>& done, double fakeLimit) {
    return TestUtil::pumpUntil([this](double s) { advance(s); }, done, fakeLimit, 0.05, 20);
}

void ShellFixture::runClock(double seconds) { TestUtil::runClock([this](double s) { advance(s); }, seconds, 0.05, 20); }

DeviceTile* ShellFixture::bringUpDialon(MainViewController& main) {
    auto* page = qobject_cast<DeviceViewController*>(main.page(0));
    if (!page || !plugKivo480WithDialon()) return nullptr;
    auto headsetTile = [page]() -> DeviceTile* {
        // Devices and tiles are matched by index; the bound on both lists keeps the lookup inside
        // the shorter one when their lengths differ.
        for (std::size_t i = 0; i < page->devices().size() && i < page->tiles().size(); ++i) {
            if (std::dynamic_pointer_cast<Headset>(page->devices()[i])) return qobject_cast<DeviceTile*>(page->tiles()[i]);
        }
        return nullptr;
    };
    // The tile is looked up afresh at each check and again for the result, so no pointer is kept
    // while the page may rebuild its tiles.
    if (!pump([&] { return headsetTile() != nullptr; }, 40)) return nullptr;
    return headsetTile();
}

UpdateBetaView* ShellFixture::openBetaCodeEntry(MainViewController& main) {
    // The answer is set before the headset is plugged, so it is ready whenever the application
    // asks.
    backend.setEnvelope(QStringLiteral("/app/firmware/beta/exist"), 0, QStringLiteral("success"), QJsonValue(true));
    if (!bringUpDialon(main)) return nullptr;
    clickAt(centreOf(main.cell(2)));
    auto* updates = qobject_cast<UpdatesController*>(main.page(2));
    if (!updates) return nullptr;
    auto betaButton = [updates]() -> QPushButton* {
        // Cells whose beta button is hidden are passed over; the wait below ends when one shows,
        // and only then is its centre worked out for the click.
        for (UpdatesDeviceCell* cell : updates->cells()) {
            if (cell->betaBtn()->isVisible()) return cell->betaBtn();
        }
        return nullptr;
    };
    if (!pump([&] { return betaButton() != nullptr; }, 20)) return nullptr;
    clickAt(centreOf(betaButton()));
    UpdateBetaView* beta = updates->betaView();
    return beta && beta->isVisible() ? beta : nullptr;
}

void ShellFixture::offerFirmwareUpdate(const QString& updateDesc) {
    QJsonObject info{{QStringLiteral("versionName"), QStringLiteral("2.0.0")},
                     {QStringLiteral("url"), backend.fileUrl(QStringLiteral("fw.bin")).toString()},
                     {QStringLiteral("currentLatest"), false}};
    // An empty description leaves the key out of the reply altogether, rather than sending an
    // empty text.
    if (!updateDesc.isEmpty()) info.insert(QStringLiteral("updateDesc"), updateDesc);
    backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, {}, info);
}

bool ShellFixture::plugKivo480WithDialon() {
    // The simulated bus holds its dongles weakly: the fixture keeps this one for the test's life.
    dialonDongle = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-DIALON"));
    // The link and headset are set up before the plug, so the answers are there from the first
    // request.
    dialonLink = SimHeadsetLink::install(dialonDongle);
    dialonLink->headsetTypeReply = "R830";
    dialonLink->sppOpen = true;
    dialonLink->addHeadsetToHistory(QStringLiteral("Dialon by Tarvo"));
    dialonDongle->setHeadset(std::make_shared<SimHeadsetJWNKTQ>(true));
    sim.plug(dialonDongle);
    const QString serial = dialonDongle->serialNumber();
    const bool up = SimHidBackend::advanceUntil(
        clock,
        [serial] {
            // Matching the serial number keeps another connected dongle from ending the wait, and
            // the dongle alone is not enough: its headset must exist too.
            for (const auto& dongle : DongleManager::shared().getConnectedDongles())
                if (dongle->serialNumber() == serial && dongle->headset()) return true;
            return false;
        },
        Platform::seconds(20), std::chrono::milliseconds(20));
    // Two more fake seconds let work started by the connection run on; they pass even when the
    // wait timed out.
    advance(2);
    return up;
}

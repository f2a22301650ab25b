// The whole application on a simulated Kivo480 with a Dialon that has a firmware update on offer,
// ended by the session (a termination signal) or the tray's "Close" while a sheet is up: the run
// ends through the normal quit path, and during an update the device gets the abort and the dongle
// leaves OTA mode.
#include "AppDelegate/AppDelegate.h"
#include "AppDelegate/TAWindowController.h"
#include "AppDelegate/TarvoApplication.h"
#include "Components/GQImagePickerView.h"
#include "Components/ImageFileDialog.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Manager/TVOTAManager.h"
#include "Platform/UserDefaults.h"
#include "Stability/RunLog.h"
#include "support/KeptStandardStreams.h"
#include "support/ShellFixture.h"
#include "support/SimDongle.h"
#include "support/SimUpgradeBridge.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"
#include "support/sim/SimScenes.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace {

enum class Open { nothing, releaseNotes, confirm, progress, cancelQuestion, result, deviceSettings, signIn, imageChooser };
enum class End { sigterm, sigint, sighup, trayClose, trayMenu, displayLost, compositorLost };

// The tray item's icon as an X tray shows it: a small window of the application's own, apart from
// its main window, that opens the item's menu where it is right-clicked, as Qt's icon there does.
class TrayIconWindow : public QWidget {
public:
    explicit TrayIconWindow(QSystemTrayIcon* item)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint), m_item(item) {
        setFixedSize(22, 22);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton && m_item && m_item->contextMenu())
            m_item->contextMenu()->popup(event->globalPosition().toPoint());
    }

private:
    QPointer<QSystemTrayIcon> m_item;
};

struct EndCase {
    const char* name;
    Open open;
    bool tray;
    End end = End::sigterm;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

bool updateRuns(Open open) { return open == Open::progress || open == Open::cancelQuestion; }

class TerminationTable : public ShellFixture, public ::testing::WithParamInterface<EndCase> {
protected:
    void TearDown() override {
        trayIcon.reset();
        ShellFixture::TearDown();
        scene.reset();
        TestAccess::reset(SoftwareUpdateManager::shared());
    }

    template <class T>
    static T* shown() {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
        }
        return nullptr;
    }

    // Opens what the case asks for on the running application's window, as the user does; false,
    // with the failure recorded, when it does not come.
    bool open(Open what, TAWindowController& window) {
        if (!pump([&] { return window.mainViewController() != nullptr; })) return fail("no main window");
        MainViewController& main = *window.mainViewController();
        switch (what) {
        case Open::nothing:
            return true;
        case Open::imageChooser: {
            click(main.cell(5));
            auto* account = qobject_cast<AccountViewController*>(main.page(5));
            if (!account || !pump([&] { return account->otherView->isVisible(); })) return fail("no account page");
            click(account->otherView->feedbackButton);
            auto* form = shown<FeedbackView>();
            if (!form) return fail("no feedback form");
            // A chooser that waited in an event loop of its own would hold the run here: the run is
            // then ended from inside that loop, as soon as the chooser shows.
            QTimer::singleShot(0, &hang, [this] { endOnceTheChooserShows(100); });
            click(form->imagePackerView->addButton());
            return shown<ImageFileDialog>() != nullptr || fail("no picture chooser");
        }
        case Open::signIn:
            click(main.loginButton());
            return pump([] { return shown<LoginViewController>() != nullptr; }) || fail("no sign-in form");
        case Open::deviceSettings: {
            click(main.cell(0));
            auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
            DeviceTile* tile = nullptr;
            pump([&] {
                for (std::size_t i = 0; devices && i < devices->devices().size() && i < devices->tiles().size(); ++i) {
                    if (std::dynamic_pointer_cast<Headset>(devices->devices()[i])) tile = qobject_cast<DeviceTile*>(devices->tiles()[i]);
                }
                return tile != nullptr;
            }, 40);
            if (!tile) return fail("no headset tile");
            click(tile->mainImageButton());
            return pump([] { return shown<DeviceDetailViewController>() != nullptr; }) || fail("no settings page");
        }
        default:
            break;
        }
        // The headset's firmware update, from its row on Software Updates.
        click(main.cell(2));
        auto* page = qobject_cast<UpdatesController*>(main.page(2));
        if (!page) return fail("no updates page");
        const auto offered = [page] {
            const auto cells = page->cells();
            return !cells.empty() && !page->devices().empty() && page->devices()[0].headset &&
                   cells[0]->updateBtn()->text() == QStringLiteral("Update now");
        };
        if (!pump(offered, 30)) return fail("no offer");
        click(page->cells()[0]->updateBtn());
        auto* notes = shown<UpdateReleaseNotesAlert>();
        if (!notes) return fail("no release notes");
        if (what == Open::releaseNotes) return true;
        click(notes->updateNowBtn());
        auto* confirm = shown<UpdateConfirmAlert>();
        if (!confirm) return fail("no confirmation");
        if (what == Open::confirm) return true;
        click(confirm->updateNowBtn());
        SimUpgradeTarget& target = scene->bridges.front()->target();
        if (!pump([&] { return shown<NewUpdateProgressAlertView>() && target.dataPacketCount() >= 3; }, 120)) return fail("no transfer");
        auto* sheet = shown<NewUpdateProgressAlertView>();
        if (what == Open::progress) return true;
        if (what == Open::cancelQuestion) {
            // Its Cancel asks first; the question stays up.
            click(sheet->confirmBtn());
            return (sheet->cancelQuestion() && sheet->cancelQuestion()->isVisible()) || fail("no cancel question");
        }
        if (!pump([&] { return sheet->isSucceeded(); }, 300)) return fail("the update did not complete");
        return true;
    }
    void endOnceTheChooserShows(int tries) {
        if (shown<ImageFileDialog>() || tries == 0) endRun();
        else QTimer::singleShot(10, &hang, [this, tries] { endOnceTheChooserShows(tries - 1); });
    }
    // Ends the run as the case says, once.
    void endRun() {
        if (std::exchange(endSent, true)) return;
        scene->dongles.front()->clearRecords();
        // A run that does not end fails the test instead of hanging it.
        hang.start(60000);
        switch (GetParam().end) {
        case End::sigterm: ::raise(SIGTERM); break;
        case End::sigint: ::raise(SIGINT); break;
        case End::sighup: ::raise(SIGHUP); break;
        case End::trayClose:
            if (AppDelegate::shared() && AppDelegate::shared()->statusMenu()) AppDelegate::shared()->statusMenu()->actions()[1]->trigger();
            break;
        case End::trayMenu:
            closeFromTheTrayMenu();
            break;
        case End::displayLost:
        case End::compositorLost:
            // What Qt's X or Wayland plugin does as its connection breaks: its warning, then an exit
            // from inside the event loop; here the loop ends with 1 instead, so that the test goes on.
            if (GetParam().end == End::displayLost) qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            else qWarning("The Wayland connection broke. Did the Wayland compositor die?");
            QCoreApplication::exit(1);
            break;
        }
    }
    // A right-click on the tray's icon, then a click on "Close" in the menu it opens. A menu that
    // does not open fails the case, and the run is ended anyway.
    void closeFromTheTrayMenu() {
        QMenu* menu = AppDelegate::shared() ? AppDelegate::shared()->statusMenu() : nullptr;
        if (!menu) {
            ADD_FAILURE() << "no tray item";
            terminateTarvoStudio();
            return;
        }
        trayIcon = std::make_unique<TrayIconWindow>(AppDelegate::shared()->statusItem());
        trayIcon->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(trayIcon.get()));
        QTest::mouseClick(trayIcon->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(11, 11));
        if (!menu->isVisible() || !QTest::qWaitForWindowExposed(menu)) {
            ADD_FAILURE() << "the tray's menu did not open";
            terminateTarvoStudio();
            return;
        }
        QAction* close = menu->actions().value(1);
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(close).center());
    }
    static bool fail(const char* what) {
        ADD_FAILURE() << what;
        return false;
    }

    std::unique_ptr<SimScene> scene;
    std::unique_ptr<TrayIconWindow> trayIcon;
    QTimer hang;
    bool endSent = false;
};

TEST_P(TerminationTable, EndsTheRunThroughTheNormalQuitPathWhateverIsOpen) {
    const EndCase c = GetParam();
    trayAvailable = c.tray;
    scene = std::make_unique<SimScene>();
    ASSERT_TRUE(SimScenes::build(QStringLiteral("update-dialon"), sim, backend, *scene));
    if (c.open == Open::imageChooser) signIn(QStringLiteral("Ada"));
    // A returning user with a region: the main window follows the logo.
    Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
    Platform::UserDefaults::standard().setValue(QStringLiteral("global.region"), QStringLiteral("49"));

    StartupOptions options = runOptions(QStringLiteral("end-") + QString::fromLatin1(c.name));
    options.handleTerminationSignals = true;
    // Qt's messages reach the application once it records its printed output.
    std::optional<KeptStandardStreams> keep;
    const bool displayLost = c.end == End::displayLost || c.end == End::compositorLost;
    if (displayLost) {
        keep.emplace();
        options.delegate.redirectStandardStreams = true;
    }
    bool opened = false;
    bool trayItem = false;
    bool hung = false;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, qApp, [&hung] {
        hung = true;
        QCoreApplication::exit(99);
    });
    options.windowShown = [&](TAWindowController& window) {
        SoftwareUpdateManager::shared().setInstallerOpener([](const QString&) { return true; });
        QMetaObject::invokeMethod(&window, [&] {
            // The run is ended however far the case got.
            const auto end = qScopeGuard([this] { endRun(); });
            opened = open(c.open, window);
            trayItem = AppDelegate::shared() && AppDelegate::shared()->statusItem();
        }, Qt::QueuedConnection);
    };
    const int status = runTarvoStudio(*qApp, options);
    hang.stop();
    ASSERT_TRUE(opened);
    EXPECT_EQ(trayItem, c.tray);
    EXPECT_FALSE(hung) << "the run kept running";
    EXPECT_EQ(status, displayLost ? 1 : 0);
    if (displayLost) {
        Logger::flush();
        QFile log(RunLog::currentPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        const qsizetype why = text.indexOf(QLatin1String("The display went away (its server or compositor ended): the application ends"));
        EXPECT_GE(why, 0) << text.right(3000).toStdString();
        EXPECT_GT(text.indexOf(QLatin1String("application quitting during an update: abort and leave OTA mode")), why);
    }
    EXPECT_FALSE(DongleManager::sharedIfCreated()) << "the device side was not ended";
    if (updateRuns(c.open)) {
        int exits = 0;
        for (const auto& request : scene->dongles.front()->dongleRequests()) exits += request.tag1 == 16 && request.tag2 == 10;
        EXPECT_EQ(exits, 1) << "the dongle was not told to leave OTA mode";
        EXPECT_GE(scene->bridges.front()->target().abortCount(), 1) << "no abort reached the headset";
        EXPECT_FALSE(TVOTAManager::shared().isUpdating());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, TerminationTable,
    ::testing::Values(EndCase{"Nothing", Open::nothing, true}, EndCase{"NothingNoTray", Open::nothing, false},
                      EndCase{"ReleaseNotes", Open::releaseNotes, true}, EndCase{"ReleaseNotesNoTray", Open::releaseNotes, false},
                      EndCase{"Confirm", Open::confirm, true}, EndCase{"ConfirmNoTray", Open::confirm, false},
                      EndCase{"Progress", Open::progress, true}, EndCase{"ProgressNoTray", Open::progress, false},
                      EndCase{"CancelQuestion", Open::cancelQuestion, true}, EndCase{"CancelQuestionNoTray", Open::cancelQuestion, false},
                      EndCase{"Result", Open::result, true}, EndCase{"ResultNoTray", Open::result, false},
                      EndCase{"DeviceSettings", Open::deviceSettings, true}, EndCase{"DeviceSettingsNoTray", Open::deviceSettings, false},
                      EndCase{"SignIn", Open::signIn, true}, EndCase{"SignInNoTray", Open::signIn, false},
                      // A dialog with an event loop of its own.
                      EndCase{"PictureChooser", Open::imageChooser, true}, EndCase{"PictureChooserNoTray", Open::imageChooser, false},
                      // The other signals a session sends, and the tray's own "Close".
                      EndCase{"NothingSigint", Open::nothing, true, End::sigint}, EndCase{"ConfirmSighup", Open::confirm, true, End::sighup},
                      EndCase{"ReleaseNotesTrayClose", Open::releaseNotes, true, End::trayClose},
                      EndCase{"ProgressTrayClose", Open::progress, true, End::trayClose},
                      // The display goes away during the update.
                      EndCase{"ProgressDisplayLost", Open::progress, true, End::displayLost},
                      EndCase{"ProgressCompositorLost", Open::progress, false, End::compositorLost},
                      EndCase{"CancelQuestionTrayClose", Open::cancelQuestion, true, End::trayClose},
                      // The tray's menu opened on its icon and its "Close" clicked, whatever is open.
                      EndCase{"PictureChooserTrayMenu", Open::imageChooser, true, End::trayMenu},
                      EndCase{"ProgressTrayMenu", Open::progress, true, End::trayMenu},
                      EndCase{"SignInTrayMenu", Open::signIn, true, End::trayMenu}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace

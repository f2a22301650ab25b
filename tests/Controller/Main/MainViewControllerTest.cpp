#include "AppDelegate/TAWindowController.h"
#include "Components/ActivityIndicator.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Settings/SettingViewController.h"
#include "Controller/Updates/UpdatesController.h"
#include "Components/QVMFlatButton.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "support/HeapInUse.h"
#include "support/ShellFixture.h"
#include "support/SimDongle.h"
#include "support/SimHeadsetJWNKTQ.h"
#include "support/SimHeadsetLink.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

using MainWindowTest = ShellFixture;

struct RowCase {
    int row;
    const char* pageClass;
    const char* title;
    bool authButtons;
    bool checkButton;
};

TEST_F(MainWindowTest, EachSidebarRowShowsItsPageTitleAndButtons) {
    MainViewController& main = openMain();
    const RowCase rows[] = {{0, "DeviceViewController", "Hello, guest", true, false},
                            {1, "NewPairingController", "Pairing", false, false},
                            {2, "UpdatesController", "Updates", false, true},
                            {3, "SettingViewController", "Settings", false, false},
                            {4, "HelpViewController", "Help", false, false},
                            {5, "AccountViewController", "Hello, guest", true, false}};
    const QStringList names{"Devices", "Pairing", "Updates", "Settings", "Help", "Account"};
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.row);
        click(main.cell(c.row));
        EXPECT_EQ(main.menuIndex, c.row);
        QWidget* page = main.page(c.row);
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->metaObject()->className(), c.pageClass);
        EXPECT_TRUE(page->isVisible());
        for (int other = 0; other < MainViewController::kRowCount; ++other) {
            if (other != c.row) {
                EXPECT_FALSE(main.page(other)->isVisible());
            }
            EXPECT_EQ(main.cell(other)->selected(), other == c.row);
            EXPECT_EQ(main.cell(other)->textLabel()->text(), names[other]);
        }
        EXPECT_EQ(main.titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(main.loginButton()->isVisible(), c.authButtons);
        EXPECT_EQ(main.signUpButton()->isVisible(), c.authButtons);
        EXPECT_EQ(main.blankLabel()->isVisible(), c.authButtons);
        EXPECT_FALSE(main.logtouButton()->isVisible());
        EXPECT_EQ(main.checkUpdateButton()->isVisible(), c.checkButton);
        screenshot(window.get(), QStringLiteral("main-row-%1").arg(c.row));
    }
}

TEST_F(MainWindowTest, ClickingTheSelectedRowChangesNothing) {
    MainViewController& main = openMain();
    click(main.cell(3));
    QWidget* page = main.page(3);
    click(main.cell(3));
    EXPECT_EQ(main.menuIndex, 3);
    EXPECT_TRUE(page->isVisible());
    // Empty space below the rows is not a row.
    QTest::mouseClick(main.tableView(), Qt::LeftButton, Qt::NoModifier, QPoint(20, main.tableView()->height() - 5));
    EXPECT_EQ(main.menuIndex, 3);
}

TEST_F(MainWindowTest, ASignedInUserIsGreetedAndSeesSignOutOnAccountRowsOnly) {
    // The account page reads the record from the backend too; the fake backend's user is Ada.
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    EXPECT_EQ(main.titleLabel()->text(), QStringLiteral("Hello, Ada"));
    EXPECT_TRUE(main.logtouButton()->isVisible());
    EXPECT_FALSE(main.loginButton()->isVisible());
    click(main.cell(1));
    EXPECT_FALSE(main.logtouButton()->isVisible());
    click(main.cell(5));
    EXPECT_TRUE(main.logtouButton()->isVisible());
    // A record without a nickname greets with the empty text.
    User nameless;
    nameless.id = QStringLiteral("u-2");
    UserStore::saveUser(nameless);
    EXPECT_EQ(main.titleLabel()->text(), QStringLiteral("Hello, "));
}

TEST_F(MainWindowTest, SignOutAsksTheBackendThenClearsTheSignInWithoutTheOtherDeviceAlert) {
    signIn(QStringLiteral("Mia"));
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), 2);
    MainViewController& main = openMain();
    click(main.logtouButton());
    auto* confirmation = main.findChild<LogoutView*>();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->width(), 238);
    ASSERT_TRUE(confirmation->confirmAction);
    confirmation->confirmAction();
    ASSERT_TRUE(TestUtil::waitUntil([] { return !User::isLogin(); }));
    EXPECT_TRUE(backend.lastRequest(QStringLiteral("/app/user/logout")).has_value());
    EXPECT_FALSE(UserStore::getUser().has_value());
    EXPECT_FALSE(Platform::UserDefaults::standard().contains(QStringLiteral("TARVO_quit")));
    TestUtil::processEvents();
    EXPECT_EQ(main.titleLabel()->text(), QStringLiteral("Hello, guest"));
    EXPECT_TRUE(main.loginButton()->isVisible());
    EXPECT_EQ(visibleAlert(), nullptr);
}

TEST_F(MainWindowTest, AFailedSignOutKeepsTheUserSignedIn) {
    signIn(QStringLiteral("Mia"));
    backend.setEnvelope(QStringLiteral("/app/user/logout"), 500, QStringLiteral("busy"));
    MainViewController& main = openMain();
    click(main.logtouButton());
    main.findChild<LogoutView*>()->confirmAction();
    ASSERT_TRUE(TestUtil::waitUntil([this] { return backend.lastRequest(QStringLiteral("/app/user/logout")).has_value(); }));
    ASSERT_TRUE(TestUtil::waitForAnswers());
    EXPECT_TRUE(User::isLogin());
    EXPECT_TRUE(main.logtouButton()->isVisible());
}

TEST_F(MainWindowTest, ARejectedTokenShowsTheOtherDeviceAlertOnce) {
    signIn(QStringLiteral("Mia"));
    MainViewController& main = openMain();
    // As the backend client does: the notification while the token is still stored.
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLogoutNotification));
    UserStore::clearUserDataForLogout();
    TestUtil::processEvents();
    CustomAlertViewController* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tipsLabel()->text(), QStringLiteral("You’re logged in on another device."));
    screenshot(window.get(), QStringLiteral("main-other-device"));
    click(alert->cancelBtn());
    TestUtil::processEvents();
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(main.titleLabel()->text(), QStringLiteral("Hello, guest"));
}

TEST_F(MainWindowTest, TooManyDonglesWarnOnceUntilClosed) {
    MainViewController& main = openMain();
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.post(QStringLiteral("reachedTheMaximum"));
    center.post(QStringLiteral("reachedTheMaximum"));
    TestUtil::processEvents();
    int alerts = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* a = qobject_cast<CustomAlertViewController*>(w); a && a->isVisible()) ++alerts;
    }
    EXPECT_EQ(alerts, 1);
    CustomAlertViewController* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tipsLabel()->text(), QStringLiteral("You have reached the maximum number of wireless adapters."));
    click(alert->cancelBtn());
    TestUtil::processEvents();
    EXPECT_FALSE(main.isMaxAlertVisible);
    center.post(QStringLiteral("reachedTheMaximum"));
    TestUtil::processEvents();
    EXPECT_NE(visibleAlert(), nullptr);
}

TEST_F(MainWindowTest, AWarningWhileHiddenInTheTrayShowsWhenTheWindowComesBack) {
    MainViewController& main = openMain();
    window->close();  // hides: the tray keeps the application
    TestUtil::processEvents();
    ASSERT_FALSE(window->isVisible());
    Platform::NotificationCenter::defaultCenter().post(QStringLiteral("reachedTheMaximum"));
    TestUtil::processEvents();
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_TRUE(main.hasPendingMaxAlert());
    delegate->showApp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TestUtil::processEvents();
    CustomAlertViewController* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tipsLabel()->text(), QStringLiteral("You have reached the maximum number of wireless adapters."));
    EXPECT_FALSE(main.hasPendingMaxAlert());
}

TEST_F(MainWindowTest, SignInWithoutARegionAsksForTheRegionFirst) {
    openWindow(false);
    Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
    advance(1.6);
    MainViewController& main = *window->mainViewController();
    ASSERT_FALSE(GlobalVar::shareInstance().selectedRegion().has_value());
    click(main.loginButton());
    auto* chooser = main.findChild<LaunchViewController*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->scene(), TAScene::region);
    EXPECT_EQ(main.findChild<LoginViewController*>(), nullptr);
    EXPECT_FALSE(chooser->regionConfirmBtn()->isEnabled());
    screenshot(window.get(), QStringLiteral("region-chooser"));
    const auto rows = chooser->regionRows();
    ASSERT_GT(rows.size(), 1);
    click(rows[1]);
    click(chooser->regionConfirmBtn());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(GlobalVar::shareInstance().selectedRegion().has_value());
    EXPECT_NE(main.findChild<LoginViewController*>(), nullptr);
}

TEST_F(MainWindowTest, SignUpWithARegionShowsTheFormAtOnce) {
    MainViewController& main = openMain();
    click(main.signUpButton());
    EXPECT_EQ(main.findChild<LaunchViewController*>(), nullptr);
    EXPECT_NE(main.findChild<VerifyAccountViewController*>(), nullptr);
}

TEST_F(MainWindowTest, TheAccountPageSignInActionOpensTheSignInForm) {
    MainViewController& main = openMain();
    auto* account = qobject_cast<AccountViewController*>(main.page(5));
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(account->loginAction);
    account->loginAction();
    EXPECT_NE(main.findChild<LoginViewController*>(), nullptr);
}

TEST_F(MainWindowTest, CheckForUpdatesSpinsUntilTheCheckEndsAndStaysHiddenElsewhere) {
    // The application's own check never answers: the check ends at its 10 s limit, on the fake
    // clock, however long the machine takes to do anything else. The request's own time-out runs in
    // real time, so it is put far beyond the test's run: a slow machine must not end the check early.
    backend.install(3600 * 1000);
    FakeBackend::Reply silent;
    silent.hold = true;
    backend.setReply(QStringLiteral("/app/homePage/pcVersion"), silent);
    MainViewController& main = openMain();
    click(main.cell(2));
    const QString title = main.checkUpdateButton()->text();
    EXPECT_EQ(title, QStringLiteral("Check for available updates"));
    EXPECT_GE(main.checkUpdateButton()->width(), 182);
    click(main.checkUpdateButton());
    EXPECT_TRUE(main.checkUpdateButton()->text().isEmpty());
    EXPECT_TRUE(main.updateBtnIndicator()->isVisible());
    // Another page hides the button and the spinner; coming back shows the running check again.
    click(main.cell(3));
    EXPECT_FALSE(main.updateBtnIndicator()->isVisible());
    click(main.cell(2));
    EXPECT_TRUE(main.updateBtnIndicator()->isVisible());
    // A second tap while checking is ignored.
    click(main.checkUpdateButton());
    advance(9);
    EXPECT_TRUE(main.checkUpdateButton()->text().isEmpty()) << "the check has not ended yet";
    EXPECT_TRUE(main.updateBtnIndicator()->isVisible());
    // The check ends at 10 s; the button comes back half a second later.
    advance(1.6);
    EXPECT_EQ(main.checkUpdateButton()->text(), title);
    EXPECT_FALSE(main.updateBtnIndicator()->isVisible());
}

TEST_F(MainWindowTest, GermanWidensTheSidebarAndReTitlesThePages) {
    MainViewController& main = openMain();
    click(main.cell(3));
    EXPECT_EQ(main.leftTableViewWidth(), 135);
    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(main.leftTableViewWidth(), 145);
    EXPECT_TRUE(TestUtil::waitUntil([&] { return main.tableView()->width() == 145; }));
    EXPECT_EQ(main.titleLabel()->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(main.cell(0)->textLabel()->text(), QStringLiteral("Geräte"));
    screenshot(window.get(), QStringLiteral("main-settings-de"));
    LanguageType::setCurrentLanguage(LanguageType::en);
    TestUtil::processEvents();
    EXPECT_TRUE(TestUtil::waitUntil([&] { return main.tableView()->width() == 135; }));
}

// In every language of the application, each sidebar row's title is drawn inside its highlight
// with room to spare at both ends: the selected row's grey never runs into the title's last letter.
TEST_F(MainWindowTest, EverySidebarTitleStandsInsideItsHighlightInEveryLanguage) {
    MainViewController& main = openMain();
    for (const LanguageType& language : LanguageType::supportTypes()) {
        LanguageType::setCurrentLanguage(language);
        TestUtil::processEvents();
        ASSERT_TRUE(TestUtil::waitUntil([&] { return main.tableView()->width() == main.leftTableViewWidth(); }));
        for (int row = 0; row < MainViewController::kRowCount; ++row) {
            click(main.cell(row));
            MenuCellView* cell = main.cell(row);
            ASSERT_TRUE(cell->selected());
            QImage shot = cell->grab().toImage();
            shot.setDevicePixelRatio(1.0);
            shot = shot.scaled(cell->size());
            const QRect highlight = cell->selectedView()->geometry();
            const QRect title = cell->textLabel()->geometry();
            // The title's last lit column: white letters on the highlight's grey.
            int lastInk = -1;
            for (int x = title.left(); x <= title.right() && x < shot.width(); ++x) {
                for (int y = highlight.top(); y <= highlight.bottom(); ++y) {
                    if (qGray(shot.pixel(x, y)) > 170) lastInk = x;
                }
            }
            ASSERT_GE(lastInk, 0) << language.fileKey.toStdString() << " row " << row << " draws no title";
            EXPECT_LE(lastInk, highlight.right() - 4)
                << language.fileKey.toStdString() << " row " << row << " (" << cell->textLabel()->text().toStdString()
                << ") reaches the highlight's right end";
        }
    }
    LanguageType::setCurrentLanguage(LanguageType::en);
    TestUtil::processEvents();
}

// Only the Devices page is made with the main window; the updates page follows right after its
// first paint, so the application's own update is still asked for at start-up; the other pages
// are made on their first visit.
TEST_F(MainWindowTest, PagesAreMadeWhenFirstNeededAndStartUpStillAsksForTheApplicationsUpdate) {
    MainViewController& main = openMain();
    const auto made = [&main](const char* className) {
        for (QObject* child : main.contentView()->children()) {
            if (child->inherits(className)) return true;
        }
        return false;
    };
    EXPECT_TRUE(made("DeviceViewController"));
    for (const char* later : {"NewPairingController", "SettingViewController", "HelpViewController", "AccountViewController"})
        EXPECT_FALSE(made(later)) << later;
    ASSERT_TRUE(TestUtil::waitUntil([&] { return made("UpdatesController"); }));
    const auto asked = [this] {
        for (const auto& r : backend.requests()) {
            if (r.path.endsWith(QStringLiteral("/app/homePage/pcVersion"))) return true;
        }
        return false;
    };
    EXPECT_TRUE(TestUtil::waitUntil(asked));
    click(main.cell(1));
    EXPECT_TRUE(made("NewPairingController"));
    EXPECT_TRUE(main.page(1)->isVisible());
}

// Hidden in the tray, the Pairing page asks the devices nothing and no timer of the application is
// left to wake the process; shown again, its refresh resumes.
TEST_F(MainWindowTest, HiddenInTheTrayNothingRefreshesAndNoTimerRuns) {
    auto headset = std::make_shared<SimHeadsetJWNKTQ>(true);
    auto dongle = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-IDLE-1"));
    auto link = SimHeadsetLink::install(dongle);
    link->sppOpen = true;
    link->headsetTypeReply = "R830";
    link->addHeadsetToHistory(QStringLiteral("Dialon by Tarvo"));
    dongle->setHeadset(headset);
    sim.plug(dongle);
    MainViewController& main = openMain();
    const auto headsetUp = [] {
        for (const auto& d : DongleManager::shared().getConnectedDongles()) {
            if (d->headset()) return true;
        }
        return false;
    };
    for (int i = 0; i < 200 && !headsetUp(); ++i) advance(0.1);
    ASSERT_TRUE(headsetUp());
    click(main.cell(1));
    const auto historyAsked = [&headset] {
        return std::any_of(headset->seen.begin(), headset->seen.end(), [](const auto& r) { return r.tag1 == 2 && r.tag2 == 4; });
    };
    advance(12);
    ASSERT_TRUE(historyAsked());

    window->close(); // hides: the tray keeps the application
    TestUtil::processEvents();
    ASSERT_FALSE(window->isVisible());
    advance(20); // what was under way ends
    headset->seen.clear();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    advance(60);
    EXPECT_FALSE(historyAsked());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    delegate->showApp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    advance(11);
    EXPECT_TRUE(historyAsked());
}

// Visiting the pages again and again as the user does (a click on the sidebar, the window back in
// its event loop, every backend answer taken in) keeps nothing: with a signed-in user and a headset
// behind its dongle, so each visit asks what it asks, the heap after many rounds of the six pages is
// where it was after the first few.
TEST_F(MainWindowTest, VisitingEveryPageAgainAndAgainKeepsNoMemory) {
    signIn(QStringLiteral("Mira"));
    MainViewController& main = openMain();
    ASSERT_TRUE(bringUpDialon(main));
    const auto answered = [] { return qApp->findChildren<QNetworkReply*>().isEmpty(); };
    const auto round = [&] {
        for (int i = 1; i <= MainViewController::kRowCount; ++i) {
            const int row = i % MainViewController::kRowCount;
            click(main.cell(row));
            ASSERT_TRUE(main.page(row) && main.page(row)->isVisible());
            ASSERT_TRUE(pump(answered));
            // What the switch gave up for deletion goes, as the event loop lets it go after any
            // click the user makes (the window's layout animates its central widget at each).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The fake backend's records of what it was asked are not the application's memory.
        backend.clearRequests();
    };
    // Nor are the simulated devices' records of every report they were sent.
    sim.forgetRecords();
    constexpr int kWarmRounds = 10;
    constexpr int kRounds = 150;
    for (int r = 0; r < kWarmRounds; ++r) ASSERT_NO_FATAL_FAILURE(round());
    const std::size_t early = heapInUse();
    for (int r = 0; r < kRounds; ++r) ASSERT_NO_FATAL_FAILURE(round());
    const std::size_t late = heapInUse();
    const long long grownPerRound = (static_cast<long long>(late) - static_cast<long long>(early)) / kRounds;
    // A page that kept what it made at each visit grows by kilobytes a round; the allocator's own
    // bookkeeping and Qt's caches, which fill over the first few hundred rounds and then level off,
    // move a few hundred bytes a round (more with the system allocator than with the sanitizer's).
    // The page visits' bench holds the same bound over a thousand rounds.
    EXPECT_LT(grownPerRound, 1024) << "the heap grew by " << grownPerRound << " bytes a round over " << kRounds << " rounds";
}

}  // namespace

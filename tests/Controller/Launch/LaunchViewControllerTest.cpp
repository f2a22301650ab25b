#include "AppDelegate/TAWindowController.h"
#include "AppStyle/ButtonLook.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "Components/AnimatedImageView.h"
#include "Components/LoadingButton.h"
#include "Components/NetworkMonitor.h"
#include "Components/QVMFlatButton.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Main/MainViewController.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/ViewControllerPopup.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "support/AccessibilityChecks.h"
#include "support/KeyboardDriver.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"
#include "View/NetworkErrorView.h"

#include <QAccessible>
#include <QApplication>
#include <QCollator>
#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

namespace {

using LaunchTest = ShellFixture;

QStringList titles(const QList<QVMFlatButton*>& rows) {
    QStringList out;
    for (auto* r : rows) out << r->title();
    return out;
}

int onCount(const QList<QVMFlatButton*>& rows) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](QVMFlatButton* r) { return r->isOn(); }));
}

// The region list's names as a reader of `language` expects them: the fallback entry first, then the
// countries sorted by their names in that language.
QStringList namesAsSorted(const LanguageType& language) {
    QStringList countries;
    for (const auto& r : GlobalVar::shareInstance().regionModes()) {
        if (r.value != QStringLiteral("0")) countries << r.name;
    }
    QCollator collator(language.locale());
    std::sort(countries.begin(), countries.end(), [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return QStringList{QStringLiteral("Other regions")} + countries;
}

QVMFlatButton* rowTitled(const QList<QVMFlatButton*>& rows, const QString& title) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&title](QVMFlatButton* r) { return r->title() == title; });
    return it == rows.end() ? nullptr : *it;
}

TEST_F(LaunchTest, AReturningUserSeesOnlyTheLogoThenTheMainWindow) {
    TAWindowController& w = openWindow(true);
    LaunchViewController* launch = w.launchViewController();
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->scene(), TAScene::logo);
    EXPECT_TRUE(launch->loginView()->isVisible());
    EXPECT_GT(launch->loginView()->animationImages().size(), 1);
    screenshot(&w, QStringLiteral("launch-logo"));
    advance(1.4);
    EXPECT_EQ(w.mainViewController(), nullptr);
    advance(0.2);
    ASSERT_NE(w.mainViewController(), nullptr);
    EXPECT_EQ(w.centralWidget(), w.mainViewController());
}

// The logo's frames are shown by the launch screen alone: once it is gone, its pictures are not kept
// in the picture cache (asking for a frame again draws a new one).
TEST_F(LaunchTest, TheLogoFramesGoWithTheLaunchScreen) {
    TAWindowController& w = openWindow(true);
    QPointer<LaunchViewController> launch = w.launchViewController();
    ASSERT_TRUE(launch);
    const QString firstFrame = QStringLiteral("TARVO_LOGO_MG(1)");
    const qint64 shown = launch->loginView()->animationImages().constFirst().cacheKey();
    EXPECT_EQ(ImageAssets::image(firstFrame, QSize(155, 57)).cacheKey(), shown);
    advance(1.6);
    ASSERT_NE(w.mainViewController(), nullptr);
    EXPECT_TRUE(TestUtil::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return launch.isNull() && ImageAssets::image(firstFrame, QSize(155, 57)).cacheKey() != shown;
    }));
    EXPECT_TRUE(launch.isNull());
}

TEST_F(LaunchTest, FirstRunAsksLanguageThenRegionAndKeepsThePickedLanguage) {
    LanguageType::setCurrentLanguage(LanguageType::fr);
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    // The language step starts in English with nothing picked.
    EXPECT_EQ(LanguageType::currentLanguage().fileKey, QStringLiteral("en"));
    const auto rows = launch->languageRows();
    EXPECT_EQ(titles(rows), (QStringList{"English", "简体中文", "繁體中文", "Français", "Deutsch", "español", "日本語", "한국어"}));
    EXPECT_EQ(onCount(rows), 0);
    EXPECT_FALSE(launch->languageConfirmBtn()->isEnabled());
    screenshot(&w, QStringLiteral("launch-language"));

    click(rows[4]);  // Deutsch
    EXPECT_EQ(onCount(launch->languageRows()), 1);
    EXPECT_TRUE(rows[4]->isOn());
    EXPECT_EQ(LanguageType::currentLanguage().fileKey, QStringLiteral("de"));
    // The panel is re-translated before Confirm.
    EXPECT_EQ(launch->languageTitleLabel()->text(), QStringLiteral("Sprache"));
    EXPECT_TRUE(launch->languageConfirmBtn()->isEnabled());
    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    EXPECT_FALSE(launch->regionConfirmBtn()->isEnabled());
    EXPECT_EQ(onCount(launch->regionRows()), 0);
    // "Other regions" on top, then the countries from A to Z.
    EXPECT_EQ(titles(launch->regionRows()), namesAsSorted(LanguageType::de));
    EXPECT_EQ(launch->regionRows().value(0)->title(), QStringLiteral("Other regions"));
    screenshot(&w, QStringLiteral("launch-region"));

    // Back returns with the choice still on, the language kept.
    click(launch->regionBackBtn());
    ASSERT_EQ(launch->scene(), TAScene::language);
    EXPECT_EQ(LanguageType::currentLanguage().fileKey, QStringLiteral("de"));
    EXPECT_TRUE(launch->languageRows()[4]->isOn());
    EXPECT_TRUE(launch->languageConfirmBtn()->isEnabled());
    click(launch->languageConfirmBtn());

    // A late logo step changes nothing.
    launch->nextPage();
    EXPECT_EQ(launch->scene(), TAScene::region);

    const auto regions = launch->regionRows();
    ASSERT_GT(regions.size(), 2);
    const QString picked = regions[2]->title();
    click(regions[2]);
    EXPECT_EQ(onCount(launch->regionRows()), 1);
    EXPECT_TRUE(launch->regionConfirmBtn()->isEnabled());
    // A double click at the end makes one main window.
    QPointer<QVMFlatButton> confirm(launch->regionConfirmBtn());
    click(confirm);
    ASSERT_TRUE(confirm);  // still there until the event loop deletes it
    click(confirm);
    TestUtil::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(w.mainViewController(), nullptr);
    EXPECT_EQ(w.findChildren<MainViewController*>().size(), 1);
    EXPECT_TRUE(Platform::UserDefaults::standard().boolValue(UserStore::launchKey));
    ASSERT_TRUE(GlobalVar::shareInstance().selectedRegion().has_value());
    EXPECT_EQ(GlobalVar::shareInstance().selectedRegion()->name, picked);
    // The first-run language stays, also once the main window is up.
    advance(2);
    EXPECT_EQ(LanguageType::currentLanguage().fileKey, QStringLiteral("de"));
}

// Offline on a first start in German: the banner speaks the language the screen shows, English on
// the language step, then the language the user taps.
// A screen reader meets each first-run list as a list named by its title, its rows in the order
// they are shown; a list longer than its room shows its scroll bar, the rows clear of it.
TEST_F(LaunchTest, TheFirstRunListsReadInScreenOrderAndShowThatTheyScroll) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    auto check = [](const QList<QVMFlatButton*>& rows, const QString& title) {
        ASSERT_GT(rows.size(), 2);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows.first()->parentWidget());
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), title);
        QList<QObject*> read;
        for (int i = 0; i < list->childCount(); ++i) read << list->child(i)->object();
        EXPECT_EQ(read, QList<QObject*>(rows.begin(), rows.end())) << "the list reads in another order than it shows";
        auto* area = qobject_cast<QScrollArea*>(rows.first()->parentWidget()->parentWidget()->parentWidget());
        ASSERT_TRUE(area);
        ASSERT_TRUE(area->isVisible());
        EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << title.toStdString();
        EXPECT_LE(rows.first()->geometry().right(), area->viewport()->width() - 1) << "the rows run under the scroll bar";
    };
    check(launch->languageRows(), launch->languageTitleLabel()->text());
    click(launch->languageRows()[0]);
    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    advance(1.0);
    check(launch->regionRows(), launch->regionTitleLabel()->text());
}

// A language tapped at the list's lower edge is brought whole into view, and shown whole again when
// the user comes back from the region step.
TEST_F(LaunchTest, TheChosenLanguageShowsWhole) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    const auto rows = launch->languageRows();
    auto* area = qobject_cast<QScrollArea*>(rows.first()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    const auto place = [area](QWidget* row) { return QRect(row->mapTo(area->viewport(), QPoint(0, 0)), row->size()); };
    QVMFlatButton* edge = nullptr;
    for (QVMFlatButton* row : rows) {
        const QRect at = place(row);
        if (at.top() < area->viewport()->height() && at.bottom() >= area->viewport()->height()) edge = row;
    }
    ASSERT_TRUE(edge) << "no row stands across the list's lower edge";
    const QString chosen = edge->title();
    // Pressed where it shows, above the edge.
    QTest::mouseClick(edge, Qt::LeftButton, Qt::NoModifier, QPoint(edge->width() / 2, 4));
    TestUtil::processEvents();
    ASSERT_TRUE(edge->isOn());
    EXPECT_TRUE(area->viewport()->rect().contains(place(edge))) << "the tapped row stays half hidden";
    screenshot(&w, QStringLiteral("launch-language-edge"));

    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    advance(1.0);
    click(launch->regionBackBtn());
    ASSERT_EQ(launch->scene(), TAScene::language);
    advance(0.5);
    TestUtil::processEvents();
    QVMFlatButton* again = rowTitled(launch->languageRows(), chosen);
    ASSERT_TRUE(again && again->isOn());
    EXPECT_TRUE(area->viewport()->rect().contains(place(again))) << "back from the regions, the chosen language is half hidden";
}

TEST_F(LaunchTest, TheOfflineBannerSpeaksTheLanguageTheScreenShows) {
    LanguageType::setCurrentLanguage(LanguageType::de);
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    TAWindowController& w = openWindow(false);
    w.resize(900, 620);
    LaunchViewController* launch = w.launchViewController();
    ASSERT_NE(launch, nullptr);
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(launch);
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    auto shows = [&](const char* language) {
        SCOPED_TRACE(language);
        TestUtil::processEvents();
        return std::make_pair(banner->messageLabel()->text(), banner->tryButton()->shownTitle());
    };
    EXPECT_EQ(launch->languageTitleLabel()->text(), QStringLiteral("Language"));
    EXPECT_EQ(shows("en"), std::make_pair(QStringLiteral("Network unavailable"), QStringLiteral("Try Again")));
    screenshot(&w, QStringLiteral("launch-offline-language-step"));
    const QStringList rows = titles(launch->languageRows());
    const qsizetype deutsch = rows.indexOf(QStringLiteral("Deutsch"));
    ASSERT_GE(deutsch, 0);
    click(launch->languageRows()[deutsch]);
    EXPECT_EQ(shows("de"), std::make_pair(QStringLiteral("Netzwerk nicht verfügbar"), QStringLiteral("Erneut versuchen")));
    // Whole, and still in the screen's corner, at its new width.
    EXPECT_EQ(banner->width(), std::max(220, banner->sizeHint().width()));
    EXPECT_EQ(banner->geometry().bottomRight(), launch->rect().bottomRight() - QPoint(6, 6));
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
}

TEST_F(LaunchTest, QuittingDuringTheFirstRunAsksAgainNextTime) {
    TAWindowController& w = openWindow(false);
    advance(1.6);
    click(w.launchViewController()->languageRows()[0]);
    click(w.launchViewController()->languageConfirmBtn());
    window.reset();
    EXPECT_FALSE(Platform::UserDefaults::standard().boolValue(UserStore::launchKey));
    TAWindowController& again = openWindow(false);
    advance(1.6);
    EXPECT_EQ(again.launchViewController()->scene(), TAScene::language);
}

TEST_F(LaunchTest, TheChooserPreselectsTheRegionButConfirmsOnlyAfterATap) {
    MainViewController& main = openMain();
    const auto all = GlobalVar::shareInstance().regionModes();
    ASSERT_GE(all.size(), 8);
    // A region far down the list as shown.
    const auto far = std::find_if(all.begin(), all.end(), [](const OVRegionModel& r) { return r.name == QStringLiteral("Vietnam"); });
    ASSERT_NE(far, all.end());
    GlobalVar::shareInstance().setSelectedRegion(*far);
    auto* chooser = new LaunchViewController(nullptr, TAScene::region);
    int confirmed = 0;
    chooser->confirm = [&confirmed] { ++confirmed; };
    ASSERT_TRUE(ViewControllerPopup::presentAsPopupViewController(&main, chooser, QSize(420, 600)));
    const auto rows = chooser->regionRows();
    // "Other regions" on top, then the countries from A to Z.
    EXPECT_EQ(titles(rows), namesAsSorted(LanguageType::en));
    EXPECT_EQ(rows.front()->title(), QStringLiteral("Other regions"));
    EXPECT_EQ(rows[1]->title(), QStringLiteral("Afghanistan"));
    EXPECT_EQ(rows.back()->title(), QStringLiteral("Zimbabwe"));
    ASSERT_EQ(onCount(rows), 1);
    QVMFlatButton* preselected = rowTitled(rows, far->name);
    ASSERT_TRUE(preselected);
    EXPECT_TRUE(preselected->isOn());
    EXPECT_FALSE(chooser->regionConfirmBtn()->isEnabled());
    advance(0.2);
    // Scrolled so the preselected row is in view.
    const QRect visible(0, chooser->regionScrollView()->verticalScrollBar()->value(), 366, chooser->regionScrollView()->viewport()->height());
    EXPECT_TRUE(visible.contains(preselected->geometry()));
    screenshot(window.get(), QStringLiteral("region-chooser-preselected"));

    click(preselected);
    EXPECT_TRUE(chooser->regionConfirmBtn()->isEnabled());
    QList<OVRegionModel> posted;
    const auto token = Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRegionDidChangeNotification), nullptr,
        [&posted](const Platform::Notification& n) { posted << n.userInfo.value(QStringLiteral("selectedRegion")).value<OVRegionModel>(); });
    QPointer<LaunchViewController> watch(chooser);
    click(chooser->regionConfirmBtn());
    Platform::NotificationCenter::defaultCenter().removeObserver(token);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(confirmed, 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].name, far->name);
    EXPECT_FALSE(watch);
}

struct PreselectedCase {
    const char* name;
    // The preselected region's row as shown, counted from 1 at the top; 0: the last row.
    int shownRow;
    bool scrolls;
};

class ChooserScroll : public ShellFixture, public ::testing::WithParamInterface<PreselectedCase> {
protected:
    // Opens the chooser with the region of the case's row preselected.
    void openChooser() {
        MainViewController& main = openMain();
        const auto all = GlobalVar::shareInstance().regionModes();
        count = int(all.size());
        ASSERT_GT(count, 20);
        shown = GetParam().shownRow > 0 ? GetParam().shownRow : count;
        const OVRegionModel region = all[LaunchViewController::regionsInShownOrder(all, LanguageType::en.locale()).value(shown - 1)];
        GlobalVar::shareInstance().setSelectedRegion(region);
        chooser = new LaunchViewController(nullptr, TAScene::region);
        chooser->confirm = [] {};
        ASSERT_TRUE(ViewControllerPopup::presentAsPopupViewController(&main, chooser, QSize(420, 600)));
        rows = chooser->regionRows();
        ASSERT_EQ(rows.size(), count);
        row = rows[shown - 1];
        ASSERT_EQ(row->title(), region.name);
        ASSERT_TRUE(row->isOn());
        bar = chooser->regionScrollView()->verticalScrollBar();
        viewHeight = chooser->regionScrollView()->viewport()->height();
    }
    bool inView() const { return QRect(0, bar->value(), 366, viewHeight).contains(row->geometry()); }
    // Where the list comes to rest: at its top, or with the preselected row the lowest in view.
    int restingValue() const {
        return GetParam().scrolls ? std::min(shown * LaunchViewController::kRowPitch - viewHeight, bar->maximum()) : 0;
    }
    // The list has come to rest where it shows the preselected row.
    bool rests() {
        return TestUtil::waitUntil([&] {
            advance(0.05);
            return bar->value() == restingValue();
        });
    }

    int count = 0;
    int shown = 0;
    LaunchViewController* chooser = nullptr;
    QList<QVMFlatButton*> rows;
    QVMFlatButton* row = nullptr;
    QScrollBar* bar = nullptr;
    int viewHeight = 0;
};

// A region among the first five rows shown opens the list at its top; from the sixth row on, the
// list is scrolled so that region is the lowest row in view.
TEST_P(ChooserScroll, APreselectedRegionFromTheSixthRowOnIsTheLowestInView) {
    openChooser();
    ASSERT_TRUE(chooser);
    if (!GetParam().scrolls) {
        advance(0.5);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_TRUE(inView());
        return;
    }
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        advance(0.05);
        return bar->value() > 0;
    }));
    EXPECT_TRUE(inView());
    // Nothing of the row below it shows whole.
    if (shown < count) {
        EXPECT_FALSE(QRect(0, bar->value(), 366, viewHeight).contains(rows[shown]->geometry()));
    }
    EXPECT_EQ(bar->value(), std::min(shown * LaunchViewController::kRowPitch - viewHeight, bar->maximum()));
}

// The list sorted anew for another language comes to rest as a list just built does, however it
// was scrolled meanwhile: the preselected region is in view again.
TEST_P(ChooserScroll, ALanguageChangeShowsThePreselectedRegionAgain) {
    openChooser();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(rests());
    // The wheel takes the list to its other end.
    const bool down = bar->value() == 0;
    QWidget* viewport = chooser->regionScrollView()->viewport();
    const QPoint at = viewport->rect().center();
    for (int i = 0; i < 5000 && bar->value() != (down ? bar->maximum() : 0); ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    ASSERT_EQ(bar->value(), down ? bar->maximum() : 0);
    ASSERT_FALSE(inView());
    LanguageType::setCurrentLanguage(LanguageType::de);
    EXPECT_TRUE(rests()) << "the list rests at " << bar->value() << ", not at " << restingValue();
    EXPECT_TRUE(inView());
    EXPECT_TRUE(row->isOn());
}

INSTANTIATE_TEST_SUITE_P(Rows, ChooserScroll,
                         ::testing::Values(PreselectedCase{"first", 1, false}, PreselectedCase{"fifth", 5, false},
                                           PreselectedCase{"sixth", 6, true}, PreselectedCase{"thirtieth", 30, true},
                                           PreselectedCase{"last", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchTest, ChooserBackClosesWithoutStoringOrConfirming) {
    MainViewController& main = openMain();
    const auto before = GlobalVar::shareInstance().selectedRegion();
    auto* chooser = new LaunchViewController(nullptr, TAScene::region);
    int confirmed = 0;
    chooser->confirm = [&confirmed] { ++confirmed; };
    ViewControllerPopup::presentAsPopupViewController(&main, chooser, QSize(420, 600));
    click(chooser->regionRows()[0]);
    QPointer<LaunchViewController> watch(chooser);
    click(chooser->regionBackBtn());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(GlobalVar::shareInstance().selectedRegion(), before);
    EXPECT_EQ(window->mainViewController(), &main);
}

// The notifications a start can post, each arriving while the window is being built: the very first
// text lookup of a first start stores the default language and announces it at once, and whatever
// that announcement sets off reaches every handler registered so far.
class FirstStartTest : public ShellFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstStartTest, OfflineWithANotificationDuringConstructionReachesTheMainWindow) {
    const QString name = QString::fromLatin1(GetParam());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    startDelegate();
    // No language is stored when the window is built.
    Platform::UserDefaults::standard().remove(QStringLiteral("langeuageKey"));
    bool posted = false;
    const auto token = Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kLanguageStateChange), nullptr, [&posted, name](const Platform::Notification&) {
            if (posted) return;
            posted = true;
            if (name == QLatin1String(kLanguageStateChange)) Platform::NotificationCenter::defaultCenter().post(name, LanguageType::en);
            else Platform::NotificationCenter::defaultCenter().post(name);
        });
    TAWindowController& w = openWindow(false);
    Platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_TRUE(posted);
    LaunchViewController* launch = w.launchViewController();
    ASSERT_NE(launch, nullptr);
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    EXPECT_EQ(launch->languageTitleLabel()->text(), QStringLiteral("Language"));
    NetworkErrorView* banner = NetworkStatusHandling::networkStatusView(launch);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());

    click(launch->languageRows()[0]);
    click(launch->languageConfirmBtn());
    click(launch->regionRows()[0]);
    click(launch->regionConfirmBtn());
    TestUtil::processEvents();
    ASSERT_NE(w.mainViewController(), nullptr);
    EXPECT_TRUE(w.mainViewController()->isVisible());
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
}

INSTANTIATE_TEST_SUITE_P(StartNotifications, FirstStartTest,
                         ::testing::Values(kLanguageStateChange, kNetworkDidBecomeUnstable, kNetworkDidBecomeStable,
                                           kRegionDidChangeNotification, kLogoutNotification, "TARVO_UserAuthenticationSucceed",
                                           kRefreshUserInfoNotification, "reachedTheMaximum"));

// ------------------------------------------------------------------ the keyboard as a step shows

class LaunchKeysTest : public KeyboardDriverFixture {
protected:
    // The keyboard lands on `expected` as the step shows, and no ring shows round it before a key
    // is used.
    void expectKeyboardWithoutRing(QWidget* expected, const char* step) {
        ASSERT_TRUE(expected) << step;
        EXPECT_TRUE(TestUtil::waitUntil([&] { return focus() == expected; }))
            << step << ": the keyboard is on " << (focus() ? focus()->objectName().toStdString() : std::string("nothing"));
        EXPECT_FALSE(AccessibilityChecks::showsFocusRing(expected)) << step << ": a ring before any key was used";
    }
    static bool rowShowsRing(MenuCellView* row) { return row->hasFocus() && row->selectedView()->styleSheet().contains(QStringLiteral("solid")); }
};

// Each step of the first run that shows hands the keyboard to its list, on the entry chosen or the
// top row, without a ring; the keys then show it. The main window that follows has it on the
// sidebar's current row.
TEST_F(LaunchKeysTest, EachFirstRunStepAndTheMainWindowHaveTheKeyboardOnTheirFirstControl) {
    TAWindowController& w = openWindow(false);
    activateMain();
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    expectKeyboardWithoutRing(launch->languageRows().value(0), "the language step");
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), launch->languageRows().value(1));
    EXPECT_TRUE(AccessibilityChecks::showsFocusRing(focus())) << "the arrow key shows the ring";

    // Deutsch picked and confirmed with the pointer.
    QVMFlatButton* deutsch = launch->languageRows().value(4);
    ASSERT_TRUE(deutsch && deutsch->title() == QStringLiteral("Deutsch"));
    click(deutsch);
    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    expectKeyboardWithoutRing(launch->regionRows().value(0), "the region step");

    // The same letter again goes on from region to region that starts with it, in the order shown.
    QList<QVMFlatButton*> startingWithG;
    for (QVMFlatButton* row : launch->regionRows()) {
        if (row->title().startsWith(QLatin1Char('G'))) startingWithG << row;
    }
    ASSERT_GE(startingWithG.size(), 4);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(typedInto(), 'g');
        TestUtil::processEvents();
        EXPECT_EQ(focus(), startingWithG[i]) << "g pressed " << i + 1 << " times";
    }
    EXPECT_TRUE(AccessibilityChecks::showsFocusRing(focus()));

    // Back with the pointer: the language step has the keyboard on the language chosen.
    click(launch->regionBackBtn());
    ASSERT_EQ(launch->scene(), TAScene::language);
    expectKeyboardWithoutRing(launch->languageRows().value(4), "the language step again");

    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    click(launch->regionRows().value(3));
    click(launch->regionConfirmBtn());
    MainViewController* main = w.mainViewController();
    ASSERT_TRUE(main);
    expectKeyboardWithoutRing(main->cell(0), "the main window after the first run");
    EXPECT_FALSE(rowShowsRing(main->cell(0)));
}

TEST_F(LaunchKeysTest, AfterTheLogoTheMainWindowHasTheKeyboardOnTheSidebar) {
    TAWindowController& w = openWindow(true);
    activateMain();
    advance(1.6);
    MainViewController* main = w.mainViewController();
    ASSERT_TRUE(main);
    expectKeyboardWithoutRing(main->cell(0), "the main window");
    EXPECT_FALSE(rowShowsRing(main->cell(0))) << "the row draws no ring before a key is used";
    screenshot(&w, QStringLiteral("main-first-focus"));
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), main->cell(1));
    EXPECT_EQ(main->menuIndex, 1);
    EXPECT_TRUE(rowShowsRing(main->cell(1))) << "the arrow key shows the ring";
}

struct FirstKeyCase {
    const char* name;
    bool returning;  // the main window after a normal start, else the first run's language step
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool clickFirst;  // a click on the screen's title before the key
};

class FirstKeyTest : public LaunchKeysTest, public ::testing::WithParamInterface<FirstKeyCase> {};

// The screen that shows first has the keyboard on its first control without a ring; the first key,
// Tab and Shift+Tab too, shows where the keyboard is. On the language step the list is the only stop
// (Confirm waits for a language), so the key leaves the keyboard on "English" and rings it there; in
// the main window Tab moves on, with the ring. A click before shows no ring.
TEST_P(FirstKeyTest, TheFirstKeyShowsWhereTheKeyboardIs) {
    const FirstKeyCase& c = GetParam();
    TAWindowController& w = openWindow(c.returning);
    activateMain();
    advance(1.6);
    QWidget* first = nullptr;
    QWidget* title = nullptr;
    if (c.returning) {
        MainViewController* main = w.mainViewController();
        ASSERT_TRUE(main);
        first = main->cell(0);
        title = main->cell(0)->window();
    } else {
        LaunchViewController* launch = w.launchViewController();
        ASSERT_EQ(launch->scene(), TAScene::language);
        first = launch->languageRows().value(0);
        ASSERT_TRUE(first && static_cast<QVMFlatButton*>(first)->title() == QStringLiteral("English"));
        EXPECT_FALSE(launch->languageConfirmBtn()->isEnabled());
        title = launch->languageTitleLabel();
    }
    expectKeyboardWithoutRing(first, c.name);
    if (c.clickFirst) {
        QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        TestUtil::processEvents();
        EXPECT_FALSE(AccessibilityChecks::showsFocusRing(focus()) || KeyboardFocusRing::ringedControl()) << "a ring after a click";
    }
    const QImage before = w.grab().toImage();
    QTest::keyClick(typedInto(), c.key, c.modifiers);
    TestUtil::processEvents();
    QWidget* now = focus();
    ASSERT_TRUE(now);
    if (!c.returning) {
        EXPECT_EQ(now, first) << "the only stop keeps the keyboard";
    }
    EXPECT_TRUE(TestUtil::waitUntil([&] {
        auto* row = qobject_cast<MenuCellView*>(now);
        return AccessibilityChecks::showsFocusRing(now) || (row && rowShowsRing(row));
    })) << "the first key shows no ring";
    if (auto* button = qobject_cast<QAbstractButton*>(now)) {
        EXPECT_TRUE(now != first || ButtonLook::hasKeyboardFocus(button));
    }
    EXPECT_NE(w.grab().toImage(), before) << "the first key changed no pixel";
    screenshot(&w, QStringLiteral("first-key-%1").arg(QLatin1String(c.name)));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FirstKeyTest,
    ::testing::Values(FirstKeyCase{"languageTab", false, Qt::Key_Tab, Qt::NoModifier, false},
                      FirstKeyCase{"languageShiftTab", false, Qt::Key_Tab, Qt::ShiftModifier, false},
                      FirstKeyCase{"languageBacktab", false, Qt::Key_Backtab, Qt::ShiftModifier, false},
                      FirstKeyCase{"languageTabAfterAClick", false, Qt::Key_Tab, Qt::NoModifier, true},
                      FirstKeyCase{"mainTab", true, Qt::Key_Tab, Qt::NoModifier, false},
                      FirstKeyCase{"mainShiftTab", true, Qt::Key_Tab, Qt::ShiftModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ the region list's order

struct RegionOrderCase {
    const char* name;
    const LanguageType* language;
    bool chooser;  // the sign-in region chooser, else the first run's region step
};

class RegionOrder : public LaunchKeysTest, public ::testing::WithParamInterface<RegionOrderCase> {};

// The region list shows "Other regions" on top and then the countries from A to Z as the
// application's language sorts their names, on screen and for a screen reader alike; typed letters
// go through it in that order, and the row they reach is scrolled into view. The first run's step
// and the sign-in chooser show the same list.
TEST_P(RegionOrder, OtherRegionsThenTheCountriesFromAToZ) {
    const RegionOrderCase& c = GetParam();
    LaunchViewController* launch = nullptr;
    if (c.chooser) {
        LanguageType::setCurrentLanguage(*c.language);
        MainViewController& main = openMain();
        activateMain();
        ASSERT_TRUE(LaunchViewController::presentRegionChooser(&main, [] {}));
        launch = main.findChild<LaunchViewController*>();
    } else {
        TAWindowController& w = openWindow(false);
        activateMain();
        launch = w.launchViewController();
        advance(1.6);
        QVMFlatButton* language = rowTitled(launch->languageRows(), c.language->description());
        ASSERT_TRUE(language);
        click(language);
        click(launch->languageConfirmBtn());
    }
    ASSERT_TRUE(launch);
    ASSERT_EQ(launch->scene(), TAScene::region);
    const QList<QVMFlatButton*> rows = launch->regionRows();
    const QStringList shown = titles(rows);
    EXPECT_EQ(shown, namesAsSorted(*c.language));
    EXPECT_EQ(shown.mid(0, 5), (QStringList{"Other regions", "Afghanistan", "Åland Islands", "Albania", "Algeria"}));
    EXPECT_EQ(shown.value(shown.size() - 1), QStringLiteral("Zimbabwe"));
    EXPECT_LT(shown.indexOf(QStringLiteral("Côte d'Ivoire")), shown.indexOf(QStringLiteral("Croatia")));
    EXPECT_LT(shown.indexOf(QStringLiteral("Réunion")), shown.indexOf(QStringLiteral("Romania")));
    // Read by a screen reader in the same order.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows.first()->parentWidget());
    ASSERT_TRUE(list);
    QStringList read;
    for (int i = 0; i < list->childCount(); ++i) read << list->child(i)->text(QAccessible::Name);
    EXPECT_EQ(read, shown);

    // Typed letters go from region to region starting with them, in the order shown.
    ASSERT_TRUE(tabUntil([&rows](QWidget* f) { return rows.contains(f); }, 10));
    press(Qt::Key_Home);
    ASSERT_EQ(focus(), rows.first());
    QScrollArea* area = launch->regionScrollView();
    for (const char* expected : {"Afghanistan", "Åland Islands", "Albania"}) {
        QTest::keyClick(typedInto(), 'a');
        TestUtil::processEvents();
        EXPECT_EQ(focus(), rowTitled(rows, QString::fromUtf8(expected))) << "a typed to reach " << expected;
    }
    advance(1.5);
    for (const char* expected : {"Zambia", "Zimbabwe"}) {
        QTest::keyClick(typedInto(), 'z');
        TestUtil::processEvents();
        ASSERT_EQ(focus(), rowTitled(rows, QString::fromUtf8(expected))) << "z typed to reach " << expected;
        const QRect at(focus()->mapTo(area->viewport(), QPoint(0, 0)), focus()->size());
        EXPECT_TRUE(area->viewport()->rect().contains(at)) << expected << " is not scrolled into view";
        EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    }
    EXPECT_GT(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum() / 2) << "the list was not scrolled down";
}

INSTANTIATE_TEST_SUITE_P(Languages, RegionOrder,
                         ::testing::Values(RegionOrderCase{"firstRunEnglish", &LanguageType::en, false},
                                           RegionOrderCase{"firstRunGerman", &LanguageType::de, false},
                                           RegionOrderCase{"chooserEnglish", &LanguageType::en, true},
                                           RegionOrderCase{"chooserGerman", &LanguageType::de, true},
                                           RegionOrderCase{"chooserJapanese", &LanguageType::ja, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list is sorted for showing only: the region list itself, which everything taking "the first
// region that matches" walks, keeps its order, and a region chosen from the sorted list is stored
// and comes back as before.
TEST_F(LaunchTest, TheSortedListLeavesTheFirstMatchesAsTheyWere) {
    MainViewController& main = openMain();
    auto firstWith = [](const QString& value) {
        for (const auto& r : GlobalVar::shareInstance().regionModes()) {
            if (r.value == value) return r.name;
        }
        return QString();
    };
    const QList<OVRegionModel> before = GlobalVar::shareInstance().regionModes();
    for (const QString& name : {QStringLiteral("United States"), QStringLiteral("Finland"), QStringLiteral("Western Sahara")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(LaunchViewController::presentRegionChooser(&main, [] {}));
        auto* chooser = main.findChild<LaunchViewController*>();
        ASSERT_TRUE(chooser);
        QVMFlatButton* row = rowTitled(chooser->regionRows(), name);
        ASSERT_TRUE(row);
        click(row);
        click(chooser->regionConfirmBtn());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(GlobalVar::shareInstance().selectedRegion());
        EXPECT_EQ(GlobalVar::shareInstance().selectedRegion()->name, name);
        EXPECT_EQ(GlobalVar::shareInstance().regionModes(), before) << "the region list changed its order";
    }
    EXPECT_EQ(before.first().name, QStringLiteral("Afghanistan"));
    EXPECT_EQ(before.last().name, QStringLiteral("Other regions"));
    // The calling-code menu's and the stored code's first match, and the fallback.
    EXPECT_EQ(firstWith(QStringLiteral("1")), QStringLiteral("Canada"));
    EXPECT_EQ(firstWith(QStringLiteral("358")), QStringLiteral("Åland Islands"));
    EXPECT_EQ(firstWith(QStringLiteral("212")), QStringLiteral("Morocco"));
    EXPECT_EQ(firstWith(QStringLiteral("0")), QStringLiteral("Other regions"));
}

// The order follows the language: the same names sorted as each language sorts them, the fallback
// entry always on top, entries of equal names in the list's order.
TEST(RegionShownOrder, TheFallbackFirstThenTheNamesAsTheLanguageSortsThem) {
    auto region = [](const char* name, const char* value) {
        return OVRegionModel::instance(QString::fromUtf8(name), QString::fromLatin1(value), QString());
    };
    struct Case {
        const char* name;
        QList<OVRegionModel> regions;
        const LanguageType* language;
        QList<int> expected;
    };
    const QList<OVRegionModel> mixed{region("zulu", "1"), region("Other regions", "0"), region("Alpha", "2"), region("Älpha", "3"),
                                     region("beta", "4"), region("Alpha", "5")};
    // Two cities whose order differs between pinyin (Simplified Chinese) and stroke count
    // (Traditional Chinese): 北 (běi, 5 strokes) and 上 (shàng, 3 strokes).
    const QList<OVRegionModel> cities{region("上海", "1"), region("北京", "2")};
    const Case cases[] = {
        {"case and accents", mixed, &LanguageType::en, {1, 2, 5, 3, 4, 0}},
        {"German", mixed, &LanguageType::de, {1, 2, 5, 3, 4, 0}},
        {"pinyin", cities, &LanguageType::zh, {1, 0}},
        {"strokes", cities, &LanguageType::HK, {0, 1}},
        {"empty", {}, &LanguageType::en, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchViewController::regionsInShownOrder(c.regions, c.language->locale()), c.expected) << c.name;
    }
}

// ------------------------------------------------------------------ the lists and the window's size

struct ListRoomCase {
    const char* name;
    TAScene step;
    int smallest;
    // From the buttons' lower edge to the screen's bottom.
    int bottomRoom;
};

class ListRoom : public ShellFixture, public ::testing::WithParamInterface<ListRoomCase> {};

// Each list takes the room its panel has down to near the window's bottom, growing with the window
// and shrinking back with it, never below its height on the smallest window; its scroll bar shows
// only while the rows do not all fit.
TEST_P(ListRoom, TheListGrowsAndShrinksWithTheWindow) {
    const ListRoomCase& c = GetParam();
    TAWindowController& w = openWindow(false);
    w.resize(900, 620);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    if (c.step == TAScene::region) {
        click(launch->languageRows().value(0));
        click(launch->languageConfirmBtn());
    }
    ASSERT_EQ(launch->scene(), c.step);
    const QList<QVMFlatButton*> rows = c.step == TAScene::region ? launch->regionRows() : launch->languageRows();
    ASSERT_FALSE(rows.isEmpty());
    QWidget* viewport = rows.first()->parentWidget()->parentWidget();
    auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
    ASSERT_TRUE(area);
    QWidget* lowest = c.step == TAScene::region ? launch->regionConfirmBtn() : launch->languageConfirmBtn();
    int heightBefore = 0;
    int atSmallest = -1;
    for (const QSize size : {QSize(900, 620), QSize(1400, 1000), QSize(900, 620)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w.resize(size);
        ASSERT_TRUE(TestUtil::waitUntil([&] { return launch->size() == size && area->height() >= c.smallest; }));
        TestUtil::processEvents();
        const int bottom = lowest->mapTo(launch, QPoint(0, lowest->height())).y();
        EXPECT_GE(area->height(), c.smallest);
        if (area->height() > c.smallest) {
            EXPECT_EQ(bottom, size.height() - c.bottomRoom) << "the panel reaches near the bottom";
        } else {
            EXPECT_GE(bottom, size.height() - c.bottomRoom);
        }
        EXPECT_LE(bottom, size.height()) << "the buttons show whole";
        if (size.height() > 620) {
            EXPECT_GT(area->height(), heightBefore) << "the list grew with the window";
        }
        if (size == QSize(900, 620) && c.step == TAScene::language) {
            EXPECT_EQ(area->height(), c.smallest) << "as on the smallest window";
        }
        if (size == QSize(900, 620) && atSmallest >= 0) {
            EXPECT_EQ(area->height(), atSmallest) << "back as it was";
        }
        if (size == QSize(900, 620)) atSmallest = area->height();
        heightBefore = area->height();
        const bool cut = int(rows.size()) * LaunchViewController::kRowPitch > viewport->height();
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), cut);
        EXPECT_LE(rows.first()->geometry().right(), viewport->width() - 1) << "the rows run under the scroll bar";
        if (!cut) {
            EXPECT_EQ(rows.first()->width(), 360);
            // Between the rows and below them the list shows the screen's own dark background, the
            // rows' document as well as the room below it.
            const QImage shot = w.grab().toImage();
            QWidget* document = rows.last()->parentWidget();
            for (const int under : {5, 40}) {
                const QPoint below = document->mapTo(&w, rows.last()->geometry().bottomLeft() + QPoint(rows.last()->width() / 2, under));
                ASSERT_TRUE(area->rect().contains(area->mapFrom(&w, below)));
                EXPECT_EQ(shot.pixelColor(below), NSColor::_212121()) << under << " px under the last row";
            }
        }
        screenshot(&w, QStringLiteral("launch-room-%1-%2").arg(QLatin1String(c.name)).arg(size.height()));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ListRoom,
                         ::testing::Values(ListRoomCase{"language", TAScene::language, 260, 100},
                                           ListRoomCase{"region", TAScene::region, 328, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

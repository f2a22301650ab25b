#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/ConfirmSheetView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Components/ClickableTextView.h"
#include "Components/CursorTextView.h"
#include "Components/MacToggle.h"
#include "Components/NetworkMonitor.h"
#include "Components/ProgressView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Device/View/EQModeView.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Components/QVMFlatButton.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Settings/SettingViewController.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Extensions/TabOrder.h"
#include "View/NetworkErrorView.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Manager/TVOTAManager.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UrlOpener.h"
#include "Platform/UserDefaults.h"
#include "common/LanguageType.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/Typography.h"
#include "Extensions/ViewAccessibility.h"
#include "support/AccessibilityChecks.h"
#include "support/PixelChecks.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

void activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    TestUtil::processEvents();
}

class KeyboardTest : public ShellFixture {
protected:
    // The fake clock in small steps, with real time for the local backend's answers, until `done`.
    bool pump(const std::function<bool()>& done, double fakeSeconds = 15) {
        return TestUtil::pumpUntil([this](double s) { advance(s); }, done, fakeSeconds, 0.05, 5);
    }
    // The main window with a Kivo480 and its Dialon, each sidebar page shown in turn for `check`.
    MainViewController& onEveryPage(const std::function<void(MainViewController&, int)>& check) {
        MainViewController& main = openMain();
        EXPECT_TRUE(plugKivo480WithDialon());
        activate(window.get());
        for (int row = 0; row < MainViewController::kRowCount; ++row) {
            SCOPED_TRACE(row);
            click(main.cell(row));
            advance(1);
            TestUtil::processEvents();
            check(main, row);
        }
        return main;
    }
    // The main window with a Kivo480 and its Dialon, active, on the Software Updates page.
    UpdatesController* openUpdatesPage() {
        MainViewController& main = openMain();
        EXPECT_TRUE(plugKivo480WithDialon());
        activate(window.get());
        click(main.cell(2));
        return qobject_cast<UpdatesController*>(main.page(2));
    }
    // On the Software Updates page with an update offered, a row whose "Update now" can be pressed
    // (one with "Beta" beside it too, when asked).
    UpdatesDeviceCell* offeredRow(bool withBeta = false) {
        offerFirmwareUpdate();
        UpdatesController* updates = openUpdatesPage();
        if (!updates) return nullptr;
        UpdatesDeviceCell* offered = nullptr;
        pump([&offered, updates, withBeta] {
            for (UpdatesDeviceCell* c : updates->cells()) {
                const bool offers = c->updateBtn()->isVisible() && c->updateBtn()->isEnabled() && c->updateBtn()->text() == localizable(QStringLiteral("Update now"));
                if (offers && (!withBeta || c->betaBtn()->isVisible())) offered = c;
            }
            return offered != nullptr;
        });
        return offered;
    }
};

// Tab, as often as it takes, until `wanted` holds for the focused widget.
bool tabUntil(const std::function<bool(QWidget*)>& wanted, int limit = 80) {
    for (int i = 0; i < limit; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && wanted(focus)) return true;
        QWidget* target = focus ? focus : QApplication::activeWindow();
        if (!target) return false;
        QTest::keyClick(target, Qt::Key_Tab);
    }
    QWidget* focus = QApplication::focusWidget();
    return focus && wanted(focus);
}

void press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

TEST_F(KeyboardTest, TheSidebarIsOneTabStopWithItsRingAndTheArrowsMoveThroughIt) {
    MainViewController& main = openMain();
    activate(window.get());
    // The window opens with the keyboard on the selected row, its ring showing once a key is used.
    ASSERT_TRUE(TestUtil::waitUntil([&main] { return QApplication::focusWidget() == main.cell(0); }));
    EXPECT_FALSE(main.cell(0)->selectedView()->styleSheet().contains(QStringLiteral("border: 2px")));
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), main.cell(0));
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), main.cell(0));
    EXPECT_TRUE(main.cell(0)->selectedView()->styleSheet().contains(QStringLiteral("border: 2px")));
    for (int row = 1; row < MainViewController::kRowCount; ++row) {
        press(Qt::Key_Down);
        EXPECT_EQ(main.menuIndex, row);
        EXPECT_EQ(QApplication::focusWidget(), main.cell(row));
        EXPECT_TRUE(main.cell(row)->selectedView()->styleSheet().contains(QStringLiteral("border: 2px")));
        EXPECT_FALSE(main.cell(row - 1)->selectedView()->styleSheet().contains(QStringLiteral("border: 2px")));
        EXPECT_TRUE(main.page(row)->isVisible());
    }
    press(Qt::Key_Down);  // the last row stays
    EXPECT_EQ(main.menuIndex, MainViewController::kRowCount - 1);
    press(Qt::Key_Up);
    EXPECT_EQ(main.menuIndex, MainViewController::kRowCount - 2);
    // One Tab stop: Tab leaves the sidebar, Backtab comes back to the selected row.
    press(Qt::Key_Tab);
    EXPECT_FALSE(qobject_cast<MenuCellView*>(QApplication::focusWidget()));
    ASSERT_TRUE(tabUntil([](QWidget* w) { return qobject_cast<MenuCellView*>(w) != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), main.cell(MainViewController::kRowCount - 2));
    // The rows are named as they read, in the current language.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main.cell(2))->text(QAccessible::Name), QStringLiteral("Updates"));
    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main.cell(3))->text(QAccessible::Name), main.cell(3)->textLabel()->text());
    EXPECT_NE(main.cell(3)->textLabel()->text(), QStringLiteral("Settings"));
    screenshot(window.get(), QStringLiteral("keyboard-sidebar"));
}

// A row clicked while a control of the page it leaves has the focus takes the focus itself, without
// the ring: the page's control going away must not hand the focus on as a Tab would. The keyboard
// then goes on from the clicked row with its ring.
TEST_F(KeyboardTest, ARowClickedAwayFromAFocusedPageControlShowsNoRing) {
    MainViewController& main = openMain();
    activate(window.get());
    clickAt(centreOf(main.cell(4)));
    auto* help = qobject_cast<HelpViewController*>(main.page(4));
    ASSERT_TRUE(help);
    QPushButton* question = help->qaView()->openButton(1);
    clickAt(centreOf(question));
    TestUtil::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), question) << "the question's arrow takes the focus when clicked";
    clickAt(centreOf(main.cell(1)));
    TestUtil::processEvents();
    EXPECT_EQ(main.menuIndex, 1);
    EXPECT_EQ(QApplication::focusWidget(), main.cell(1));
    EXPECT_FALSE(main.cell(1)->selectedView()->styleSheet().contains(QStringLiteral("border: 2px"))) << "a click rang the row";
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr);
    press(Qt::Key_Down);
    EXPECT_EQ(main.menuIndex, 2);
    EXPECT_TRUE(main.cell(2)->selectedView()->styleSheet().contains(QStringLiteral("border: 2px")));
}

TEST_F(KeyboardTest, ASwitchTakesTheKeyboardSpaceTogglesItAndItReadsAsACheckBox) {
    MainViewController& main = openMain();
    click(main.cell(3));
    activate(window.get());
    ASSERT_TRUE(tabUntil([](QWidget* w) { return qobject_cast<MacToggle*>(w) != nullptr; }));
    auto* toggle = qobject_cast<MacToggle*>(QApplication::focusWidget());
    ASSERT_TRUE(toggle->isOn());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name),
              QStringLiteral("Keep Tarvo Studio running in the system tray when the window is closed"));
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_TRUE(iface->state().checked);
    EXPECT_TRUE(iface->state().focused);

    press(Qt::Key_Space);
    advance(0.4);
    TestUtil::processEvents();

    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(iface->state().checked);
    // The change went where a click's goes.
    EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_quit")), 2);
    screenshot(window.get(), QStringLiteral("keyboard-switch"));
}

// A switch is no place where nothing starts: wherever a control goes from under the keyboard on the
// Dialon's settings and on the Settings page (each Tab stop in turn), the place the keyboard is
// handed to is never a switch or a choice, which Space or Return there would change ("Button
// sounds", after a failed prompt-language change).
TEST_F(KeyboardTest, AControlGoneFromUnderTheKeyboardIsNeverFollowedByASwitch) {
    MainViewController& main = openMain();
    DeviceTile* tile = bringUpDialon(main);
    ASSERT_TRUE(tile);
    activate(window.get());
    click(tile->mainImageButton());
    DeviceDetailViewController* detail = nullptr;
    ASSERT_TRUE(pump([&detail, this] {
        detail = window->findChild<DeviceDetailViewController*>();
        return detail && detail->isVisible() && detail->dialonSettingViewIfBuilt();
    }));
    advance(1);
    TestUtil::processEvents();
    const auto checkPage = [](QWidget* page, const char* where) {
        int switches = 0;
        for (QWidget* stop : TabOrder::stopsIn(page, true)) {
            QAccessibleInterface* own = QAccessible::queryAccessibleInterface(stop);
            if (own && own->role() == QAccessible::CheckBox) ++switches;
            QWidget* to = TabOrder::landingFor(stop);
            QAccessibleInterface* iface = to ? QAccessible::queryAccessibleInterface(to) : nullptr;
            if (!iface) continue;
            EXPECT_FALSE(iface->role() == QAccessible::CheckBox || iface->role() == QAccessible::RadioButton || iface->state().checkable)
                << where << ": from \"" << (own ? AccessibilityChecks::nameOf(own) : QString()).toStdString() << "\" to the switch \""
                << iface->text(QAccessible::Name).toStdString() << "\"";
        }
        EXPECT_GT(switches, 0) << where << ": no switch met";
    };
    checkPage(detail, "the Dialon's settings");
    click(main.cell(3));
    advance(1);
    TestUtil::processEvents();
    checkPage(main.page(3), "the Settings page");
}

TEST_F(KeyboardTest, ADeviceOpensFromTheKeyboardAndItsPromptLanguagesAreTheBackendsNames) {
    MainViewController& main = openMain();
    ASSERT_TRUE(plugKivo480WithDialon());
    activate(window.get());
    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_NE(devices, nullptr);
    ASSERT_FALSE(devices->tiles().empty());
    ASSERT_TRUE(tabUntil([](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == QLatin1String("Dialon"); }));
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), nullptr);  // the picture draws its own ring
    press(Qt::Key_Space);
    TestUtil::processEvents();
    DeviceDetailViewController* detail = nullptr;
    ASSERT_TRUE(pump(
        [&detail, this] {
            for (auto* d : window->findChildren<DeviceDetailViewController*>()) {
                if (d->isVisible() && d->dialonSettingViewIfBuilt()) detail = d;
            }
            return detail && detail->dialonSettingViewIfBuilt()->soundPromptLanguagePopupButton()->count() > 1;
        }));
    QComboBox* languages = detail->dialonSettingViewIfBuilt()->soundPromptLanguagePopupButton();
    EXPECT_EQ(languages->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(languages->itemText(1), QStringLiteral("Deutsch"));
    screenshot(window.get(), QStringLiteral("keyboard-device"));
}

TEST_F(KeyboardTest, TheBetaCodeFieldHasTheKeyboardReturnConfirmsAndEscapeLeaves) {
    MainViewController& main = openMain();
    ASSERT_TRUE(plugKivo480WithDialon());
    activate(window.get());
    main.cell(0)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    auto* updates = qobject_cast<UpdatesController*>(main.page(2));
    ASSERT_NE(updates, nullptr);
    QPushButton* beta = nullptr;
    ASSERT_TRUE(pump(
        [&] {
            for (UpdatesDeviceCell* c : updates->cells()) {
                if (c->betaBtn()->isVisible()) beta = c->betaBtn();
            }
            return beta != nullptr;
        }));
    ASSERT_TRUE(tabUntil([beta](QWidget* w) { return w == beta; }));
    press(Qt::Key_Space);
    TestUtil::processEvents();
    QPointer<UpdateBetaView> sheet = updates->betaView();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), sheet->inputView()->textField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BETA-7"));
    backend.clearRequests();
    press(Qt::Key_Return);
    ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requestsTo(QStringLiteral("/app/firmware/beta/latest")).isEmpty(); }));
    ASSERT_TRUE(TestUtil::waitUntil([&sheet] { return sheet && !sheet->isRequesting(); }));
    screenshot(window.get(), QStringLiteral("keyboard-beta"));
    if (sheet && sheet->isVisible()) {
        sheet->inputView()->textField()->setFocus();
        press(Qt::Key_Escape);
        advance(0.5);
        TestUtil::processEvents();
        EXPECT_TRUE(!sheet || !sheet->isVisible());
    }
}

// The row of a list the keyboard is on lies wholly inside the list's visible part.
bool shownWhole(QScrollArea* list, QWidget* row) {
    const QRect inViewport(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    return list->viewport()->rect().contains(inViewport);
}

TEST_F(KeyboardTest, TheRegionListIsWalkedTopDownAndTheRowTheKeyboardIsOnIsInView) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    activate(&w);
    {
        // The language list is made from its bottom row up; Tab still enters it at its top row and
        // Down goes down.
        QList<QVMFlatButton*> languages = launch->languageRows();
        std::sort(languages.begin(), languages.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        ASSERT_GT(languages.size(), 2);
        ASSERT_TRUE(tabUntil([&languages](QWidget* f) { return languages.contains(f); }));
        EXPECT_EQ(QApplication::focusWidget(), languages[0]);
        press(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), languages[1]);
    }
    click(launch->languageRows()[0]);
    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    activate(&w);
    const QList<QVMFlatButton*> rows = launch->regionRows();  // top to bottom
    ASSERT_GT(rows.size(), 8);
    QScrollArea* list = launch->regionScrollView();
    // Tab from above the list reaches its top row first; Down goes down it.
    ASSERT_TRUE(tabUntil([&rows](QWidget* f) { return rows.contains(f); }));
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    EXPECT_TRUE(shownWhole(list, rows[1]));
    // End reaches the bottom row, scrolled into view; Backtab from the buttons below comes back to it.
    press(Qt::Key_End);
    ASSERT_EQ(QApplication::focusWidget(), rows.back());
    EXPECT_TRUE(shownWhole(list, rows.back()));
    launch->regionBackBtn()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 6 && !rows.contains(QApplication::focusWidget()); ++i) press(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), rows.back());
    EXPECT_TRUE(shownWhole(list, rows.back()));
    // Space picks the row the user sees.
    press(Qt::Key_Space);
    EXPECT_TRUE(rows.back()->isOn());
    EXPECT_TRUE(launch->regionConfirmBtn()->isEnabled());
    screenshot(&w, QStringLiteral("keyboard-region"));
}

// Every page walked with Tab from the sidebar round to it again, keys typed into the window: the
// walk goes from the sidebar to the title bar's buttons, then through the page in reading order
// (on Software Updates a box with an update offered and "Beta" beside "Release notes"), and never
// stops on a scroll area.
TEST_F(KeyboardTest, TabWalksEveryPageInReadingOrderAndNoScrollAreaIsAStop) {
    offerFirmwareUpdate();
    onEveryPage([this](MainViewController& main, int row) {
        UpdatesDeviceCell* offered = nullptr;
        if (auto* updates = qobject_cast<UpdatesController*>(main.page(row))) {
            ASSERT_TRUE(pump([&offered, updates] {
                for (UpdatesDeviceCell* c : updates->cells()) {
                    if (c->betaBtn()->isVisible() && c->usbReleaseNote()->isVisible()) offered = c;
                }
                return offered != nullptr;
            })) << "a box with Beta and Release notes";
        }
        const QStringList areas = AccessibilityChecks::scrollAreaStops(window.get());
        EXPECT_TRUE(areas.isEmpty()) << areas.join(QLatin1Char('\n')).toStdString();
        main.cell(row)->setFocus(Qt::TabFocusReason);
        QList<QWidget*> walk;
        QList<QWidget*> titleBar;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QWidget* now = window->focusWidget();
            if (!now || qobject_cast<MenuCellView*>(now)) break;
            // A text and a list of records (an item view, walked by its arrows) scroll and are stops.
            ASSERT_FALSE(qobject_cast<QAbstractScrollArea*>(now) && !now->inherits("QTextEdit") && !now->inherits("QPlainTextEdit") &&
                         !now->inherits("QAbstractItemView"))
                << "Tab stopped on a scroll area";
            if (main.page(row)->isAncestorOf(now)) {
                walk << now;
            } else {
                EXPECT_TRUE(walk.isEmpty()) << "the title bar's " << now->objectName().toStdString() << " after the page";
                titleBar << now;
            }
        }
        // The title bar's buttons shown on the page, left to right ("Sign in" and "Sign up" for a
        // guest on My Devices).
        QList<QWidget*> shown;
        for (QWidget* b : {main.loginButton(), main.signUpButton(), main.logtouButton(), main.checkUpdateButton()}) {
            if (b->isVisible() && b->isEnabled()) shown << b;
        }
        if (row == 0) {
            EXPECT_TRUE(shown.contains(main.loginButton()));
        }
        EXPECT_EQ(titleBar, shown);
        if (offered) {
            EXPECT_TRUE(walk.contains(offered->betaBtn()));
            EXPECT_TRUE(walk.contains(offered->usbReleaseNote()));
        }
        const QStringList against = AccessibilityChecks::stepsAgainstLayout(walk);
        EXPECT_TRUE(against.isEmpty()) << against.join(QLatin1Char('\n')).toStdString();
    });
}

struct RingCase {
    const char* name;
    ClickableTextView* (LoginViewController::*control)() const;
};

class SignInRing : public KeyboardTest, public ::testing::WithParamInterface<RingCase> {};

// The links of the sign-in form's texts are Tab stops; the one the keyboard is on has the focus ring
// drawn round it on the shown window.
TEST_P(SignInRing, TheLinkTheKeyboardIsOnHasItsRing) {
    MainViewController& main = openMain();
    activate(window.get());
    click(main.loginButton());
    advance(1);
    TestUtil::processEvents();
    LoginViewController* form = window->findChild<LoginViewController*>();
    ASSERT_TRUE(form && form->isVisible());
    ClickableTextView* text = (form->*GetParam().control)();
    ASSERT_TRUE(text->isVisible());
    ASSERT_FALSE(text->linkStops().isEmpty());
    QWidget* link = text->linkStops().front();
    bool reached = false;
    for (int i = 0; i < 20 && !reached; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        reached = window->focusWidget() == link;
    }
    ASSERT_TRUE(reached) << "Tab reaches the link";
    TestUtil::processEvents();
    const QImage focused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    screenshot(window.get(), QStringLiteral("keyboard-signin-ring-") + QLatin1String(GetParam().name));
    // Tab goes through the text's other links, then on.
    for (int i = 0; i < 4 && text->isAncestorOf(window->focusWidget()); ++i) QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    TestUtil::processEvents();
    ASSERT_FALSE(text->isAncestorOf(window->focusWidget()));
    const QImage unfocused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(focused.size(), window->size()) << "grabbed at one pixel a point";
    EXPECT_GE(ringPixelsAround(link, focused, unfocused), link->width() + link->height()) << "a ring round the link";
}

INSTANTIATE_TEST_SUITE_P(Texts, SignInRing,
                         ::testing::Values(RingCase{"agreement", &LoginViewController::agreementTextView},
                                           RingCase{"sign_up", &LoginViewController::signUpTextView}),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

struct LinkCase {
    const char* name;
    ClickableTextView* (LoginViewController::*control)() const;
    const char* link;
    const char* articleType;  // the article the link opens; none: the sign-up form
};

class SignInLinks : public KeyboardTest, public ::testing::WithParamInterface<LinkCase> {};

// Tab steps through the links of the sign-in form's texts and Return follows the one the keyboard
// is on as a click does: the agreement's links open their article's web address, "Sign up" opens
// the sign-up form in place of the sign-in form.
TEST_P(SignInLinks, ReturnFollowsTheLinkTheKeyboardIsOn) {
    const LinkCase c = GetParam();
    QList<QUrl> opened;
    Platform::UrlOpener::handler() = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    MainViewController& main = openMain();
    activate(window.get());
    click(main.loginButton());
    advance(1);
    TestUtil::processEvents();
    QPointer<LoginViewController> form = window->findChild<LoginViewController*>();
    ASSERT_TRUE(form && form->isVisible());
    ClickableTextView* text = (form->*c.control)();
    const QString link = QString::fromLatin1(c.link);
    bool onLink = false;
    for (int i = 0; i < 24 && !onLink; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        auto* stop = qobject_cast<QAbstractButton*>(window->focusWidget());
        onLink = stop && text->linkStops().contains(stop) && stop->text() == link;
    }
    ASSERT_TRUE(onLink) << "Tab reaches the link " << c.link;
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), window->focusWidget());
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    TestUtil::processEvents();
    if (c.articleType) {
        ASSERT_TRUE(TestUtil::waitUntil([&opened] { return !opened.isEmpty(); })) << "the article's address went to the opener";
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://docs.invalid/doc"))});
        EXPECT_EQ(backend.lastRequest(QStringLiteral("/app/homePage/sysArticle"))->queryValue(QStringLiteral("type")),
                  QString::fromLatin1(c.articleType));
        EXPECT_TRUE(form && form->isVisible()) << "the sign-in form stays";
    } else {
        advance(1);
        TestUtil::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull() || !form->isVisible());
        auto* signUp = window->findChild<VerifyAccountViewController*>();
        ASSERT_TRUE(signUp);
        EXPECT_TRUE(signUp->isVisible()) << "the sign-up form is shown";
        EXPECT_TRUE(opened.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Links, SignInLinks,
                         ::testing::Values(LinkCase{"user_agreement", &LoginViewController::agreementTextView, "user agreement", "1"},
                                           LinkCase{"privacy_policy", &LoginViewController::agreementTextView, "privacy policy", "2"},
                                           LinkCase{"sign_up", &LoginViewController::signUpTextView, "Sign up", nullptr}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The sheet shown in its own window over the main window, if any.
template <class T>
T* shownSheet() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* sheet = qobject_cast<T*>(w); sheet && sheet->isVisible()) return sheet;
    }
    return nullptr;
}

// A sheet of type T is shown (as `sheet`) and the control the keyboard is on in it shows its ring.
template <class T>
bool shownWithRing(T*& sheet) {
    sheet = shownSheet<T>();
    return sheet && AccessibilityChecks::showsFocusRing(sheet->focusWidget());
}

// A sheet in its own window opened from the keyboard hands its first control the focus as the keys
// do, so its ring shows: the release notes opened with Space on "Update". Opened with the mouse,
// the first control has no ring.
TEST_F(KeyboardTest, ASheetOpenedFromTheKeyboardShowsTheRingOnItsFirstControl) {
    UpdatesDeviceCell* offered = offeredRow();
    ASSERT_NE(offered, nullptr);
    // With the mouse: no ring.
    click(offered->updateBtn());
    ASSERT_TRUE(pump([] { return shownSheet<UpdateReleaseNotesAlert>() && shownSheet<UpdateReleaseNotesAlert>()->focusWidget(); }, 2));
    EXPECT_FALSE(AccessibilityChecks::showsFocusRing(shownSheet<UpdateReleaseNotesAlert>()->focusWidget()));
    QTest::keyClick(shownSheet<UpdateReleaseNotesAlert>()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(pump([] { return !shownSheet<UpdateReleaseNotesAlert>(); }, 2));
    activate(window.get());

    press(Qt::Key_Tab);  // off "Update", which the click had given the keyboard, and round to it
    ASSERT_TRUE(tabUntil([offered](QWidget* w) { return w == offered->updateBtn(); }));
    press(Qt::Key_Space);
    UpdateReleaseNotesAlert* notes = nullptr;
    ASSERT_TRUE(pump([&notes] { return shownWithRing(notes); }, 2)) << "the release notes' first control has its ring";
    screenshot(notes, QStringLiteral("keyboard-release-notes"));
}

// A row's button is a Tab stop where it offers an update; "Check failed" and "Up to date" only
// read as the row's state and Tab passes them by (the page's "Check for available updates" asks again).
TEST_F(KeyboardTest, TabPassesTheUpdatesRowsThatHaveNothingToPress) {
    // The devices' checks fail first: their versions are unknown, and their checks failed.
    FakeBackend::Reply broken;
    broken.status = 500;
    broken.body = "oops";
    broken.contentType = "text/plain";
    backend.setReply(QStringLiteral("/app/firmware/latest"), broken);
    auto* updates = openUpdatesPage();
    ASSERT_NE(updates, nullptr);
    MainViewController& main = *window->mainViewController();
    // The rows showing `state`, once at least two do (the dongle and the headset).
    auto rowsShowing = [updates](const QString& state) {
        QList<QWidget*> rows;
        for (UpdatesDeviceCell* c : updates->cells()) {
            if (c->updateBtn()->isVisible() && c->updateBtn()->text() == state) rows << c->updateBtn();
        }
        return rows;
    };
    auto tabStopsOn = [this, &main](const QList<QWidget*>& rows) {
        QStringList met;
        main.cell(2)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 60; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = window->focusWidget();
            if (!now || qobject_cast<MenuCellView*>(now)) break;
            if (rows.contains(now)) met << static_cast<QPushButton*>(now)->text();
        }
        return met;
    };
    for (const QString& state : {QStringLiteral("Check failed"), QStringLiteral("Up to date")}) {
        if (state == QStringLiteral("Up to date")) {
            backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, {}, QJsonObject{{QStringLiteral("currentLatest"), true}});
            updates->updateDevices();
        }
        ASSERT_TRUE(pump([&] { return rowsShowing(state).size() >= 2; })) << state.toStdString();
        const QStringList stops = tabStopsOn(rowsShowing(state));
        EXPECT_TRUE(stops.isEmpty()) << "Tab stopped on " << stops.join(QStringLiteral(", ")).toStdString();
    }
}

// ------------------------------------------------------------------ what a screen reader reads

// The screens a user reaches, each walked whole by the accessibility check.
enum class Screen {
    pages, deviceSettings, deviceEQ, help, signIn, releaseNotes, updateConfirm, betaCode, updateProgress, updateFailedInPlace,
    updateFailedAlert, offlineBanner, account, editAccount, registerProduct, feedback, deleteAccountQuestion, signOut, languageChoice, regionChoice
};
struct ScreenCase {
    const char* name;
    Screen screen;
    // The language shown, English where none is given.
    const LanguageType* language = nullptr;
};

class ScreenReaderWalk : public KeyboardTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // What a screen reader is told is heard from the start, the window's making included.
    void SetUp() override {
        KeyboardTest::SetUp();
        if (GetParam().language) LanguageType::setCurrentLanguage(*GetParam().language);
        told = std::make_unique<AccessibilityChecks::ToldEvents>();
        ASSERT_TRUE(told->isListening()) << "Qt's accessibility could not be turned on";
    }
    // Told only what shows, and all of it: no focus on an object not shown, every change of a
    // shown control's role, name or state told, the keyboard told once per press.
    void TearDown() override {
        if (told) {
            const QStringList found = told->problems();
            EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString() << "\n-- heard:\n"
                                         << told->heard().join(QLatin1Char('\n')).toStdString();
            told.reset();
        }
        KeyboardTest::TearDown();
    }
    void settle(double seconds = 1) {
        advance(seconds);
        TestUtil::processEvents();
    }
    void expectNothingMissed(const char* where) {
        SCOPED_TRACE(where);
        QStringList found = AccessibilityChecks::problems();
        found << AccessibilityChecks::namesWithoutTheirSpaces();
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
    std::unique_ptr<AccessibilityChecks::ToldEvents> told;
    // The device settings of the Dialon, opened from its tile.
    DeviceDetailViewController* openDialonSettings(MainViewController& main) {
        DeviceTile* tile = bringUpDialon(main);
        if (!tile) return nullptr;
        activate(window.get());
        click(tile->mainImageButton());
        DeviceDetailViewController* detail = nullptr;
        pump([&detail, this] {
            detail = window->findChild<DeviceDetailViewController*>();
            return detail && detail->isVisible() && detail->dialonSettingViewIfBuilt();
        });
        settle();
        return detail;
    }
    // The signed-in user's account page, with the stored user's record shown.
    AccountViewController* openAccount() {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        activate(window.get());
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; })) return nullptr;
        settle();
        return page;
    }
};

// Every page, every sheet and the first-run choice, in the real window: no control or sheet
// without a name or named by a sign, no name with invisible characters, no switch, mode, tab or
// list row without its state, no progress bar without its value.
TEST_P(ScreenReaderWalk, NothingIsUnnamedOrStateless) {
    switch (GetParam().screen) {
    case Screen::pages:
        offerFirmwareUpdate();
        onEveryPage([this](MainViewController& main, int row) {
            if (row == 2) pump([&main] {
                for (UpdatesDeviceCell* c : qobject_cast<UpdatesController*>(main.page(2))->cells()) {
                    if (c->betaBtn()->isVisible()) return true;
                }
                return false;
            });
            expectNothingMissed(qPrintable(main.cell(row)->textLabel()->text()));
        });
        break;
    case Screen::deviceSettings:
    case Screen::deviceEQ: {
        MainViewController& main = openMain();
        DeviceDetailViewController* detail = openDialonSettings(main);
        ASSERT_TRUE(detail);
        if (GetParam().screen == Screen::deviceEQ) {
            click(detail->eqModeBox());
            ASSERT_TRUE(pump([detail] { return detail->modeViewIfBuilt() && detail->modeViewIfBuilt()->isVisible(); }));
            settle();
        }
        expectNothingMissed("device settings");
        break;
    }
    case Screen::help: {
        MainViewController& main = openMain();
        click(main.cell(4));
        auto* help = qobject_cast<HelpViewController*>(main.page(4));
        ASSERT_TRUE(help);
        click(help->qaView()->openButton(1));
        settle();
        expectNothingMissed("help, a question open");
        break;
    }
    case Screen::signIn: {
        MainViewController& main = openMain();
        activate(window.get());
        click(main.loginButton());
        settle();
        ASSERT_TRUE(window->findChild<LoginViewController*>());
        expectNothingMissed("sign-in");
        break;
    }
    case Screen::releaseNotes:
    case Screen::updateConfirm:
    case Screen::betaCode: {
        UpdatesDeviceCell* offered = offeredRow(true);
        ASSERT_TRUE(offered);
        click(GetParam().screen == Screen::betaCode ? offered->betaBtn() : static_cast<QWidget*>(offered->updateBtn()));
        settle();
        if (GetParam().screen != Screen::betaCode) {
            ASSERT_TRUE(pump([] { return shownSheet<UpdateReleaseNotesAlert>() != nullptr; }, 2));
        }
        if (GetParam().screen == Screen::updateConfirm) {
            click(shownSheet<UpdateReleaseNotesAlert>()->updateNowBtn());
            ASSERT_TRUE(pump([] { return shownSheet<UpdateConfirmAlert>() != nullptr; }, 2));
            settle();
        }
        expectNothingMissed(GetParam().name);
        break;
    }
    case Screen::updateProgress: {
        openMain();
        QPointer<NewUpdateProgressAlertView> sheet = new NewUpdateProgressAlertView();
        told->newMoment();  // an update starting, as the device starts it
        ASSERT_TRUE(sheet->presentOn(window->centralWidget()));
        Platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(kUpdateProgressTips), {},
            {{QStringLiteral("tips"), QStringLiteral("Updating...")}, {QStringLiteral("progress"), QStringLiteral("40")}});
        TestUtil::processEvents();
        expectNothingMissed("update progress");
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(sheet->progress());
        ASSERT_TRUE(bar && bar->valueInterface());
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
        EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 40);
        EXPECT_EQ(bar->text(QAccessible::Value), withSign(QStringLiteral("40"), QLatin1Char('%')));
        if (sheet) sheet->dismiss();
        break;
    }
    case Screen::updateFailedInPlace:
    case Screen::updateFailedAlert: {
        // The update fails (the device went): its reason is read as every error is, an alert named
        // by its text, spoken as it shows; on the progress sheet itself, or on the "Update failed"
        // alert that takes the sheet's place.
        openMain();
        QPointer<NewUpdateProgressAlertView> sheet = new NewUpdateProgressAlertView();
        told->newMoment();
        ASSERT_TRUE(sheet->presentOn(window->centralWidget()));
        settle();
        const QString reason = localizable(QStringLiteral("Device disconnected"));
        QVariantMap failure{{QStringLiteral("title"), localizable(QStringLiteral("Update failed"))}, {QStringLiteral("tips"), reason}};
        const bool inPlace = GetParam().screen == Screen::updateFailedInPlace;
        if (!inPlace) failure.insert(QStringLiteral("dismiss"), QStringLiteral("1"));
        told->newMoment();
        Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateError), {}, failure);
        settle();
        QWidget* shownOn = inPlace ? static_cast<QWidget*>(sheet.data()) : QApplication::activeModalWidget();
        ASSERT_TRUE(shownOn && shownOn->isVisible());
        QStringList alerts;
        for (QWidget* w : shownOn->findChildren<QWidget*>()) {
            QAccessibleInterface* iface = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
            if (iface && iface->role() == QAccessible::AlertMessage) alerts << iface->text(QAccessible::Name);
        }
        EXPECT_EQ(alerts, QStringList{reason}) << "the reason is not read as an alert";
        if (inPlace) {
            EXPECT_TRUE(told->alertsHeard().contains(reason)) << told->heard().join(QLatin1Char('\n')).toStdString();
        }
        expectNothingMissed(GetParam().name);
        if (!inPlace) shownOn->close();
        if (sheet) sheet->dismiss();
        break;
    }
    case Screen::offlineBanner: {
        // The network goes while the window is up: the banner that appears is spoken, and its
        // message reads as an alert named by it.
        MainViewController& main = openMain();
        activate(window.get());
        settle();
        told->newMoment();
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
        settle();
        NetworkErrorView* banner = nullptr;
        for (NetworkErrorView* b : main.window()->findChildren<NetworkErrorView*>()) {
            if (b->isVisible()) banner = b;
        }
        ASSERT_TRUE(banner) << "no offline banner shown";
        const QString message = banner->messageLabel()->text();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(banner->messageLabel());
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
        EXPECT_EQ(iface->text(QAccessible::Name), message);
        EXPECT_TRUE(told->alertsHeard().contains(message)) << told->heard().join(QLatin1Char('\n')).toStdString();
        expectNothingMissed(GetParam().name);
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
        settle();
        break;
    }
    case Screen::account:
    case Screen::editAccount:
    case Screen::registerProduct:
    case Screen::feedback: {
        AccountViewController* page = openAccount();
        ASSERT_TRUE(page);
        QPushButton* opener = nullptr;
        if (GetParam().screen == Screen::editAccount) opener = page->infoView->editButton;
        if (GetParam().screen == Screen::registerProduct) opener = page->registerView->registerButton;
        if (GetParam().screen == Screen::feedback) opener = page->otherView->feedbackButton;
        if (opener) {
            click(opener);
            settle();
        }
        expectNothingMissed(GetParam().name);
        if (GetParam().screen == Screen::feedback) {
            ASSERT_TRUE(page->feedbackView);
            click(page->feedbackView->productButton);
            settle();
            expectNothingMissed("feedback's product list");
        }
        break;
    }
    case Screen::deleteAccountQuestion:
    case Screen::signOut: {
        // Asked from the keyboard, each key in a moment of its own: the question, then the page
        // again after Cancel, or the page signed out after Confirm.
        AccountViewController* page = openAccount();
        ASSERT_TRUE(page);
        MainViewController& main = *window->mainViewController();
        const bool out = GetParam().screen == Screen::signOut;
        QPushButton* asks = out ? main.logtouButton() : page->deleteAccountButton;
        ASSERT_TRUE(tabUntil([asks](QWidget* w) { return w == asks; }));
        settle();
        press(Qt::Key_Space);
        ConfirmSheetView* question = nullptr;
        ASSERT_TRUE(pump([this, &question] {
            for (ConfirmSheetView* v : window->findChildren<ConfirmSheetView*>()) {
                if (v->isVisible() && v->focusWidget()) question = v;
            }
            return question != nullptr;
        }, 2));
        settle();
        expectNothingMissed("the question");
        QPointer<ConfirmSheetView> asked = question;
        QPushButton* answer = out ? question->confirmButton : question->cancelButton;
        ASSERT_TRUE(tabUntil([answer](QWidget* w) { return w == answer; }));
        settle();
        press(Qt::Key_Space);
        ASSERT_TRUE(pump([&asked, &main, out] { return (!asked || !asked->isVisible()) && (!out || (!User::isLogin() && !main.logtouButton()->isVisible())); }));
        settle();
        expectNothingMissed("after the question");
        break;
    }
    case Screen::languageChoice:
    case Screen::regionChoice: {
        TAWindowController& w = openWindow(false);
        LaunchViewController* launch = w.launchViewController();
        advance(1.6);
        ASSERT_EQ(launch->scene(), TAScene::language);
        if (GetParam().screen == Screen::regionChoice) {
            click(launch->languageRows()[0]);
            click(launch->languageConfirmBtn());
            ASSERT_EQ(launch->scene(), TAScene::region);
            click(launch->regionRows()[2]);
        }
        TestUtil::processEvents();
        expectNothingMissed(GetParam().name);
        break;
    }
    }
}

std::vector<ScreenCase> everyScreen(const LanguageType* language) {
    std::vector<ScreenCase> cases = {
        {"pages", Screen::pages}, {"device_settings", Screen::deviceSettings}, {"device_eq", Screen::deviceEQ}, {"help", Screen::help},
        {"sign_in", Screen::signIn}, {"release_notes", Screen::releaseNotes}, {"update_confirm", Screen::updateConfirm}, {"beta_code", Screen::betaCode},
        {"update_progress", Screen::updateProgress}, {"update_failed_in_place", Screen::updateFailedInPlace},
        {"update_failed_alert", Screen::updateFailedAlert}, {"offline_banner", Screen::offlineBanner}, {"account", Screen::account}, {"edit_account", Screen::editAccount},
        {"register_product", Screen::registerProduct}, {"feedback", Screen::feedback},
        {"delete_account_question", Screen::deleteAccountQuestion}, {"sign_out", Screen::signOut}, {"language_choice", Screen::languageChoice},
        {"region_choice", Screen::regionChoice}};
    for (ScreenCase& c : cases) c.language = language;
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenReaderWalk, ::testing::ValuesIn(everyScreen(nullptr)),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });
// French sets no-break spaces before its question marks and colons: names keep them.
INSTANTIATE_TEST_SUITE_P(ScreensInFrench, ScreenReaderWalk, ::testing::ValuesIn(everyScreen(&LanguageType::fr)),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// The checks themselves: each kind of miss is found, and what a screen reader can read passes.
TEST(AccessibilityChecks, FindsUnnamedSignNamedStatelessAndHiddenCharacterNames) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Checks"));
    auto* layout = new QVBoxLayout(&window);
    auto* unnamed = new QPushButton(&window);
    auto* sign = new QPushButton(QStringLiteral("▸"), &window);
    auto* staysDown = new QPushButton(QStringLiteral("Mute"), &window);
    staysDown->setCheckable(true);
    auto* hidden = new QLabel(QStringLiteral("a\u200Bb"), &window);
    auto* fine = new QPushButton(QStringLiteral("OK"), &window);
    for (QWidget* w : {static_cast<QWidget*>(unnamed), static_cast<QWidget*>(sign), static_cast<QWidget*>(staysDown),
                       static_cast<QWidget*>(hidden), static_cast<QWidget*>(fine)}) {
        layout->addWidget(w);
    }
    window.show();
    TestUtil::processEvents();
    fine->setFocus();
    TestUtil::processEvents();
    const QString found = AccessibilityChecks::problems().join(QLatin1Char('\n'));
    EXPECT_TRUE(found.contains(QStringLiteral("no name: QPushButton"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("a sign for a name (\"▸\")"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("invisible characters in the name: QLabel"))) << found.toStdString();
    EXPECT_EQ(AccessibilityChecks::problems().size(), 3) << "the check box of Qt says its state, OK its name";
}

// What is read twice (a field described by its own name, a button by its tip of its own caption,
// a row holding the label it is named by) and the keyboard on something without a name are found.
TEST(AccessibilityChecks, FindsWhatIsReadTwiceAndAnUnnamedKeyboardHolder) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Checks"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Password"));
    field->setPlaceholderText(QStringLiteral("Password"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), &window);
    remove->setToolTip(QStringLiteral("Delete"));
    auto* row = new QPushButton(&window);
    row->setAccessibleName(QStringLiteral("Devices"));
    auto* rowLabel = new QLabel(QStringLiteral("Devices"), row);
    auto* filler = new QFrame(&window);
    filler->setFocusPolicy(Qt::ClickFocus);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(remove), static_cast<QWidget*>(row), static_cast<QWidget*>(filler)}) {
        layout->addWidget(w);
    }
    window.show();
    rowLabel->show();
    TestUtil::processEvents();
    filler->setFocus();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return filler->hasFocus(); }));
    const QStringList found = AccessibilityChecks::problems();
    const QString all = found.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("read twice: described by its name (\"Password\"): QLineEdit"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("read twice: described by its name (\"Delete\"): QPushButton"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("read twice: holds a text of its own name"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("the keyboard on an element without a name: QFrame"))) << all.toStdString();
    EXPECT_EQ(found.size(), 4) << all.toStdString();
}

QAccessibleInterface* accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

// A window shown and active, with what a screen reader is told heard from now on.
struct ToldWindow {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    std::unique_ptr<AccessibilityChecks::ToldEvents> told;
    ToldWindow() { window.setWindowTitle(QStringLiteral("Told")); }
    void show() {
        window.show();
        activate(&window);
        told = std::make_unique<AccessibilityChecks::ToldEvents>();
        TestUtil::processEvents();
        told->newMoment();
    }
    // Whether an event of `type` on the object named `name` was heard.
    bool heard(QAccessible::Event type, const QString& name) const {
        const QStringList lines = told->heard();
        const QString start = QStringLiteral("%1 \"%2\"").arg(int(type), 0, 16).arg(name);
        return std::any_of(lines.begin(), lines.end(), [&start](const QString& line) { return line.startsWith(start); });
    }
};

// Each state a control is marked with is told when it first changes on a shown control, as every
// later change is: a button waiting for the first time is heard going unavailable. A control not
// shown yet tells nothing; it reads as it is once it shows.
TEST(AccessibilityChecks, EveryFirstStateOfAShownControlIsTold) {
    const struct {
        const char* name;
        void (*mark)(QWidget*, bool);
    } setters[] = {
        {"unavailable", &ViewAccessibility::setUnavailable},
        {"selected", &ViewAccessibility::setSelected},
        {"checked", &ViewAccessibility::setChecked},
        {"expanded", &ViewAccessibility::setExpanded},
    };
    for (const auto& setter : setters) {
        SCOPED_TRACE(setter.name);
        ToldWindow w;
        auto* shown = new QPushButton(QStringLiteral("Send"), &w.window);
        auto* later = new QPushButton(QStringLiteral("Later"), &w.window);
        w.layout->addWidget(shown);
        w.layout->addWidget(later);
        later->hide();
        w.show();
        ASSERT_TRUE(w.told->isListening());
        setter.mark(shown, true);
        setter.mark(later, true);
        TestUtil::processEvents();
        const QStringList found = w.told->problems();
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(w.heard(QAccessible::StateChanged, QStringLiteral("Send"))) << w.told->heard().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(w.heard(QAccessible::StateChanged, QStringLiteral("Later"))) << w.told->heard().join(QLatin1Char('\n')).toStdString();
        setter.mark(shown, false);
        TestUtil::processEvents();
        EXPECT_TRUE(w.told->problems().isEmpty()) << w.told->problems().join(QLatin1Char('\n')).toStdString();
    }
}

// A shown text that turns into a button ("Update now" once an update is offered) is told as the
// object it now is; a change left untold is found.
TEST(AccessibilityChecks, ARoleChangeOfAShownControlIsTold) {
    ToldWindow w;
    auto* update = new QPushButton(QStringLiteral("Update now"), &w.window);
    ViewAccessibility::setRole(update, QAccessible::StaticText);
    w.layout->addWidget(update);
    w.show();
    ViewAccessibility::setRole(update, QAccessible::PushButton);
    TestUtil::processEvents();
    EXPECT_EQ(accessible(update)->role(), QAccessible::PushButton);
    EXPECT_TRUE(w.told->problems().isEmpty()) << w.told->problems().join(QLatin1Char('\n')).toStdString();
    // Told behind Qt's back, the check finds it.
    update->setProperty("accessibleRole", int(QAccessible::StaticText));
    TestUtil::processEvents();
    EXPECT_TRUE(w.told->problems().join(QLatin1Char('\n')).contains(QStringLiteral("role 43 -> 41 untold")))
        << w.told->problems().join(QLatin1Char('\n')).toStdString();
}

// A closed drop-down's list is not shown: its chosen entry, kept selected for a screen reader
// to find, is never told as having the keyboard, however often the choice changes.
TEST(AccessibilityChecks, AClosedDropDownTellsNoEntryHasTheKeyboard) {
    ToldWindow w;
    auto* menu = new QComboBox(&w.window);
    menu->addItems({QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")});
    menu->setAccessibleName(QStringLiteral("Prompt volume"));
    ViewAccessibility::exposeCurrentEntry(menu);
    auto* back = new QPushButton(QStringLiteral("Back"), &w.window);
    w.layout->addWidget(back);
    w.layout->addWidget(menu);
    w.show();
    back->setFocus(Qt::TabFocusReason);
    for (int i : {1, 2, 0, 1}) menu->setCurrentIndex(i);
    TestUtil::processEvents();
    EXPECT_TRUE(AccessibilityChecks::exposesCurrentEntry(accessible(menu)));
    EXPECT_TRUE(w.told->problems().isEmpty()) << w.told->problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(w.heard(QAccessible::Focus, QStringLiteral("Medium"))) << w.told->heard().join(QLatin1Char('\n')).toStdString();
}

// The keyboard moved on the way (a sheet's first field, then the field it opens on) is told once,
// where it rests; the check finds a move told on the way.
TEST(AccessibilityChecks, TheKeyboardIsToldWhereItRests) {
    ToldWindow w;
    auto* age = new QLineEdit(QStringLiteral("49"), &w.window);
    auto* name = new QLineEdit(&w.window);
    name->setAccessibleName(QStringLiteral("Name"));
    age->setAccessibleName(QStringLiteral("Age"));
    w.layout->addWidget(age);
    w.layout->addWidget(name);
    w.show();
    age->setFocus(Qt::OtherFocusReason);
    name->setFocus(Qt::OtherFocusReason);
    TestUtil::processEvents();
    EXPECT_TRUE(w.told->problems().isEmpty()) << w.told->problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(w.heard(QAccessible::Focus, QStringLiteral("Age"))) << w.told->heard().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.heard(QAccessible::Focus, QStringLiteral("Name"))) << w.told->heard().join(QLatin1Char('\n')).toStdString();
    // Two moves at two moments with no press between are found.
    age->setFocus(Qt::OtherFocusReason);
    TestUtil::processEvents();
    name->setFocus(Qt::OtherFocusReason);
    TestUtil::processEvents();
    EXPECT_TRUE(w.told->problems().join(QLatin1Char('\n')).contains(QStringLiteral("the keyboard told 2 times")))
        << w.told->problems().join(QLatin1Char('\n')).toStdString();
}

// A name keeps the no-break spaces of the text it reads (French "Lancer la mise à jour ?"): a
// sheet named by its title and a text given a role; a name that lost them is found.
TEST(AccessibilityChecks, NamesKeepTheTextsNoBreakSpaces) {
    const QString question = QStringLiteral("Lancer la mise \u00e0 jour\u00a0?");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* sheet = new QWidget(&window);
    auto* sheetLayout = new QVBoxLayout(sheet);
    auto* title = new QLabel(question, sheet);
    sheetLayout->addWidget(title);
    ViewAccessibility::setTitleLabel(sheet, title);
    auto* alert = new QLabel(QStringLiteral("Version actuelle\u00a0: 1.2"), &window);
    ViewAccessibility::setRole(alert, QAccessible::AlertMessage);
    layout->addWidget(sheet);
    layout->addWidget(alert);
    window.show();
    TestUtil::processEvents();
    EXPECT_EQ(accessible(sheet)->text(QAccessible::Name), question);
    EXPECT_EQ(accessible(alert)->text(QAccessible::Name), alert->text());
    EXPECT_TRUE(AccessibilityChecks::namesWithoutTheirSpaces().isEmpty()) << AccessibilityChecks::namesWithoutTheirSpaces().join(QLatin1Char('\n')).toStdString();
    sheet->setAccessibleName(QStringLiteral("Lancer la mise \u00e0 jour ?"));
    EXPECT_EQ(AccessibilityChecks::namesWithoutTheirSpaces().size(), 1) << AccessibilityChecks::namesWithoutTheirSpaces().join(QLatin1Char('\n')).toStdString();
}

// The sidebar reads as a list whose selected row is the page shown; a headset's Settings / EQ
// switcher as two page tabs, the one shown selected; the EQ modes as a choice of one, the
// headset's mode checked.
TEST_F(KeyboardTest, TheSidebarTheSwitcherAndTheEQModesSayWhichIsChosen) {
    MainViewController& main = openMain();
    DeviceTile* tile = bringUpDialon(main);
    ASSERT_TRUE(tile);
    activate(window.get());
    click(main.cell(2));
    for (int row = 0; row < MainViewController::kRowCount; ++row) {
        QAccessibleInterface* cell = accessible(main.cell(row));
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        EXPECT_TRUE(cell->state().selectable);
        EXPECT_EQ(cell->state().selected, row == 2) << row;
    }
    click(main.cell(0));
    EXPECT_TRUE(accessible(main.cell(0))->state().selected);
    EXPECT_FALSE(accessible(main.cell(2))->state().selected);

    click(tile->mainImageButton());
    DeviceDetailViewController* detail = nullptr;
    ASSERT_TRUE(pump([&detail, this] {
        detail = window->findChild<DeviceDetailViewController*>();
        return detail && detail->isVisible() && detail->dialonSettingViewIfBuilt();
    }));
    QAccessibleInterface* settings = accessible(detail->settingsBox());
    QAccessibleInterface* eq = accessible(detail->eqModeBox());
    EXPECT_EQ(settings->role(), QAccessible::PageTab);
    EXPECT_EQ(eq->role(), QAccessible::PageTab);
    EXPECT_TRUE(settings->state().selected);
    EXPECT_TRUE(eq->state().selectable);
    EXPECT_FALSE(eq->state().selected);
    click(detail->eqModeBox());
    ASSERT_TRUE(pump([detail] { return detail->modeViewIfBuilt() && detail->modeViewIfBuilt()->isVisible(); }));
    EXPECT_FALSE(settings->state().selected);
    EXPECT_TRUE(eq->state().selected);

    EQModeView* modes = detail->modeViewIfBuilt();
    QWidget* standard = modes->findChild<QWidget*>(QStringLiteral("standardModeButton"));
    QWidget* booster = modes->findChild<QWidget*>(QStringLiteral("vocalBoosterModeButton"));
    ASSERT_TRUE(standard && booster);
    for (QWidget* mode : {standard, booster}) {
        EXPECT_EQ(accessible(mode)->role(), QAccessible::RadioButton);
        EXPECT_TRUE(accessible(mode)->state().checkable);
    }
    // The mode shown selected is the one read as checked, before and after the user picks the other.
    auto shownSelected = [](QWidget* mode) { return mode->property("imageName").toString().endsWith(QLatin1String("_selected")); };
    ASSERT_TRUE(pump([&] { return shownSelected(standard) || shownSelected(booster); }));
    QWidget* other = shownSelected(standard) ? booster : standard;
    click(other);
    ASSERT_TRUE(pump([&] { return shownSelected(other); }));
    for (QWidget* mode : {standard, booster}) EXPECT_EQ(accessible(mode)->state().checked, mode == other) << mode->objectName().toStdString();
    EXPECT_EQ(accessible(booster)->text(QAccessible::Name), QStringLiteral("Vocal Booster"));
}

// The Help questions are named by their question and say whether they are open; the page's three
// "Learn more" say what each is about. The names follow the language.
TEST_F(KeyboardTest, HelpQuestionsAndLearnMoreAreNamedByWhatTheyOpen) {
    MainViewController& main = openMain();
    click(main.cell(4));
    auto* help = qobject_cast<HelpViewController*>(main.page(4));
    ASSERT_TRUE(help);
    QAccessibleInterface* question = accessible(help->qaView()->openButton(0));
    EXPECT_EQ(question->text(QAccessible::Name), QStringLiteral("What products does Tarvo Studio support?"));
    EXPECT_EQ(question->role(), QAccessible::PushButton);
    EXPECT_TRUE(question->state().expandable);
    EXPECT_FALSE(question->state().expanded);
    click(help->qaView()->openButton(0));
    EXPECT_TRUE(question->state().expanded);
    question->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(help->qaView()->isOpen(0)) << "the screen reader's press closes it as a click does";
    EXPECT_FALSE(question->state().expanded);

    const QList<QWidget*> links{help->termsView()->more1Label(), help->termsView()->more2Label(), help->qaView()->learnMoreLab()};
    auto names = [&links] {
        QStringList n;
        for (QWidget* link : links) n << accessible(link)->text(QAccessible::Name);
        return n;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Learn more: User Agreement"), QStringLiteral("Learn more: Privacy Policy"),
                                    QStringLiteral("Learn more: FAQ")}));

    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(question->text(QAccessible::Name), QStringLiteral("Welche Produkte unterstützt Tarvo Studio?"));
    EXPECT_EQ(names().value(1), QStringLiteral("Mehr erfahren: Datenschutzerklärung"));
}

// A row's buttons say which device they are for; "Up to date" reads as the row's state with
// nothing to press.
TEST_F(KeyboardTest, UpdatesRowsSayWhichDeviceAndUpToDateIsNoButton) {
    UpdatesDeviceCell* offered = offeredRow(true);
    ASSERT_NE(offered, nullptr);
    auto* updates = qobject_cast<UpdatesController*>(window->mainViewController()->page(2));
    const QString dialonName = offered->titleLabel()->text();
    ASSERT_FALSE(dialonName.isEmpty());
    EXPECT_EQ(accessible(offered->updateBtn())->text(QAccessible::Name), QStringLiteral("Update now: ") + dialonName);
    EXPECT_EQ(accessible(offered->betaBtn())->text(QAccessible::Name), QStringLiteral("Beta: ") + dialonName);
    EXPECT_EQ(accessible(offered->updateBtn())->role(), QAccessible::PushButton);

    backend.setEnvelope(QStringLiteral("/app/firmware/latest"), 0, {}, QJsonObject{{QStringLiteral("currentLatest"), true}});
    updates->updateDevices();
    QPushButton* upToDate = nullptr;
    ASSERT_TRUE(pump([&upToDate, updates] {
        for (UpdatesDeviceCell* c : updates->cells()) {
            if (c->updateBtn()->isVisible() && c->updateBtn()->text() == QStringLiteral("Up to date")) upToDate = c->updateBtn();
        }
        return upToDate != nullptr;
    }));
    QAccessibleInterface* state = accessible(upToDate);
    EXPECT_EQ(state->role(), QAccessible::StaticText);
    EXPECT_TRUE(state->text(QAccessible::Name).startsWith(QStringLiteral("Up to date")));
    EXPECT_TRUE(state->actionInterface()->actionNames().isEmpty());
}

// The first-run language list is a choice of one with the chosen language checked; the settings'
// language drop-down marks its chosen entry in its list.
TEST_F(KeyboardTest, TheLanguageChoicesExposeTheChosenEntry) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    QList<QVMFlatButton*> rows = launch->languageRows();
    ASSERT_GT(rows.size(), 2);
    click(rows[1]);
    rows = launch->languageRows();
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(accessible(rows[i])->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible(rows[i])->state().checked, rows[i]->isOn()) << i;
    }
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](QVMFlatButton* r) { return accessible(r)->state().checked; }), 1);

    window.reset();
    MainViewController& main = openMain();
    click(main.cell(3));
    auto* settings = qobject_cast<SettingViewController*>(main.page(3));
    ASSERT_TRUE(settings);
    QComboBox* menu = settings->generalView()->laguageMenu();
    EXPECT_TRUE(AccessibilityChecks::exposesCurrentEntry(accessible(menu)));
    menu->setCurrentIndex((menu->currentIndex() + 1) % menu->count());
    EXPECT_TRUE(AccessibilityChecks::exposesCurrentEntry(accessible(menu))) << menu->currentText().toStdString();
}

// The account's values are read as shown, without the break hints drawn between their characters;
// the edit sheet's fields and choosers are named by their captions, its buttons by what they choose.
TEST_F(KeyboardTest, AccountValuesAndTheEditSheetReadAsShown) {
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    activate(window.get());
    click(main.cell(5));
    auto* page = qobject_cast<AccountViewController*>(main.page(5));
    ASSERT_TRUE(page);
    ASSERT_TRUE(TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; }));
    EXPECT_EQ(accessible(page->infoView->valueLabels[0])->text(QAccessible::Name), *page->infoView->user()->email);

    click(page->infoView->editButton);
    advance(1);
    TestUtil::processEvents();
    EditUserInfoView* sheet = page->editInfoView;
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(accessible(sheet)->role(), QAccessible::Dialog);
    EXPECT_EQ(accessible(sheet)->text(QAccessible::Name), QStringLiteral("Modify information"));
    EXPECT_EQ(accessible(sheet->nameTextField)->text(QAccessible::Name), QStringLiteral("Name"));
    EXPECT_EQ(accessible(sheet->brithdayButton)->text(QAccessible::Name), QStringLiteral("Birthday"));
    EXPECT_EQ(accessible(sheet->regionButton)->text(QAccessible::Name), QStringLiteral("District"));
    EXPECT_EQ(AccessibilityChecks::nameOf(accessible(sheet->genderMenu)), QStringLiteral("Gender"));
    EXPECT_EQ(accessible(sheet->accountTextField)->text(QAccessible::Name), sheet->phoneLabel->text());
}
}  // namespace

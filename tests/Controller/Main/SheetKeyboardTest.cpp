// Sheets, popups and alerts over the application's window used from the keyboard alone: the keys go
// to the window the user types into (the main window, or the sheet's own window) and land on its
// focused control, as they do for a user.
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Components/HandCursorButton.h"
#include "Components/LinkedDatePicker.h"
#include "Components/MacToggle.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Device/View/EQModeView.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/ConnectSecondDeviceAlert.h"
#include "Controller/Pairing/Alert/ConnectSppErrorAlert.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Components/RecordListView.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Extensions/TAHelper.h"
#include "Extensions/TabOrder.h"
#include "Manager/TVOTAManager.h"
#include "Platform/NotificationCenter.h"
#include "common/View/MaskView.h"
#include "common/View/SheetKeys.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/AccessibilityChecks.h"
#include "support/KeyboardDriver.h"
#include "support/ShellDevices.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdlib>

namespace {

class SheetKeyboardTest : public KeyboardDriverFixture {
protected:
    static MaskView* maskOver(QWidget* sheet) {
        for (QWidget* w = sheet; w; w = w->parentWidget()) {
            if (auto* mask = qobject_cast<MaskView*>(w)) return mask;
        }
        return nullptr;
    }
    // The Dialon's settings page, opened from its tile with the keyboard; the tile's picture is
    // `opener`.
    DeviceDetailViewController* openDialonSettings(QPointer<QWidget>& opener) {
        startDelegate();
        if (!plugKivo480WithJWNKTQ(true)) return nullptr;
        openMain();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        if (!tabUntil([](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == QLatin1String("Dialon"); }))
            return nullptr;
        opener = focus();
        openerLook = looksAround(opener);
        press(Qt::Key_Space);
        pumpUntil([this] {
            auto* d = shownIn<DeviceDetailViewController>();
            return d && d->dialonSettingViewIfBuilt();
        });
        settle();
        return shownIn<DeviceDetailViewController>();
    }
    // What the window shows of `control` and just around it (where a focus ring is drawn).
    QImage looksAround(QWidget* control) const {
        const QRect around(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        return window->grab(around.adjusted(-4, -4, 4, 4)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // How the control the keyboard opened a sheet from looked then.
    QImage openerLook;
    // The keyboard is back on `opener` and it shows so: it looks as it did when Tab had put the
    // keyboard on it, ring and all.
    void expectLooksAsWhenOpened(QWidget* opener) const {
        ASSERT_TRUE(opener);
        EXPECT_EQ(focus(), opener) << "the keyboard is back where it was";
        // An alert's own window that closed leaves the activation to the window manager, which
        // gives it back to the main window; this platform has none.
        if (!QApplication::activeWindow()) {
            window->activateWindow();
            QApplication::setActiveWindow(window.get());
        }
        TestUtil::processEvents();
        const QImage now = looksAround(opener);
        ASSERT_EQ(now.size(), openerLook.size());
        int changed = 0;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) changed += std::abs(qGray(now.pixel(x, y)) - qGray(openerLook.pixel(x, y))) > 40;
        }
        EXPECT_LE(changed, now.width() * now.height() / 100) << "pixels unlike the opener's look before the sheet";
    }
    AccountViewController* openAccount() {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; })) return nullptr;
        return page;
    }
};

// ------------------------------------------------------------------ the keyboard stays in the sheet

enum class Trap { deviceSettings, signIn, logoutQuestion, editAccount };
struct TrapCase {
    const char* name;
    Trap sheet;
};

class FocusInSheet : public SheetKeyboardTest, public ::testing::WithParamInterface<TrapCase> {};

TEST_P(FocusInSheet, TabCyclesThroughTheSheetOnlyAndClosingGivesTheFocusBack) {
    const TrapCase c = GetParam();
    QPointer<QWidget> opener;
    QPointer<QWidget> sheet;
    MainViewController* main = nullptr;
    switch (c.sheet) {
    case Trap::deviceSettings:
        sheet = openDialonSettings(opener);
        main = window ? window->mainViewController() : nullptr;
        break;
    case Trap::signIn:
    case Trap::logoutQuestion: {
        if (c.sheet == Trap::logoutQuestion) signIn(QStringLiteral("Ada"));
        main = &openMain();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        QPushButton* button = c.sheet == Trap::signIn ? main->loginButton() : main->logtouButton();
        ASSERT_TRUE(tabUntil([button](QWidget* w) { return w == button; }));
        opener = button;
        openerLook = looksAround(opener);
        press(Qt::Key_Space);
        settle();
        if (c.sheet == Trap::signIn) sheet = shownIn<LoginViewController>();
        else sheet = window->findChild<QWidget*>(QStringLiteral("LogoutView"));
        break;
    }
    case Trap::editAccount: {
        AccountViewController* page = openAccount();
        ASSERT_TRUE(page);
        main = window->mainViewController();
        QPushButton* edit = page->infoView->editButton;
        ASSERT_TRUE(tabUntil([edit](QWidget* w) { return w == edit; }));
        opener = edit;
        openerLook = looksAround(opener);
        press(Qt::Key_Space);
        settle();
        sheet = shownIn<EditUserInfoView>();
        break;
    }
    }
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_TRUE(opener);
    MaskView* mask = maskOver(sheet);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(main, nullptr);
    const QList<QWidget*> stops = mask->tabStops();
    ASSERT_FALSE(stops.isEmpty());
    ASSERT_TRUE(focus() && sheet->isAncestorOf(focus())) << "the sheet has the keyboard when it opens";

    // Tab and Backtab, twice round: every stop of the sheet is reached and nothing else.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QSet<QWidget*> reached;
        QWidget* last = nullptr;
        QStringList against;
        for (qsizetype i = 0; i < 2 * stops.size() + 1; ++i) {
            press(key);
            QWidget* now = focus();
            ASSERT_TRUE(now && mask->isAncestorOf(now)) << "Tab left the sheet for " << (now ? now->metaObject()->className() : "nothing");
            reached.insert(now);
            // Each step as the user sees it, where the sheet has scrolled to show the control reached.
            if (key == Qt::Key_Tab && i < stops.size()) {
                if (last) against << AccessibilityChecks::stepsAgainstLayout({last, now});
                last = now;
            }
        }
        EXPECT_EQ(reached.size(), stops.size());
        // Once round: in reading order, but for the one step from the last back to the first.
        EXPECT_LE(against.size(), 1) << against.join(QLatin1Char('\n')).toStdString();
    }
    const QStringList areas = AccessibilityChecks::scrollAreaStops(window.get());
    EXPECT_TRUE(areas.isEmpty()) << areas.join(QLatin1Char('\n')).toStdString();
    // A control under the mask asking for the keyboard does not get it.
    main->cell(0)->setFocus(Qt::OtherFocusReason);
    TestUtil::processEvents();
    EXPECT_TRUE(focus() && mask->isAncestorOf(focus()));
    EXPECT_FALSE(main->cell(0)->hasFocus());

    press(Qt::Key_Escape);
    settle();
    if (visibleAlert()) {
        // Unsaved changes are asked about; the question's Return leaves.
        press(Qt::Key_Return);
        settle();
    }
    EXPECT_FALSE(sheet && sheet->isVisible()) << "Escape took the sheet's way out";
    EXPECT_EQ(focus(), opener.data()) << "the keyboard is back where it was";
    expectLooksAsWhenOpened(opener);
}

INSTANTIATE_TEST_SUITE_P(Sheets, FocusInSheet,
                         ::testing::Values(TrapCase{"device_settings", Trap::deviceSettings}, TrapCase{"sign_in", Trap::signIn},
                                           TrapCase{"logout_question", Trap::logoutQuestion}, TrapCase{"edit_account", Trap::editAccount}),
                         [](const ::testing::TestParamInfo<TrapCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ Return and Escape on every sheet

enum class Sheet { deviceSettings, resetQuestion, sppError, updateProgress, cancelQuestion, updateResult, signIn, logoutQuestion, editAccount, datePicker };
struct KeyCase {
    const char* name;
    Sheet sheet;
    Qt::Key key;
};

class SheetKeys : public SheetKeyboardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SheetKeys, ReturnPressesTheDefaultButtonAndEscapeTakesTheWayOut) {
    const KeyCase c = GetParam();
    const bool enter = c.key == Qt::Key_Return;
    switch (c.sheet) {
    case Sheet::deviceSettings: {
        QPointer<QWidget> opener;
        QPointer<DeviceDetailViewController> detail = openDialonSettings(opener);
        ASSERT_TRUE(detail);
        MacToggle* busylight = detail->dialonSettingViewIfBuilt()->busylightButton();
        ASSERT_FALSE(simJwn->busylight);
        ASSERT_TRUE(tabUntil([busylight](QWidget* w) { return w == busylight; }));
        press(Qt::Key_Space);
        advance(0.4);
        ASSERT_TRUE(busylight->isOn());
        // Return on a switch flips it as Space does: the page's own Return is met on a chooser,
        // which has no press of its own.
        ASSERT_TRUE(tabUntil([&detail](QWidget* w) { return qobject_cast<QComboBox*>(w) && detail->isAncestorOf(w); }));
        QWidget* where = focus();
        press(c.key);
        if (!enter) {
            // Leaving with a change unsaved asks first; Escape there keeps the page.
            CustomAlertViewController* question = visibleAlert();
            ASSERT_TRUE(question);
            press(Qt::Key_Escape);
            settle();
            EXPECT_EQ(visibleAlert(), nullptr);
            EXPECT_TRUE(detail && detail->isVisible());
            EXPECT_EQ(focus(), where) << "the keyboard is back on the page where it was";
            press(Qt::Key_Escape);
            ASSERT_TRUE(visibleAlert());
            press(Qt::Key_Return);  // "Confirm": leave without saving
        }
        // The save reaches the headset after the page has closed.
        pumpUntil([&] { return !(detail && detail->isVisible()) && simJwn->busylight == enter; }, 10);
        EXPECT_FALSE(detail && detail->isVisible());
        EXPECT_EQ(simJwn->busylight, enter) << (enter ? "Return saved the change" : "Escape left it unsaved");
        settle();
        if (!enter) {
            expectLooksAsWhenOpened(opener);
            break;
        }
        // Saved, the page is done: the keyboard lands where a second Return opens nothing.
        ASSERT_TRUE(focus());
        EXPECT_TRUE(TabOrder::startsNothing(focus())) << focus()->metaObject()->className();
        press(Qt::Key_Return);
        settle();
        EXPECT_FALSE(shownIn<DeviceDetailViewController>()) << "a second Return opened the page again";
        break;
    }
    case Sheet::resetQuestion: {
        QPointer<QWidget> opener;
        QPointer<DeviceDetailViewController> detail = openDialonSettings(opener);
        ASSERT_TRUE(detail);
        QWidget* reset = detail->resetButton();
        ASSERT_TRUE(tabUntil([reset](QWidget* w) { return w == reset; }));
        openerLook = looksAround(reset);
        press(Qt::Key_Space);
        QPointer<CustomAlertViewController> question = visibleAlert();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Reset my device"));
        // Opened from the keyboard, the question shows where the keyboard is in it.
        EXPECT_TRUE(TestUtil::waitUntil([&question] { return question && AccessibilityChecks::showsFocusRing(question->focusWidget()); }));
        // A reset cannot be undone: the question opens on Cancel, and Return, like Escape, keeps the
        // device as it is.
        EXPECT_EQ(question->focusWidget(), question->cancelBtn());
        const std::size_t before = simJwn->seen.size();
        press(c.key);
        pumpUntil([&] { return !(question && question->isVisible()); }, 5);
        advance(2);
        EXPECT_FALSE(question && question->isVisible());
        EXPECT_EQ(visibleAlert(), nullptr);
        EXPECT_TRUE(detail && detail->isVisible());
        expectLooksAsWhenOpened(reset);
        if (enter) {
            // Confirm, reached with Tab, goes on to the reset: the headset is asked, and the page
            // closes or tells why not.
            press(Qt::Key_Space);
            question = visibleAlert();
            ASSERT_TRUE(question);
            ASSERT_TRUE(tabUntil([&question](QWidget* w) { return question && w == question->confirmBtn(); }, 4));
            press(Qt::Key_Return);
            pumpUntil([&] { return simJwn->seen.size() > before; }, 5);
            advance(2);
            EXPECT_GT(simJwn->seen.size(), before);
            CustomAlertViewController* told = visibleAlert();
            EXPECT_TRUE(!(detail && detail->isVisible()) || (told && told->titleLabel()->text() != QStringLiteral("Reset my device")));
        }
        break;
    }
    case Sheet::sppError: {
        openMain();
        ASSERT_TRUE(ConnectSppErrorAlert::present(window->centralWidget()));
        letNoticeSettle();
        press(c.key);
        settle();
        EXPECT_EQ(shownIn<ConnectSppErrorAlert>(), nullptr);
        EXPECT_FALSE(ConnectSppErrorAlert::isShown());
        break;
    }
    case Sheet::updateProgress:
    case Sheet::cancelQuestion:
    case Sheet::updateResult: {
        openMain();
        int cancels = 0;
        QPointer<NewUpdateProgressAlertView> sheet = new NewUpdateProgressAlertView();
        sheet->cancelCallback = [&cancels] { ++cancels; };
        ASSERT_TRUE(sheet->presentOn(TAHelper::getCurrentVC()));
        Platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(kUpdateProgressTips), {},
            {{QStringLiteral("tips"), QStringLiteral("Updating...")}, {QStringLiteral("progress"), QStringLiteral("40")}});
        letNoticeSettle();
        if (c.sheet == Sheet::updateResult) {
            Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateDone));
            TestUtil::processEvents();
            ASSERT_TRUE(sheet && sheet->isSucceeded());
            press(c.key);
            EXPECT_FALSE(sheet && sheet->isVisible()) << "the result's OK closed it";
            EXPECT_EQ(cancels, 0);
            break;
        }
        if (c.sheet == Sheet::updateProgress) {
            // While updating, either key asks whether to cancel; nothing is cancelled yet.
            press(c.key);
            QPointer<QWidget> question = sheet->cancelQuestion();
            ASSERT_TRUE(question && question->isVisible());
            EXPECT_EQ(cancels, 0);
            break;
        }
        click(sheet->confirmBtn());
        QPointer<QWidget> question = sheet->cancelQuestion();
        ASSERT_TRUE(question && question->isVisible());
        // A cancel cannot be taken back: the question opens on Cancel, and either key keeps updating.
        auto* alert = qobject_cast<CustomAlertViewController*>(question.data());
        ASSERT_TRUE(alert);
        EXPECT_TRUE(TestUtil::waitUntil([&question, alert] { return question && question->focusWidget() == alert->cancelBtn(); }));
        press(c.key);
        EXPECT_FALSE(question && question->isVisible());
        EXPECT_EQ(cancels, 0) << "a key on the question cancelled the update";
        EXPECT_TRUE(sheet && sheet->isVisible());
        if (sheet) sheet->dismiss();
        break;
    }
    case Sheet::signIn: {
        MainViewController& main = openMain();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        click(main.loginButton());
        settle();
        QPointer<LoginViewController> form = shownIn<LoginViewController>();
        ASSERT_TRUE(form);
        backend.clearRequests();
        if (enter) {
            ASSERT_TRUE(tabUntil([&form](QWidget* w) { return w == form->agreementButton(); }));
            press(Qt::Key_Space);
            ASSERT_TRUE(form->agreementButton()->isChecked());
            ASSERT_TRUE(tabUntil([](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; }));
            QTest::keyClicks(focus(), QStringLiteral("ada@example.com"));
            press(Qt::Key_Tab);  // the password, below
            ASSERT_TRUE(qobject_cast<QLineEdit*>(focus()));
            QTest::keyClicks(focus(), QStringLiteral("secret-123"));
        }
        press(c.key);
        if (enter) {
            ASSERT_TRUE(TestUtil::waitUntil([this] { return !backend.requestsTo(QStringLiteral("/app/auth/loginByPassword")).isEmpty(); }))
                << "Return signed in";
        } else {
            settle();
            EXPECT_FALSE(form && form->isVisible());
            EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/auth/loginByPassword")).isEmpty());
        }
        break;
    }
    case Sheet::logoutQuestion: {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        click(main.logtouButton());
        settle();
        QPointer<QWidget> question = window->findChild<QWidget*>(QStringLiteral("LogoutView"));
        ASSERT_TRUE(question && question->isVisible());
        backend.clearRequests();
        // Signing out is never one Return away: the question opens on Cancel, and Return, like
        // Escape, keeps the user signed in.
        auto* logout = qobject_cast<LogoutView*>(question.data());
        ASSERT_TRUE(logout);
        EXPECT_TRUE(TestUtil::waitUntil([&question, logout] { return question && question->window()->focusWidget() == logout->cancelButton; }));
        press(c.key);
        settle();
        EXPECT_FALSE(question && question->isVisible());
        TestUtil::processEvents();
        EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/user/logout")).isEmpty());
        EXPECT_FALSE(UserStore::token().isEmpty());
        if (enter) {
            // Confirm, reached with Tab, signs out.
            click(main.logtouButton());
            settle();
            question = window->findChild<QWidget*>(QStringLiteral("LogoutView"));
            ASSERT_TRUE(question && question->isVisible());
            QPushButton* confirm = qobject_cast<LogoutView*>(question.data())->confirmButton;
            ASSERT_TRUE(tabUntil([confirm](QWidget* w) { return w == confirm; }, 4));
            press(Qt::Key_Return);
            EXPECT_TRUE(TestUtil::waitUntil([this] { return !backend.requestsTo(QStringLiteral("/app/user/logout")).isEmpty(); }));
        }
        break;
    }
    case Sheet::editAccount:
    case Sheet::datePicker: {
        AccountViewController* page = openAccount();
        ASSERT_TRUE(page);
        click(page->infoView->editButton);
        settle();
        QPointer<EditUserInfoView> form = shownIn<EditUserInfoView>();
        ASSERT_TRUE(form);
        backend.clearRequests();
        if (c.sheet == Sheet::datePicker) {
            ASSERT_TRUE(tabUntil([&form](QWidget* w) { return w == form->brithdayButton; }));
            press(Qt::Key_Space);
            QPointer<LinkedDatePicker> picker = form->datePicker;
            ASSERT_TRUE(picker && picker->isVisible());
            ASSERT_TRUE(tabUntil([&picker](QWidget* w) { return picker && picker->isAncestorOf(w); }));
            press(c.key);
            settle();
            EXPECT_FALSE(picker && picker->isVisible()) << "the key closed the date picker";
            EXPECT_TRUE(form && form->isVisible()) << "and only the picker";
            EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/user/updateUserData")).isEmpty());
            break;
        }
        press(c.key);
        if (enter) {
            EXPECT_TRUE(TestUtil::waitUntil([this] { return !backend.requestsTo(QStringLiteral("/app/user/updateUserData")).isEmpty(); }))
                << "Return confirmed the sheet";
        } else {
            settle();
            EXPECT_FALSE(form && form->isVisible());
            EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/user/updateUserData")).isEmpty());
        }
        break;
    }
    }
}

// ------------------------------------------------------------------ a sheet closed by what it did

// A pairing sheet opened from the keyboard ends by what it did: a found headset picked and paired,
// a second device connecting to the Dialon. The sheet closes by itself and the keyboard lands by the
// rule every sheet, question and popup ends by, nearest the control it came from where Return and
// Space start nothing, never back on "Add available new devices", whose next Return would open the
// sheet again.
enum class Success { foundHeadsetPaired, secondDeviceConnected };
struct SuccessCase {
    const char* name;
    Success how;
};

class SheetEndsBySuccess : public SheetKeyboardTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(SheetEndsBySuccess, TheKeyboardLandsWhereTheNextReturnStartsNothing) {
    const bool found = GetParam().how == Success::foundHeadsetPaired;
    startDelegate();
    std::shared_ptr<DeviceProtocol> device;
    if (found) {
        auto kivo = plugKivo480(nullptr, {}, {});
        device = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
        link->scanResults = {{QByteArray::fromHex("5C8A3E1F0A01"), QStringLiteral("Parlon3 by Tarvo")}};
    } else {
        device = plugKivo480WithJWNKTQ(true, {{0, QByteArray::fromHex("AA0000000001"), true, QStringLiteral("Phone A")}}, true);
    }
    ASSERT_TRUE(device);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    QPointer<QWidget> add(page->cardFor(device)->addAvailableDevice());
    ASSERT_TRUE(tabUntil([&add](QWidget* w) { return w == add; }));
    press(Qt::Key_Return);
    const auto sheetUp = [] { return shown<SearchView>() || shown<ConnectSecondDeviceAlert>(); };
    QPointer<QDialog> sheet;
    ASSERT_TRUE(pumpUntil([&] {
        sheet = shown<SearchView>() ? static_cast<QDialog*>(shown<SearchView>()) : shown<ConnectSecondDeviceAlert>();
        return sheet && (!found || shown<SearchView>()->devices().size() == 1);
    }));
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    TestUtil::processEvents();
    if (found) {
        SearchView* search = shown<SearchView>();
        ASSERT_TRUE(tabUntil([search](QWidget* w) { return w == search->tableView(); }, 4));
        press(Qt::Key_Return);
    } else {
        SimHeadsetJWNKTQ::pushLink(*dongleSim, QByteArray::fromHex("BB0000000002"), true, "Device");
    }
    ASSERT_TRUE(pumpUntil([&sheet] { return !sheet || !sheet->isVisible(); }, 30)) << "the sheet closed by itself once done";
    settle();
    activateMain();
    QWidget* at = focus();
    ASSERT_TRUE(at) << "the keyboard landed nowhere";
    EXPECT_NE(at, add.data()) << "the keyboard went back onto \"Add available new devices\"";
    EXPECT_TRUE(TabOrder::startsNothing(at)) << at->metaObject()->className() << " " << at->objectName().toStdString();
    EXPECT_TRUE(page->isAncestorOf(at)) << "landed away from the page it came from";
    const int scans = dongleRequests(16, 1);
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(sheetUp()) << "the next Return opened the sheet again";
    if (found) {
        EXPECT_EQ(dongleRequests(16, 1), scans) << "the next Return started a scan";
    }
}

INSTANTIATE_TEST_SUITE_P(Pairing, SheetEndsBySuccess,
                         ::testing::Values(SuccessCase{"found_headset_paired", Success::foundHeadsetPaired},
                                           SuccessCase{"second_device_connected", Success::secondDeviceConnected}),
                         [](const ::testing::TestParamInfo<SuccessCase>& info) { return std::string(info.param.name); });

// A finished update: the sheet's "OK", its way out while the update ran, now ends it by what it did,
// and the keyboard lands where Return starts nothing, not back on the control it was opened from.
TEST_F(SheetKeyboardTest, TheOKOfAFinishedUpdateLandsTheKeyboardWhereReturnStartsNothing) {
    MainViewController& main = openMain();
    activateMain();
    QPushButton* opener = main.loginButton();
    ASSERT_TRUE(tabUntil([opener](QWidget* w) { return w == opener; }));
    QPointer<NewUpdateProgressAlertView> sheet = new NewUpdateProgressAlertView();
    ASSERT_TRUE(sheet->presentOn(window->centralWidget()));
    letNoticeSettle();
    sheet->updateDone();
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    TestUtil::processEvents();
    ASSERT_TRUE(tabUntil([&sheet](QWidget* w) { return sheet && sheet->isAncestorOf(w) && ::SheetKeys::isCancelButton(w); }, 6));
    press(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&sheet] { return !sheet || !sheet->isVisible(); })) << "OK closed the finished update's sheet";
    settle();
    activateMain();
    ASSERT_TRUE(focus()) << "the keyboard landed nowhere";
    EXPECT_NE(focus(), opener) << "back on what opened the sheet";
    EXPECT_TRUE(TabOrder::startsNothing(focus())) << focus()->metaObject()->className();
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(shownIn<LoginViewController>()) << "the next Return opened the sign-in";
}

// The device settings' Settings / EQ switcher is a Tab stop between the back arrow and the settings,
// with its ring; Right shows the EQ page and Left the settings again, the keyboard going along with
// the ring, and Space on the tab the keyboard is on keeps it.
TEST_F(SheetKeyboardTest, TheSettingsAndEQSwitcherIsATabStopAndTheArrowsSwitchThePage) {
    QPointer<QWidget> opener;
    QPointer<DeviceDetailViewController> detail = openDialonSettings(opener);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(tabUntil([&detail](QWidget* w) { return w == detail->backButton(); }));
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), detail->settingsBox()) << "Tab goes from the back arrow to the switcher";
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), detail->settingsBox());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(detail->settingsBox())->text(QAccessible::Name), QStringLiteral("Settings"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(detail->dialonSettingViewIfBuilt()->isAncestorOf(focus())) << "then to the settings, not to the EQ tab";
    press(Qt::Key_Backtab);
    ASSERT_EQ(focus(), detail->settingsBox());

    press(Qt::Key_Right);
    settle();
    EXPECT_FALSE(detail->isSettings());
    ASSERT_TRUE(detail->modeViewIfBuilt());
    EXPECT_TRUE(detail->modeViewIfBuilt()->isVisible()) << "the EQ page is shown";
    EXPECT_FALSE(detail->dialonSettingViewIfBuilt()->isVisible());
    EXPECT_EQ(focus(), detail->eqModeBox());
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), detail->eqModeBox());
    screenshot(window.get(), QStringLiteral("keyboard-device-eq"));
    press(Qt::Key_Space);
    EXPECT_FALSE(detail->isSettings());

    press(Qt::Key_Left);
    settle();
    EXPECT_TRUE(detail->isSettings());
    EXPECT_TRUE(detail->dialonSettingViewIfBuilt()->isVisible()) << "the settings are shown again";
    EXPECT_FALSE(detail->modeViewIfBuilt()->isVisible());
    EXPECT_EQ(focus(), detail->settingsBox());
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), detail->settingsBox());
}

// The EQ page's two modes are one Tab stop, the mode in use; the arrows move the keyboard to the
// other mode and choose it, as in a group of radio buttons, and the headset is told.
TEST_F(SheetKeyboardTest, TheEQModesAreOneTabStopWalkedWithTheArrows) {
    QPointer<QWidget> opener;
    QPointer<DeviceDetailViewController> detail = openDialonSettings(opener);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(tabUntil([&detail](QWidget* w) { return w == detail->settingsBox(); }));
    press(Qt::Key_Right);
    settle();
    EQModeView* modes = detail->modeViewIfBuilt();
    ASSERT_TRUE(modes && modes->isVisible());
    ASSERT_TRUE(pumpUntil([modes] { return modes->isStandardMode() == std::optional<bool>(true); }));
    // Tab from the switcher: the modes are met once, on the one in use.
    QList<QWidget*> met;
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        // Tab goes round the page's stops: each one counted once.
        if (modes->isAncestorOf(focus()) && !met.contains(focus())) met << focus();
    }
    EXPECT_EQ(met, QList<QWidget*>{modes->standardModeButton()}) << met.size() << " stops among the modes";
    ASSERT_TRUE(tabUntil([modes](QWidget* w) { return w == modes->standardModeButton(); }, 20));
    const std::size_t before = simJwn->seen.size();
    press(Qt::Key_Right);
    settle();
    EXPECT_EQ(focus(), modes->vocalBoosterModeButton());
    EXPECT_TRUE(AccessibilityChecks::showsFocusRing(focus()) || focus()->hasFocus());
    EXPECT_EQ(modes->isStandardMode(), std::optional<bool>(false));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(modes->vocalBoosterModeButton())->state().checked);
    ASSERT_TRUE(pumpUntil([&] { return simJwn->seen.size() > before && simJwn->eqMode != 1; })) << "the headset was not told";
    // At the end of the row the keyboard stays; Left goes back and chooses Standard.
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), modes->vocalBoosterModeButton());
    press(Qt::Key_Left);
    settle();
    EXPECT_EQ(focus(), modes->standardModeButton());
    EXPECT_EQ(modes->isStandardMode(), std::optional<bool>(true));
    ASSERT_TRUE(pumpUntil([&] { return simJwn->eqMode == 1; }));
    // Tab now leaves the group from the mode chosen: Shift+Tab and Tab meet the modes once.
    press(Qt::Key_Tab);
    EXPECT_FALSE(modes->isAncestorOf(focus())) << "Tab went on to the other mode";
}

std::vector<KeyCase> keyCases() {
    const std::pair<const char*, Sheet> sheets[] = {
        {"device_settings", Sheet::deviceSettings}, {"reset_question", Sheet::resetQuestion},   {"spp_error", Sheet::sppError},
        {"update_progress", Sheet::updateProgress}, {"cancel_question", Sheet::cancelQuestion}, {"update_result", Sheet::updateResult},
        {"sign_in", Sheet::signIn},                 {"logout_question", Sheet::logoutQuestion}, {"edit_account", Sheet::editAccount},
        {"date_picker", Sheet::datePicker},
    };
    std::vector<KeyCase> cases;
    for (const auto& [name, sheet] : sheets) {
        cases.push_back({name, sheet, Qt::Key_Return});
        cases.push_back({name, sheet, Qt::Key_Escape});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetKeys, ::testing::ValuesIn(keyCases()), [](const ::testing::TestParamInfo<KeyCase>& info) {
    return std::string(info.param.name) + (info.param.key == Qt::Key_Return ? "_return" : "_escape");
});

}  // namespace

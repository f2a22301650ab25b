// What the keys press and where the keyboard stays, in the application's window on simulated
// hardware: Return presses the control the keyboard is on as Space does, a control the keys reach
// in a scrolled form is scrolled into view, the keyboard stays with a control that is busy for a
// while, a form's button that waits or refuses keeps the keyboard and what was typed, and after a
// step of the first run or a sign-out it is on a control of what is shown.
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Components/ActivityIndicator.h"
#include "Components/ConnectButton.h"
#include "Components/MacToggle.h"
#include "Components/QVMFlatButton.h"
#include "Components/StateButton.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Extensions/Typography.h"
#include "support/HistoryRows.h"
#include "support/ItemViewReading.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Extensions/TabOrder.h"
#include "Platform/UserDefaults.h"
#include "common/View/MaskView.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "support/AccessibilityChecks.h"
#include "support/KeyboardDriver.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>

namespace {

class KeyboardPressTest : public KeyboardDriverFixture {
protected:
    void SetUp() override {
        KeyboardDriverFixture::SetUp();
        QCursor::setPos(QPoint(-100, -100));
    }
    // Return, or the keypad's Enter, typed into the window the user types into.
    void pressReturn(bool keypad) {
        QTest::keyClick(typedInto(), keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        TestUtil::processEvents();
    }
    // The scroll areas round `control` that do not show it whole.
    static QStringList areasHiding(QWidget* control) {
        QStringList hiding;
        for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(w);
            if (!area || !area->widget() || !area->widget()->isAncestorOf(control)) continue;
            const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            if (!area->viewport()->rect().contains(shown)) hiding << area->objectName();
        }
        return hiding;
    }
    // Tab `times` times; every control reached lies whole inside the scroll areas round it.
    void tabAndSeeEachStop(int times) {
        QStringList hidden;
        for (int i = 0; i < times; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = focus();
            if (!now) continue;
            const QStringList areas = areasHiding(now);
            if (!areas.isEmpty())
                hidden << QStringLiteral("%1 \"%2\" in %3")
                              .arg(QString::fromLatin1(now->metaObject()->className()), now->accessibleName(), areas.join(QLatin1Char(',')));
        }
        EXPECT_TRUE(hidden.isEmpty()) << "reached out of view: " << hidden.join(QStringLiteral("; ")).toStdString();
    }
    // The Software Updates page of a Kivo480 with a Dialon, the backend offering betas.
    UpdatesController* openUpdatesOfferingBetas() {
        backend.setEnvelope(QStringLiteral("/app/firmware/beta/exist"), 0, QStringLiteral("success"), QJsonValue(true));
        MainViewController& main = openMain();
        if (!bringUpDialon(main)) return nullptr;
        click(main.cell(2));
        activateMain();
        return qobject_cast<UpdatesController*>(main.page(2));
    }
    AccountViewController* openAccountWithProducts() {
        listRegisteredProducts({QStringLiteral("R830A2611048"), QStringLiteral("R480B2609317")});
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        activateMain();
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !pumpUntil([page] { return page->registerView->model()->rowCount() == 2; }, 20)) return nullptr;
        settle();
        return page;
    }
};

// ------------------------------------------------------------------ Return presses as Space does

enum class Pressed { signIn, settingsSwitch, addNewDevices, beta };
struct PressCase {
    const char* name;
    Pressed control;
    bool keypad;
};

class ReturnPresses : public KeyboardPressTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ReturnPresses, TheControlTheKeyboardIsOn) {
    const PressCase c = GetParam();
    startDelegate();
    switch (c.control) {
    case Pressed::signIn: {
        MainViewController& main = openMain();
        activateMain();
        QPushButton* signIn = main.loginButton();
        ASSERT_TRUE(tabUntil([signIn](QWidget* w) { return w == signIn; }));
        pressReturn(c.keypad);
        settle();
        EXPECT_TRUE(shownIn<LoginViewController>()) << "the sign-in sheet opened";
        break;
    }
    case Pressed::settingsSwitch: {
        MainViewController& main = openMain();
        click(main.cell(3));
        activateMain();
        ASSERT_TRUE(tabUntil([](QWidget* w) { return qobject_cast<MacToggle*>(w) != nullptr; }));
        auto* toggle = qobject_cast<MacToggle*>(focus());
        ASSERT_TRUE(toggle->isOn());
        pressReturn(c.keypad);
        advance(0.4);
        TestUtil::processEvents();
        EXPECT_FALSE(toggle->isOn());
        EXPECT_EQ(Platform::UserDefaults::standard().integer(QStringLiteral("TARVO_quit")), 2) << "the change was stored";
        break;
    }
    case Pressed::addNewDevices: {
        auto kivo = plugKivo480(nullptr, {}, {});
        auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
        ASSERT_TRUE(dongle);
        NewPairingController* page = openPairingPage();
        ASSERT_TRUE(page);
        QWidget* add = page->cardFor(dongle)->addAvailableDevice();
        ASSERT_TRUE(tabUntil([add](QWidget* w) { return w == add; }));
        pressReturn(c.keypad);
        EXPECT_TRUE(pumpUntil([] { return shown<SearchView>() != nullptr; })) << "the scan sheet opened";
        break;
    }
    case Pressed::beta: {
        UpdatesController* updates = openUpdatesOfferingBetas();
        ASSERT_TRUE(updates);
        QPushButton* beta = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            for (UpdatesDeviceCell* cell : updates->cells()) {
                if (cell->betaBtn()->isVisible()) beta = cell->betaBtn();
            }
            return beta != nullptr;
        }, 20));
        ASSERT_TRUE(tabUntil([beta](QWidget* w) { return w == beta; }));
        pressReturn(c.keypad);
        settle();
        EXPECT_TRUE(updates->betaView() && updates->betaView()->isVisible()) << "the beta-code popup opened";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, ReturnPresses,
                         ::testing::Values(PressCase{"sign_in", Pressed::signIn, false},
                                           PressCase{"settings_switch", Pressed::settingsSwitch, false},
                                           PressCase{"settings_switch_keypad", Pressed::settingsSwitch, true},
                                           PressCase{"add_new_devices", Pressed::addNewDevices, false},
                                           PressCase{"beta", Pressed::beta, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Return on the popup's Cancel cancels: the code typed is not sent.
TEST_F(KeyboardPressTest, ReturnOnTheBetaPopupsCancelSendsNothing) {
    startDelegate();
    MainViewController& main = openMain();
    QPointer<UpdateBetaView> popup = openBetaCodeEntry(main);
    ASSERT_TRUE(popup);
    activateMain();
    QLineEdit* field = popup->inputView()->textField();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QStringLiteral("BETA-7"));
    ASSERT_TRUE(popup->confirmBth()->isEnabled());
    StateButton* cancel = popup->cancelBth();
    ASSERT_TRUE(tabUntil([cancel](QWidget* w) { return w == cancel; }, 6));
    backend.clearRequests();
    press(Qt::Key_Return);
    settle();
    TestUtil::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/firmware/beta/latest")).isEmpty()) << "the code was sent";
    EXPECT_FALSE(popup && popup->isVisible()) << "the popup is still open";
}

// ------------------------------------------------------------------ the paste shortcut

// Ctrl+V pastes the clipboard's text once into the field the keyboard is on, in the window shape
// that holds it (a sign-in screen over the main window, the beta code popup on its mask), the
// password field too; on a control that cannot paste it does nothing at all. Ctrl+C and a plain V
// reach the field as ever. The fields take the key themselves: nothing of the application's stands
// in between.
TEST_F(KeyboardPressTest, CtrlVPastesOnceIntoTheFieldTheKeyboardIsOn) {
    startDelegate();
    MainViewController& main = openMain();
    activateMain();
    QPushButton* signIn = main.loginButton();
    ASSERT_TRUE(tabUntil([signIn](QWidget* w) { return w == signIn; }));
    press(Qt::Key_Return);
    settle();
    QPointer<LoginViewController> login = shownIn<LoginViewController>();
    ASSERT_TRUE(login);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto pressWithCtrl = [this](Qt::Key key) {
        QTest::keyClick(typedInto(), key, Qt::ControlModifier);
        TestUtil::processEvents();
    };
    struct Field {
        const char* name;
        TextInputView* input;
        QString pasted;
    };
    const Field fields[] = {{"account", login->accountInput(), QStringLiteral("ada@example.com")},
                            {"password", login->passwordInput(), QStringLiteral("abc12345")}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(tabUntil([&f](QWidget* w) { return qobject_cast<QLineEdit*>(w) && f.input->isAncestorOf(w); }));
        clipboard->setText(f.pasted);
        pressWithCtrl(Qt::Key_V);
        EXPECT_EQ(f.input->text(), f.pasted);
        press(Qt::Key_V);
        EXPECT_EQ(f.input->text(), f.pasted + QLatin1Char('v'));
    }
    // Ctrl+C copies from the account field as ever.
    ASSERT_TRUE(tabUntil([&login](QWidget* w) { return qobject_cast<QLineEdit*>(w) && login->accountInput()->isAncestorOf(w); }));
    clipboard->setText(QStringLiteral("other"));
    pressWithCtrl(Qt::Key_A);
    pressWithCtrl(Qt::Key_C);
    EXPECT_EQ(clipboard->text(), QStringLiteral("ada@example.comv"));

    // On a button nothing pastes and nothing is pressed.
    QPushButton* area = login->areaButton();
    ASSERT_TRUE(tabUntil([area](QWidget* w) { return w == area; }));
    pressWithCtrl(Qt::Key_V);
    settle();
    EXPECT_EQ(focus(), area);
    EXPECT_EQ(login->accountInput()->text(), QStringLiteral("ada@example.comv"));
    EXPECT_EQ(login->passwordInput()->text(), QStringLiteral("abc12345v"));
    EXPECT_TRUE(login && login->isVisible());
    click(login->closeButton());
    settle();

    QPointer<UpdateBetaView> popup = openBetaCodeEntry(main);
    ASSERT_TRUE(popup);
    activateMain();
    ASSERT_TRUE(tabUntil([&popup](QWidget* w) { return w == popup->inputView()->textField(); }, 6));
    clipboard->setText(QStringLiteral("BETA-42"));
    pressWithCtrl(Qt::Key_V);
    EXPECT_EQ(popup->inputView()->text(), QStringLiteral("BETA-42"));
    EXPECT_TRUE(popup->confirmBth()->isEnabled());
    StateButton* cancel = popup->cancelBth();
    ASSERT_TRUE(tabUntil([cancel](QWidget* w) { return w == cancel; }, 6));
    backend.clearRequests();
    pressWithCtrl(Qt::Key_V);
    settle();
    EXPECT_EQ(focus(), cancel);
    EXPECT_EQ(popup->inputView()->text(), QStringLiteral("BETA-42"));
    EXPECT_TRUE(popup && popup->isVisible());
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/firmware/beta/latest")).isEmpty());
}

// ------------------------------------------------------------------ scrolled into view

enum class Scrolled { feedback, dialonSettings, account };
struct ScrollCase {
    const char* name;
    Scrolled form;
};

class TabScrollsIntoView : public KeyboardPressTest, public ::testing::WithParamInterface<ScrollCase> {};

// Twice round a scrolled form or page with Tab: every control reached is shown whole.
TEST_P(TabScrollsIntoView, EveryControlReached) {
    switch (GetParam().form) {
    case Scrolled::feedback: {
        QPointer<FeedbackView> form = openFeedbackWithTheKeys();
        ASSERT_TRUE(form);
        MaskView* mask = nullptr;
        for (QWidget* w = form; w && !mask; w = w->parentWidget()) mask = qobject_cast<MaskView*>(w);
        ASSERT_TRUE(mask);
        ASSERT_TRUE(tabUntil([&form](QWidget* w) { return w == form->sendLogClickBox; }));
        EXPECT_TRUE(areasHiding(form->sendLogClickBox).isEmpty()) << "\"Send the application logs\" out of view";
        tabAndSeeEachStop(int(2 * mask->tabStops().size()));
        break;
    }
    case Scrolled::dialonSettings: {
        startDelegate();
        ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
        openMain();
        activateMain();
        ASSERT_TRUE(tabUntil([](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == QLatin1String("Dialon"); }));
        press(Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([this] {
            auto* d = shownIn<DeviceDetailViewController>();
            return d && d->dialonSettingViewIfBuilt();
        }));
        settle();
        tabAndSeeEachStop(120);
        break;
    }
    case Scrolled::account: {
        AccountViewController* page = openAccountWithProducts();
        ASSERT_TRUE(page);
        tabAndSeeEachStop(2 * int(TabOrder::stopsIn(window.get(), true).size()));
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TabScrollsIntoView,
                         ::testing::Values(ScrollCase{"feedback", Scrolled::feedback}, ScrollCase{"dialon_settings", Scrolled::dialonSettings},
                                           ScrollCase{"account", Scrolled::account}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ Tab order of the account page

// Tab reads the account page top down: the registered products (one stop) before "Delete Account".
TEST_F(KeyboardPressTest, TheAccountPageIsTabbedInReadingOrder) {
    AccountViewController* page = openAccountWithProducts();
    ASSERT_TRUE(page);
    QPushButton* edit = page->infoView->editButton;
    ASSERT_TRUE(tabUntil([edit](QWidget* w) { return w == edit; }));
    QList<QWidget*> walk{edit};
    for (int i = 0; i < 30 && focus() != page->deleteAccountButton; ++i) {
        press(Qt::Key_Tab);
        if (focus() && page->isAncestorOf(focus())) walk << focus();
    }
    ASSERT_EQ(focus(), page->deleteAccountButton);
    EXPECT_TRUE(walk.contains(page->registerView->tableView)) << "the products come after \"Delete Account\"";
    const QStringList against = AccessibilityChecks::stepsAgainstLayout(walk);
    EXPECT_TRUE(against.isEmpty()) << against.join(QLatin1Char('\n')).toStdString();
}

// A product's delete cannot be undone: its question opens with the keyboard on Cancel, so Return
// keeps the product; the question has no title row's or tips row's empty text for a screen reader.
TEST_F(KeyboardPressTest, ReturnOnTheDeleteProductQuestionKeepsTheProduct) {
    AccountViewController* page = openAccountWithProducts();
    ASSERT_TRUE(page);
    QWidget* list = page->registerView->tableView;
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
    press(Qt::Key_Delete);
    QPointer<CustomAlertViewController> question = visibleAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Are you sure you want to delete this product?"));
    EXPECT_TRUE(TestUtil::waitUntil([&question] { return question && question->focusWidget() == question->cancelBtn(); }));
    EXPECT_TRUE(TestUtil::waitUntil([&question] { return question && AccessibilityChecks::showsFocusRing(question->cancelBtn()); }));
    QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(question.data());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(QAccessible::Name), QStringLiteral("Are you sure you want to delete this product?"));
    // The title is read, then the product it deletes.
    QStringList texts;
    for (int i = 0; i < sheet->childCount(); ++i) {
        QAccessibleInterface* child = sheet->child(i);
        const bool row = child && (child->object() == question->titleLabel() || child->object() == question->tipsLabel());
        if (row && !child->state().invisible) texts << child->text(QAccessible::Name);
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Are you sure you want to delete this product?"), QStringLiteral("Dialon, R830A2611048")}));
    int answer = -1;
    QObject::connect(question.data(), &QDialog::finished, [&answer](int result) { answer = result; });
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(question && question->isVisible());
    EXPECT_EQ(answer, int(QDialog::Rejected)) << "Return confirmed the delete";
    EXPECT_EQ(backend.requestCount(QStringLiteral("/app/user/delSerNum")), 0);
    EXPECT_EQ(page->registerView->model()->rowCount(), 2);
}

// ------------------------------------------------------------------ the keyboard stays

enum class Busy { multipointSwitch, disconnect, connect };
struct StayCase {
    const char* name;
    Busy control;
};

class KeyboardStays : public KeyboardPressTest, public ::testing::WithParamInterface<StayCase> {};

// A control pressed that is busy for a while keeps the keyboard in its card meanwhile, and has it
// back when it returns. One key moves the keyboard once, if at all: to the spinner standing in the
// control's place, read as what is under way; never along the window's Tab order (the sidebar's
// "Pairing", the next card) on its way. A history entry's Connect or Disconnect moves it not at all:
// it stays on the entry in its list, which reads as busy with what is under way.
TEST_P(KeyboardStays, OnTheControlPressedOrInItsCard) {
    startDelegate();
    auto headset = plugKivo480WithJWNKTQ(true, {{0, QByteArray::fromHex("AA0000000001"), true, QStringLiteral("Phone A")},
                                                {1, QByteArray::fromHex("AA0000000002"), false, QStringLiteral("Phone B")}});
    ASSERT_TRUE(headset);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(headset);
    ASSERT_TRUE(card);
    ASSERT_GE(page->cards().size(), 2u);
    ASSERT_TRUE(pumpUntil([card] { return HistoryRows::count(card) == 2 && !card->isLoading(); }));
    QPointer<QWidget> pressed;
    QPointer<QWidget> spinner;
    const Busy busy = GetParam().control;
    const bool entry = busy != Busy::multipointSwitch;
    if (!entry) {
        pressed = card->titleSwitch();
        spinner = card->titleIndicator();
    } else {
        pressed = card->tableView();
    }
    ASSERT_TRUE(pressed && (spinner || entry));
    ASSERT_TRUE(tabUntil([&pressed](QWidget* w) { return w == pressed; }));
    // On the history: the arrows go to the entry whose first action is the one wanted.
    const QString wanted = busy == Busy::disconnect ? QStringLiteral("Disconnect: ") : QStringLiteral("Connect: ");
    for (int i = 0; entry && i < 2 && !ItemViewReading::focused().actions.value(0).startsWith(wanted); ++i) press(Qt::Key_Down);
    if (entry) {
        ASSERT_TRUE(ItemViewReading::focused().actions.value(0).startsWith(wanted));
    }
    const QString entryName = entry ? ItemViewReading::focused().name : QString();
    QStringList moves;
    QStringList spinnerNames;
    const auto describe = [](QWidget* w) {
        return w ? QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName())
                 : QStringLiteral("nothing");
    };
    QObject listening;  // goes before what it writes to
    QObject::connect(qApp, &QApplication::focusChanged, &listening, [&](QWidget*, QWidget* now) {
        moves << (spinner && now == spinner ? QStringLiteral("spinner") : now == pressed ? QStringLiteral("pressed") : describe(now));
        if (spinner && now == spinner) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(now);
            spinnerNames << iface->text(QAccessible::Name);
            EXPECT_TRUE(iface->state().busy);
            EXPECT_TRUE(iface->state().focused);
        }
    });
    // The entry the keyboard is on, read while it is busy: its name and what it says is under way.
    QStringList busyReadings;
    press(Qt::Key_Space);
    QStringList strayed;
    for (int i = 0; i < 100; ++i) {
        advance(0.05);
        TestUtil::processEvents();
        QWidget* now = focus();
        if (!now || !card->isAncestorOf(now)) strayed << describe(now);
        QAccessibleInterface* item = entry ? ItemViewReading::focusedElement() : nullptr;
        if (item && item->state().busy) busyReadings << captioned(item->text(QAccessible::Name), item->text(QAccessible::Description));
    }
    strayed.removeDuplicates();
    EXPECT_TRUE(strayed.isEmpty()) << "the keyboard left the card for " << strayed.join(QStringLiteral(", ")).toStdString();
    const QString doing = busy == Busy::multipointSwitch ? QStringLiteral("MultiPoint pairing")
                          : busy == Busy::disconnect     ? QStringLiteral("Disconnecting")
                                                         : QStringLiteral("Connecting");
    if (entry) {
        ASSERT_TRUE(pumpUntil([card] { return !card->hasRunningOperation() && !card->isLoading(); }, 20));
        settle();
        EXPECT_EQ(focus(), pressed.data()) << "the keyboard stayed on the list";
        EXPECT_TRUE(moves.isEmpty()) << moves.join(QStringLiteral(" -> ")).toStdString();
        EXPECT_EQ(ItemViewReading::focused().name, entryName) << "on the entry pressed";
        ASSERT_FALSE(busyReadings.isEmpty()) << "the entry read as busy";
        for (const QString& reading : busyReadings) EXPECT_EQ(reading, captioned(entryName, doing));
        return;
    }
    ASSERT_TRUE(pumpUntil([&pressed] { return pressed && pressed->isVisible(); }, 20));
    settle();
    EXPECT_EQ(focus(), pressed.data()) << "the keyboard is back on the control pressed";
    EXPECT_TRUE(AccessibilityChecks::showsFocusRing(focus()));
    // Onto the spinner as the press took effect, back to the control when it returned.
    EXPECT_EQ(moves, (QStringList{QStringLiteral("spinner"), QStringLiteral("pressed")})) << moves.join(QStringLiteral(" -> ")).toStdString();
    for (const QString& name : spinnerNames) EXPECT_EQ(name, doing);
}

INSTANTIATE_TEST_SUITE_P(Controls, KeyboardStays,
                         ::testing::Values(StayCase{"multipoint_switch", Busy::multipointSwitch}, StayCase{"disconnect", Busy::disconnect},
                                           StayCase{"connect", Busy::connect}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sidebar row a click left the keyboard on shows no ring; the first Space or Return on it shows
// where the keyboard is, as a key does everywhere else.
TEST_F(KeyboardPressTest, ASidebarRowClickedShowsTheRingOnTheFirstKey) {
    MainViewController& main = openMain();
    activateMain();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        MenuCellView* row = main.cell(key == Qt::Key_Space ? 2 : 3);
        click(row);
        settle();
        ASSERT_EQ(focus(), row);
        const QImage clicked = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
        press(key);
        settle();
        ASSERT_EQ(focus(), row);
        const QImage pressed = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(pressed.size(), clicked.size());
        int changed = 0;
        for (int y = 0; y < pressed.height(); ++y) {
            for (int x = 0; x < pressed.width(); ++x) changed += std::abs(qGray(pressed.pixel(x, y)) - qGray(clicked.pixel(x, y))) > 40;
        }
        // The ring runs round the row's highlight: at least once along its width.
        EXPECT_GT(changed, row->width()) << "the key showed no ring";
    }
}

// The Software Updates page checks again (shown again, a device added) and fills its rows anew: the
// keyboard on a row's "Beta" stays there, the last control of a row included.
TEST_F(KeyboardPressTest, TheKeyboardStaysOnBetaAsTheUpdatesPageChecksAgain) {
    UpdatesController* updates = openUpdatesOfferingBetas();
    ASSERT_TRUE(updates);
    std::vector<QPointer<QPushButton>> betas;
    ASSERT_TRUE(pumpUntil([&] {
        betas.clear();
        for (UpdatesDeviceCell* cell : updates->cells()) {
            if (cell->betaBtn()->isVisible()) betas.emplace_back(cell->betaBtn());
        }
        return betas.size() == 2;  // the Dialon's and the Kivo480's
    }, 20));
    const QString checked = QStringLiteral("/app/firmware/latest");
    for (const QPointer<QPushButton>& beta : betas) {
        ASSERT_TRUE(tabUntil([&beta](QWidget* w) { return w == beta; }));
        const qsizetype asked = backend.requestsTo(checked).size();
        updates->updateDevices();
        ASSERT_TRUE(pumpUntil([&] { return backend.requestsTo(checked).size() > asked; }));
        ASSERT_TRUE(TestUtil::waitForAnswers());
        ASSERT_TRUE(beta && beta->isVisible());
        QWidget* now = focus();
        EXPECT_EQ(now, beta.data()) << "the keyboard went to " << (now ? now->metaObject()->className() : "nothing") << " \""
                                    << (now ? now->accessibleName().toStdString() : std::string()) << "\"";
        EXPECT_TRUE(AccessibilityChecks::showsFocusRing(beta));
    }
}

// ------------------------------------------------------------------ a button that waits or refuses

enum class Form { signIn, signUp, feedback, productRegistration };
struct WaitCase {
    const char* name;
    Form form;
    bool byKeys;  // pressed with Tab and Return, else clicked
};

class ButtonWaitsOrRefuses : public KeyboardPressTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    // A form shown and filled in with the keys: its fields with what was typed into each, its
    // button, the request a press sends (none: the press is refused by the form's own check) and
    // the error the press ends with, as shown.
    struct Filled {
        QPointer<QWidget> form;
        QList<QPair<QPointer<QWidget>, QString>> typed;
        QPointer<QAbstractButton> button;
        QString path;
        std::function<QString()> error;
    };
    bool fill(Filled& f, QWidget* field, const QString& text) {
        if (!tabUntil([field](QWidget* w) { return w == field; })) return false;
        typeKeys(text);
        f.typed.append({field, text});
        return true;
    }
    static QString textOf(const QWidget* field) {
        if (auto* line = qobject_cast<const QLineEdit*>(field)) return line->text();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(field)) return plain->toPlainText();
        return {};
    }
    static std::function<QString()> shownText(QLabel* label) {
        return [label = QPointer<QLabel>(label)] { return label && label->isVisible() ? label->text() : QString(); };
    }
    // The backend refuses the press's request, its answer kept back until released.
    void holdRefusal(const QString& path, qint64 code, const QString& message) {
        FakeBackend::Reply reply = FakeBackend::envelope(code, message);
        reply.hold = true;
        backend.setReply(path, reply);
    }
    bool tickAgreement(QAbstractButton* agreement) {
        if (!tabUntil([agreement](QWidget* w) { return w == agreement; })) return false;
        press(Qt::Key_Space);
        return agreement->isChecked();
    }
    Filled fillIn(Form form) {
        Filled f;
        switch (form) {
        case Form::signIn: {
            MainViewController& main = openMain();
            activateMain();
            click(main.loginButton());
            settle();
            auto* screen = shownIn<LoginViewController>();
            if (!screen) return f;
            f.form = screen;
            holdRefusal(FakeBackend::SignInPaths::loginByPassword, FakeBackend::wrongPasswordCode, FakeBackend::wrongPasswordMessage);
            if (!fill(f, screen->accountInput()->textField(), QStringLiteral("ada@example.com")) ||
                !fill(f, screen->passwordInput()->secureTextField(), QStringLiteral("secret-123")) ||
                !tickAgreement(screen->agreementButton()))
                return {};
            f.button = screen->loginButton();
            f.path = FakeBackend::SignInPaths::loginByPassword;
            f.error = shownText(screen->errorTipLabel());
            break;
        }
        case Form::signUp: {
            MainViewController& main = openMain();
            activateMain();
            click(main.signUpButton());
            settle();
            auto* screen = shownIn<VerifyAccountViewController>();
            if (!screen) return f;
            f.form = screen;
            holdRefusal(FakeBackend::SignInPaths::checkAccount, FakeBackend::accountExistsCode, FakeBackend::accountExistsMessage);
            if (!fill(f, screen->accountInput()->textField(), QStringLiteral("ada@example.com")) || !tickAgreement(screen->agreementButton()))
                return {};
            f.button = screen->nextButton();
            f.path = FakeBackend::SignInPaths::checkAccount;
            f.error = shownText(screen->errorTipLabel());
            break;
        }
        case Form::feedback: {
            FeedbackView* sheet = openFeedbackWithTheKeys();
            if (!sheet) return f;
            f.form = sheet;
            // A contact the final check refuses; the contact field is filled last, so the keyboard
            // is in a line when the form is clicked.
            const bool phone = sheet->contactInfoTextField->textType() == TextInputView::TextType::phone;
            if (!fill(f, sheet->nameTextField->textField(), QStringLiteral("Ada")) ||
                !fill(f, sheet->contentTextView->multilineTextView(), QStringLiteral("The sound cuts out now and then.")) ||
                !fill(f, sheet->contactInfoTextField->textField(), phone ? QStringLiteral("1380013800") : QStringLiteral("ada@example")))
                return {};
            f.button = sheet->confirmButton;
            f.error = [sheet = QPointer<FeedbackView>(sheet)] {
                return sheet && sheet->contactErrorLabel && sheet->contactErrorLabel->isVisible() ? sheet->contactErrorLabel->text() : QString();
            };
            break;
        }
        case Form::productRegistration: {
            AccountViewController* page = openAccountWithProducts();
            if (!page) return f;
            click(page->registerView->registerButton);
            settle();
            RegisterProductView* sheet = page->registerProductView;
            if (!sheet || !sheet->isVisible()) return f;
            f.form = sheet;
            const QString path = QStringLiteral("/app/user/addSerNum");
            holdRefusal(path, 40010, QStringLiteral("This product has already been registered."));
            if (!fill(f, sheet->SNInputView->textField(), QStringLiteral("R480B2609999"))) return {};
            f.button = sheet->registerButton;
            f.path = path;
            f.error = shownText(sheet->errorLabel);
            break;
        }
        }
        return f;
    }
};

// A form's button pressed that waits for the backend or is refused by the form keeps the keyboard:
// the keyboard passes through no other control meanwhile, a press does nothing until the button may
// act, and a second Return meets the same button (or the line the keyboard was in), never Close or
// Cancel: the form stays open with everything typed, and a button that may act again acts.
TEST_P(ButtonWaitsOrRefuses, KeepsTheKeyboardAndWhatWasTyped) {
    const WaitCase c = GetParam();
    Filled f = fillIn(c.form);
    ASSERT_TRUE(f.form && f.button && f.error) << "the form was not filled in";
    backend.clearRequests();
    if (c.byKeys) {
        ASSERT_TRUE(tabUntil([&f](QWidget* w) { return w == f.button.data(); }));
        press(Qt::Key_Return);
    } else {
        clickAt(centreOf(f.button));
        TestUtil::processEvents();
    }
    QPointer<QWidget> pressedFrom = focus();
    if (c.byKeys) {
        EXPECT_EQ(pressedFrom.data(), f.button.data());
    }
    QStringList met;
    QObject watching;  // the watch ends with the test, however it ends
    QObject::connect(qApp, &QApplication::focusChanged, &watching, [&met](QWidget*, QWidget* now) {
        met << (now ? QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(now->metaObject()->className()), now->accessibleName())
                    : QStringLiteral("nothing"));
    });
    if (!f.path.isEmpty()) {
        ASSERT_TRUE(pumpUntil([&] { return backend.requestsTo(f.path).size() == 1; }));
        // Waiting: a Return there does nothing, the form stays.
        press(Qt::Key_Return);
        runClock(0.5);
        EXPECT_TRUE(f.form && f.form->isVisible()) << "a Return while waiting closed the form";
        backend.releaseHeld();
    }
    ASSERT_TRUE(pumpUntil([&f] { return !f.error().isEmpty(); })) << "the press ended without its error";
    ASSERT_TRUE(TestUtil::waitForAnswers());
    if (!f.path.isEmpty()) {
        EXPECT_EQ(backend.requestsTo(f.path).size(), 1) << "a press while waiting sent again";
    }
    EXPECT_TRUE(met.isEmpty()) << "the keyboard went through " << met.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(focus(), pressedFrom.data());

    press(Qt::Key_Return);
    settle();
    screenshot(window.get(), QStringLiteral("kept_keyboard_") + QString::fromLatin1(c.name));
    ASSERT_TRUE(f.form && f.form->isVisible()) << "the second Return closed the form";
    for (const auto& [field, text] : f.typed) {
        ASSERT_TRUE(field);
        EXPECT_EQ(textOf(field), text) << field->objectName().toStdString();
    }
    if (!f.path.isEmpty() && focus() == f.button.data()) {
        EXPECT_TRUE(pumpUntil([&] { return backend.requestsTo(f.path).size() == 2; })) << "the answered button did not act again";
    }
    EXPECT_TRUE(met.isEmpty()) << "the keyboard went through " << met.join(QStringLiteral(", ")).toStdString();
    backend.releaseHeld();
}

INSTANTIATE_TEST_SUITE_P(Forms, ButtonWaitsOrRefuses,
                         ::testing::Values(WaitCase{"sign_in_keys", Form::signIn, true}, WaitCase{"sign_in_clicked", Form::signIn, false},
                                           WaitCase{"sign_up_keys", Form::signUp, true}, WaitCase{"sign_up_clicked", Form::signUp, false},
                                           WaitCase{"feedback_keys", Form::feedback, true}, WaitCase{"feedback_clicked", Form::feedback, false},
                                           WaitCase{"product_registration_keys", Form::productRegistration, true},
                                           WaitCase{"product_registration_clicked", Form::productRegistration, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ first run

// The language list is one Tab stop the arrows and typed letters move in; after the language's
// Confirm and the region's Back the keyboard is on the list of the step shown, with its ring.
TEST_F(KeyboardPressTest, TheFirstRunStepsHandTheKeyboardOn) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    activateMain();
    const QList<QVMFlatButton*> languages = launch->languageRows();  // top to bottom
    ASSERT_EQ(languages.size(), 8);
    ASSERT_TRUE(tabUntil([&languages](QWidget* f) { return languages.contains(f); }));
    QWidget* entered = focus();
    QSet<QWidget*> met;
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        if (languages.contains(focus())) met.insert(focus());
    }
    EXPECT_EQ(met.size(), 1) << "the language list is one Tab stop";
    ASSERT_TRUE(tabUntil([entered](QWidget* f) { return f == entered; }));
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), languages.value(languages.indexOf(static_cast<QVMFlatButton*>(entered)) + 1));
    QTest::keyClicks(focus(), QStringLiteral("d"));
    TestUtil::processEvents();
    auto* deutsch = qobject_cast<QVMFlatButton*>(focus());
    ASSERT_TRUE(deutsch && languages.contains(deutsch));
    EXPECT_EQ(deutsch->title(), QStringLiteral("Deutsch")) << "a letter typed jumps to its language";
    press(Qt::Key_Space);
    ASSERT_TRUE(deutsch->isOn());

    QWidget* confirm = launch->languageConfirmBtn();
    ASSERT_TRUE(tabUntil([confirm](QWidget* f) { return f == confirm; }));
    press(Qt::Key_Return);
    ASSERT_EQ(launch->scene(), TAScene::region);
    ASSERT_TRUE(focus() && launch->regionRows().contains(focus())) << "the keyboard is on the region list";
    EXPECT_TRUE(AccessibilityChecks::showsFocusRing(focus()));

    QWidget* back = launch->regionBackBtn();
    ASSERT_TRUE(tabUntil([back](QWidget* f) { return f == back; }));
    press(Qt::Key_Return);
    ASSERT_EQ(launch->scene(), TAScene::language);
    EXPECT_EQ(focus(), launch->languageRows().value(languages.indexOf(deutsch))) << "the keyboard is on the language chosen";
    EXPECT_TRUE(AccessibilityChecks::showsFocusRing(focus()));
}

// ------------------------------------------------------------------ signing out

// A Log in the backend accepts between two Returns: the sign-in screen closes with the keyboard
// on a harmless place, never on the header's "Sign out", so the next Returns open no question and
// sign nobody out.
TEST_F(KeyboardPressTest, ReturnsAfterSigningInNeverSignOut) {
    MainViewController& main = openMain();
    activateMain();
    QPushButton* signInButton = main.loginButton();
    ASSERT_TRUE(tabUntil([signInButton](QWidget* w) { return w == signInButton; }));
    press(Qt::Key_Space);
    settle();
    QPointer<LoginViewController> screen = shownIn<LoginViewController>();
    ASSERT_TRUE(screen);
    backend.scriptSignInSuccess(FakeBackend::SignInPaths::loginByPassword);
    QWidget* account = screen->accountInput()->textField();
    ASSERT_TRUE(tabUntil([account](QWidget* w) { return w == account; }));
    typeKeys(QStringLiteral("ada@example.com"));
    QWidget* password = screen->passwordInput()->secureTextField();
    ASSERT_TRUE(tabUntil([password](QWidget* w) { return w == password; }));
    typeKeys(QStringLiteral("secret-123"));
    QAbstractButton* agreement = screen->agreementButton();
    ASSERT_TRUE(tabUntil([agreement](QWidget* w) { return w == agreement; }));
    press(Qt::Key_Space);
    QWidget* logIn = screen->loginButton();
    ASSERT_TRUE(tabUntil([logIn](QWidget* w) { return w == logIn; }));
    press(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&screen] { return User::isLogin() && !(screen && screen->isVisible()); }));
    settle();
    ASSERT_TRUE(main.logtouButton()->isVisible());
    EXPECT_NE(focus(), main.logtouButton()) << "the keyboard was handed to \"Sign out\"";
    for (int i = 0; i < 2; ++i) {
        press(Qt::Key_Return);
        settle();
    }
    ASSERT_TRUE(TestUtil::waitForAnswers());
    EXPECT_TRUE(User::isLogin());
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/app/user/logout")).isEmpty());
    const QList<LogoutView*> questions = window->findChildren<LogoutView*>();
    EXPECT_TRUE(std::none_of(questions.begin(), questions.end(), [](LogoutView* q) { return q->isVisible() && !q->isClosing(); }));
}

// Signing out from the keyboard leaves it on "Sign in", shown where "Sign out" was.
// Signing out takes "Sign out" away: the keyboard lands where a second Return starts nothing, and
// Tab goes on from there.
TEST_F(KeyboardPressTest, AfterSigningOutTheKeyboardLandsWhereReturnStartsNothing) {
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    activateMain();
    QPushButton* signOut = main.logtouButton();
    ASSERT_TRUE(tabUntil([signOut](QWidget* w) { return w == signOut; }));
    press(Qt::Key_Space);
    settle();
    QPointer<LogoutView> question = window->findChild<LogoutView*>(QStringLiteral("LogoutView"));
    ASSERT_TRUE(question && question->isVisible());
    QPushButton* confirm = question->confirmButton;
    ASSERT_TRUE(tabUntil([confirm](QWidget* w) { return w == confirm; }, 4));
    press(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([signOut] { return !signOut->isVisible(); }));
    settle();
    ASSERT_TRUE(focus());
    EXPECT_TRUE(TabOrder::startsNothing(focus())) << focus()->metaObject()->className() << " \"" << focus()->accessibleName().toStdString() << "\"";
    const qsizetype sent = backend.requests().size();
    QPointer<QWidget> landing = focus();
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    settle();
    EXPECT_EQ(backend.requests().size(), sent);
    EXPECT_EQ(focus(), landing.data()) << "nothing opened";
    ASSERT_TRUE(tabUntil([&main](QWidget* w) { return w == main.loginButton() || w == main.signUpButton(); }, 12)) << "Tab goes on from there";
}

}  // namespace

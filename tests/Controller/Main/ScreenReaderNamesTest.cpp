// What a screen reader reads of the controls and sheets of the real main window: their names, roles
// and states, as the user reaches them with the keys or the mouse on simulated hardware.
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Components/ActivityIndicator.h"
#include "Components/ClickableTextView.h"
#include "Components/HandCursorButton.h"
#include "Components/ConnectButton.h"
#include "Components/CursorTextView.h"
#include "Components/LinkedDatePicker.h"
#include "Components/MacToggle.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackProductViewItem.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/Device/Manager/Product.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DialonSettingsView.h"
#include "Controller/Device/View/PanelSupport.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/HeadsetDeleteDeviceTipView.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "support/HistoryRows.h"
#include "support/ItemViewReading.h"
#include "Controller/Pairing/PairingPopover.h"
#include "Controller/Pairing/View/SearchListModel.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Controller/Settings/SettingViewController.h"
#include "Controller/Updates/AlertView/NewUpdateProgressAlertView.h"
#include "Controller/Updates/AlertView/UpdateConfirmAlert.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Manager/TVOTAManager.h"
#include "Platform/NotificationCenter.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/OVRegionModel.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TabOrder.h"
#include "support/AccessibilityChecks.h"
#include "support/ItemViewReading.h"
#include "support/KeyboardDriver.h"
#include "support/TestUtil.h"
#include "Extensions/Typography.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>

namespace {

QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
QString nameOf(QObject* object) { return accessible(object)->text(QAccessible::Name); }

QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

class ScreenReaderNamesTest : public KeyboardDriverFixture {
protected:
    // Signed in, on the Account page with the user's record shown.
    AccountViewController* openAccount() {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        activateMain();
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; })) return nullptr;
        settle();
        return page;
    }
    void expectNothingMissed(const char* where) {
        SCOPED_TRACE(where);
        const QStringList found = AccessibilityChecks::problems();
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
};

// A drop-down is named by the caption beside it and reads the entry chosen as its value, in the
// application's language.
TEST_F(ScreenReaderNamesTest, ChoosersAreNamedByTheirCaptionAndReadTheChosenEntryAsTheirValue) {
    MainViewController& main = openMain();
    click(main.cell(3));
    auto* settings = qobject_cast<SettingViewController*>(main.page(3));
    ASSERT_TRUE(settings);
    QComboBox* language = settings->generalView()->laguageMenu();
    QAccessibleInterface* chooser = accessible(language);
    EXPECT_EQ(chooser->role(), QAccessible::ComboBox);
    EXPECT_EQ(chooser->text(QAccessible::Name), QStringLiteral("Language"));
    EXPECT_EQ(chooser->text(QAccessible::Value), QStringLiteral("English"));
    EXPECT_FALSE(AccessibilityChecks::namedByItsValue(chooser));
    ASSERT_GE(chooser->childCount(), 1) << "its list is still there";
    EXPECT_EQ(chooser->child(0)->role(), QAccessible::List);
    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(chooser->text(QAccessible::Name), QStringLiteral("Sprache"));
}

// The edit sheet of a user in China: the District and, in the birthday's calendar, the date field
// and the month bar's arrows are named.
TEST_F(ScreenReaderNamesTest, TheDistrictFieldAndTheBirthdayCalendarAreNamed) {
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(QStringLiteral("中国大陆"), QStringLiteral("86"), QStringLiteral("CN")));
    click(page->infoView->editButton);
    settle();
    EditUserInfoView* sheet = page->editInfoView;
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_TRUE(sheet->regionTextField->isVisible());
    // Named once, by the button that chooses it, which reads the field's value.
    EXPECT_EQ(nameOf(sheet->regionButton), QStringLiteral("District"));
    EXPECT_TRUE(nameOf(sheet->regionTextField).isEmpty());
    click(sheet->brithdayButton);
    settle();
    ASSERT_TRUE(sheet->datePicker && sheet->datePicker->isVisible());
    QCalendarWidget* calendar = sheet->datePicker->calendarDatePicker();
    EXPECT_EQ(nameOf(sheet->datePicker->inputDatePicker()), QStringLiteral("Date"));
    EXPECT_EQ(nameOf(calendar), QStringLiteral("Calendar"));
    EXPECT_EQ(nameOf(calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))), QStringLiteral("Previous month"));
    EXPECT_EQ(nameOf(calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))), QStringLiteral("Next month"));
    expectNothingMissed("edit sheet with the calendar open");
}

// The registration sheet's products found: a list named by the sheet's title, each product an
// item read by the product its picture shows with its serial number, one to choose checkable and
// ticked by its toggle, one already registered with its status; no picture is in the tree and no
// serial number is read a second time.
TEST_F(ScreenReaderNamesTest, TheRegisterSheetsProductsAreReadByTheirNameAndSerial) {
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    click(page->registerView->registerButton);
    settle();
    QPointer<RegisterProductView> sheet = page->registerProductView;
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto toChoose = std::make_shared<Product>();
    toChoose->serialNum = QStringLiteral("R830001");
    auto registered = std::make_shared<Product>();
    registered->serialNum = QStringLiteral("R480002");
    registered->registered = true;
    sheet->setProducts({toChoose, registered});
    settle();
    QAccessibleInterface* list = accessible(sheet->tableView);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Select the product you want to register"));
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* first = list->child(0);
    QAccessibleInterface* second = list->child(1);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Dialon, R830001"));
    EXPECT_TRUE(first->state().checkable);
    EXPECT_FALSE(first->state().checked);
    ASSERT_TRUE(first->actionInterface());
    first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toChoose->selected);
    EXPECT_TRUE(first->state().checked);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Parlon3, R480002"));
    EXPECT_EQ(second->text(QAccessible::Description), QStringLiteral("Registered"));
    EXPECT_FALSE(second->state().checkable);
    EXPECT_TRUE(second->actionInterface()->actionNames().isEmpty()) << "a registered product can be ticked";
    for (const char* serial : {"R830001", "R480002"}) {
        EXPECT_TRUE(AccessibilityChecks::readersOf(sheet, QString::fromLatin1(serial)).isEmpty()) << serial << " read alone";
    }
    EXPECT_TRUE(AccessibilityChecks::unnamedPictures(sheet).isEmpty()) << AccessibilityChecks::unnamedPictures(sheet).join(QLatin1Char('\n')).toStdString();
    expectNothingMissed("register sheet with products");
}

// A registered product on the Account page is an item of a list named by the box's title, read
// by the product its picture shows with its serial number, its Delete the item's action named with
// it; no picture is in the tree.
TEST_F(ScreenReaderNamesTest, ARegisteredProductReadsItsNameWithItsSerial) {
    listRegisteredProducts({QStringLiteral("R830A2611048"), QStringLiteral("r470B2609317")});
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pumpUntil([page] { return page->registerView->model()->rowCount() == 2; }));
    settle();
    QAccessibleInterface* list = accessible(page->registerView->tableView);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Register your product"));
    ASSERT_EQ(list->childCount(), 2);
    const QString readings[] = {QStringLiteral("Dialon, R830A2611048"), QStringLiteral("Parlon2, r470B2609317")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(readings[i].toStdString());
        QAccessibleInterface* item = list->child(i);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), readings[i]);
        EXPECT_EQ(list->indexOfChild(item), i);
        EXPECT_EQ(item->childCount(), 0) << "the pictures are in the tree";
        EXPECT_EQ(ItemViewReading::actionsOf(item), QStringList{QStringLiteral("Delete: ") + readings[i]});
    }
    EXPECT_TRUE(AccessibilityChecks::unnamedPictures(page->registerView).isEmpty());
}

// Errors and notices are alerts named by their text: the edit sheet's "Please enter your name"
// (no Tab stop of its own), the product list's failed load; a registration sheet's error line kept
// blank is not in the tree.
TEST_F(ScreenReaderNamesTest, ErrorsAndNoticesAreAlertsNamedByTheirText) {
    FakeBackend::Reply failed;
    failed.status = 500;
    failed.body = "{}";
    backend.setReply(QStringLiteral("/app/user/serNumList"), failed);
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    QLabel* notice = page->registerView->loadFailedLabel;
    ASSERT_TRUE(pumpUntil([notice] { return notice->isVisible(); }));
    QAccessibleInterface* noticeIface = accessible(notice);
    EXPECT_EQ(noticeIface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(noticeIface->text(QAccessible::Name), QStringLiteral("Your products could not be loaded."));

    click(page->infoView->editButton);
    settle();
    QPointer<EditUserInfoView> edit = page->editInfoView;
    ASSERT_TRUE(edit && edit->isVisible());
    ASSERT_TRUE(tabUntil([&edit](QWidget* w) { return w == edit->nameTextField; }));
    QTest::keyClick(edit->nameTextField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit->nameTextField, QStringLiteral("   "));  // blanks only: as empty as none
    ASSERT_TRUE(tabUntil([&edit](QWidget* w) { return w == edit->confirmButton; }));
    press(Qt::Key_Space);
    QPushButton* prompt = edit->nameErrorButton;
    ASSERT_TRUE(prompt->isVisible());
    QAccessibleInterface* promptIface = accessible(prompt);
    EXPECT_EQ(promptIface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(promptIface->text(QAccessible::Name), QStringLiteral("Please enter your name"));
    QAccessibleActionInterface* actions = promptIface->actionInterface();
    EXPECT_TRUE(!actions || actions->actionNames().isEmpty()) << "the alert offers a press";
    EXPECT_FALSE(prompt->focusPolicy() & Qt::TabFocus) << "the alert is a Tab stop";
    EXPECT_FALSE(promptIface->state().focusable);
    EXPECT_FALSE(AccessibilityChecks::tabStops(window.get()).contains(prompt));
    press(Qt::Key_Escape);
    settle();

    backend.clearReplies();
    click(page->registerView->reloadButton);
    ASSERT_TRUE(pumpUntil([page] { return !page->registerView->loadFailedLabel->isVisible(); }));
    settle();
    click(page->registerView->placeholderRow()->registerButton);
    settle();
    QPointer<RegisterProductView> sheet = page->registerProductView;
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_TRUE(tabUntil([&sheet](QWidget* w) { return w == sheet->SNInputView->textField(); }));
    typeKeys(QStringLiteral("R4"));
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    ASSERT_TRUE(sheet->errorLabel->isVisible()) << "the cleared entry keeps its error line, blank";
    for (const auto& [read, text] : AccessibilityChecks::readTexts(sheet)) {
        EXPECT_NE(read->object(), sheet->errorLabel) << "the blank error line is in the tree";
    }
    QAccessibleInterface* sheetIface = accessible(sheet);
    QList<QAccessibleInterface*> walk{sheetIface};
    while (!walk.isEmpty()) {
        QAccessibleInterface* at = walk.takeFirst();
        if (!at) continue;
        EXPECT_FALSE(at->role() == QAccessible::AlertMessage && at->text(QAccessible::Name).trimmed().isEmpty()) << "an empty alert in the tree";
        for (int i = 0; i < at->childCount(); ++i) walk << at->child(i);
    }
}

// The feedback form: its text is named by its caption and only the text reads as focused when the
// keyboard is in it; the product picker's tiles are a list's rows named by their product, the
// chosen one selected.
TEST_F(ScreenReaderNamesTest, TheFeedbackTextAndTheProductTilesAreNamed) {
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    click(page->otherView->feedbackButton);
    settle();
    QPointer<FeedbackView> form = page->feedbackView;
    ASSERT_TRUE(form && form->isVisible());
    QPlainTextEdit* text = form->contentTextView->multilineTextView();
    text->setFocus(Qt::TabFocusReason);
    TestUtil::processEvents();
    EXPECT_FALSE(nameOf(text).isEmpty());
    EXPECT_TRUE(accessible(text)->state().focused);
    EXPECT_FALSE(accessible(text->viewport())->state().focused) << "the text's inner area reads as where the keyboard is";
    EXPECT_TRUE(AccessibilityChecks::focusedElsewhere().isEmpty()) << AccessibilityChecks::focusedElsewhere().join(QLatin1Char('\n')).toStdString();

    click(form->productButton);
    settle();
    QList<FeedbackProductViewItem*> tiles;
    for (FeedbackProductViewItem* tile : window->findChildren<FeedbackProductViewItem*>()) {
        if (tile->isVisible()) tiles << tile;
    }
    ASSERT_FALSE(tiles.isEmpty());
    for (FeedbackProductViewItem* tile : tiles) {
        SCOPED_TRACE(tile->productName().toStdString());
        QAccessibleInterface* iface = accessible(tile);
        EXPECT_EQ(iface->role(), QAccessible::ListItem);
        EXPECT_EQ(iface->text(QAccessible::Name), tile->productName());
        EXPECT_FALSE(tile->productName().isEmpty());
        EXPECT_TRUE(iface->state().selectable);
        EXPECT_EQ(iface->state().selected, tile->isSelected());
    }
    expectNothingMissed("feedback's product list");
}

// The sign-in form's texts with links: each link is a Tab stop of its own read as a link named by
// its text (the text itself is none), and Space follows it as a click does.
TEST_F(ScreenReaderNamesTest, TheSignInLinksAreTabStopsReadAsLinksAndSpaceFollowsThem) {
    MainViewController& main = openMain();
    activateMain();
    click(main.loginButton());
    settle();
    QPointer<LoginViewController> form = window->findChild<LoginViewController*>();
    ASSERT_TRUE(form && form->isVisible());
    ClickableTextView* signUp = form->signUpTextView();
    EXPECT_FALSE(signUp->textView()->focusPolicy() & Qt::TabFocus) << "the text is no Tab stop";
    ASSERT_EQ(signUp->linkStops().size(), 1);
    QAbstractButton* link = signUp->linkStops().front();
    ASSERT_TRUE(tabUntil([link](QWidget* w) { return w == link; }, 30)) << "Tab reaches the link";
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), link);
    QAccessibleInterface* iface = accessible(link);
    EXPECT_EQ(iface->role(), QAccessible::Link);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Sign up"));
    EXPECT_TRUE(iface->state().focused);
    EXPECT_TRUE(AccessibilityChecks::focusedElsewhere().isEmpty()) << AccessibilityChecks::focusedElsewhere().join(QLatin1Char('\n')).toStdString();
    press(Qt::Key_Space);
    settle();
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    auto* signUpForm = window->findChild<VerifyAccountViewController*>();
    ASSERT_TRUE(signUpForm);
    EXPECT_TRUE(signUpForm->isVisible()) << "Space followed the link";
}

// The pairing page: the multipoint title says what it opens, each row's buttons which device they
// are for, the add link reads in the application's language.
TEST_F(ScreenReaderNamesTest, PairingControlsSayWhatTheyOpenAndWhichDevice) {
    startDelegate();
    LanguageType::setCurrentLanguage(LanguageType::de);
    auto headset = plugKivo480WithJWNKTQ(true, {{0, bytes("AA0000000001"), true, QStringLiteral("Phone A")},
                                                {1, bytes("AA0000000002"), false, QStringLiteral("Phone B")}});
    ASSERT_TRUE(headset);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(headset);
    ASSERT_TRUE(card);
    ASSERT_TRUE(advanceUntil([card] { return HistoryRows::count(card) == 2 && !card->isLoading(); }));
    EXPECT_EQ(nameOf(card->addAvailableDevice()), QStringLiteral("Verfügbare neue Geräte hinzufügen: Dialon"));
    EXPECT_EQ(nameOf(card->titleSwitch()), QStringLiteral("Multipoint-Kopplung"));
    EXPECT_EQ(nameOf(card->titleButton()), QStringLiteral("Mehr erfahren: Multipoint-Kopplung"));
    // Each entry an item of a list named by its box's title, its actions named with it.
    const ItemViewReading::Reading connected = ItemViewReading::read(HistoryRows::at(card, 0).item());
    EXPECT_EQ(connected.name, QStringLiteral("Phone A"));
    EXPECT_EQ(connected.listName, card->deviceListTitle()->text());
    EXPECT_EQ(connected.size, 2);
    EXPECT_EQ(connected.actions, QStringList{localizable(QStringLiteral("Disconnect")) + QStringLiteral(": Phone A")});
    const ItemViewReading::Reading other = ItemViewReading::read(HistoryRows::at(card, 1).item());
    EXPECT_EQ(other.place, 1);
    EXPECT_EQ(other.actions,
              (QStringList{localizable(QStringLiteral("Connect")) + QStringLiteral(": Phone B"), QStringLiteral("Löschen: Phone B")}));
}

// The found devices of the "Add available new devices" sheet are a list's rows, named by the
// device, the one the keyboard is on selected.
TEST_F(ScreenReaderNamesTest, TheFoundDevicesAreAListsRows) {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    link->scanResults = {{bytes("AA0000000001"), QStringLiteral("Phone A")}, {bytes("AA0000000002"), QStringLiteral("Phone B")}};
    link->pairingOutcome.reset();
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    click(page->cardFor(dongle)->addAvailableDevice());
    QPointer<SearchView> sheet;
    ASSERT_TRUE(advanceUntil([&sheet] {
        sheet = shown<SearchView>();
        return sheet && sheet->devices().size() == 2;
    }));
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    TestUtil::processEvents();
    RecordListView* table = sheet->tableView();
    ASSERT_TRUE(tabUntil([table](QWidget* w) { return w == table; }, 4));
    QAccessibleInterface* list = accessible(table);
    ASSERT_EQ(list->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* iface = list->child(i);
        EXPECT_EQ(iface->role(), QAccessible::ListItem);
        EXPECT_TRUE(iface->state().selectable);
        EXPECT_EQ(iface->state().selected, i == 0);
    }
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Phone B"));
    expectNothingMissed("the found devices");
    kivo->clearRecords();
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    advance(0.5);
    EXPECT_EQ(sheet->devices()[1].state, PairState::pairing) << "the screen reader's press pairs as a click does";
}

// The found devices of the "Add available new devices" sheet are one list named by the sheet's
// title, the rows its own (their places in the list read as nothing), and the spinner that turns
// while the dongle searches says so, in the application's language.
TEST_F(ScreenReaderNamesTest, TheFoundDevicesAreANamedListAndTheSearchIsNamed) {
    struct Case {
        const char* language;
        const char* list;
        const char* searching;
    };
    const Case cases[] = {
        {"de", "Verfügbare neue Geräte hinzufügen", "Bluetooth-Geräte werden gesucht..."},
        {"ja", "利用可能な新しいデバイスを追加", "Bluetoothデバイスを検索しています..."},
    };
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    link->scanResults = {{bytes("AA0000000001"), QStringLiteral("Phone A")}, {bytes("AA0000000002"), QStringLiteral("Phone B")}};
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(c.language)));
        settle();
        click(page->cardFor(dongle)->addAvailableDevice());
        QPointer<SearchView> sheet;
        ASSERT_TRUE(advanceUntil([&sheet] {
            sheet = shown<SearchView>();
            return sheet && sheet->devices().size() == 2 && sheet->progressIndicator()->isVisible();
        }));
        advance(0.5);
        QAccessibleInterface* list = accessible(sheet->tableView());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), QString::fromUtf8(c.list));
        ASSERT_EQ(list->childCount(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(list->child(i)->text(QAccessible::Name), sheet->devices()[std::size_t(i)].deviceName);
            EXPECT_EQ(list->child(i)->role(), QAccessible::ListItem);
            EXPECT_EQ(list->indexOfChild(list->child(i)), i);
        }
        QAccessibleInterface* spinner = accessible(sheet->progressIndicator());
        EXPECT_EQ(spinner->role(), QAccessible::Animation);
        EXPECT_EQ(spinner->text(QAccessible::Name), QString::fromUtf8(c.searching));
        expectNothingMissed("the scan sheet");
        click(sheet->cancelBtn());
        ASSERT_TRUE(advanceUntil([&sheet] { return !sheet || !sheet->isVisible(); }));
    }
}

// The delete confirmation beside a pairing row is a window of the application named by its
// question; the keyboard is on Cancel, Tab goes on to Confirm, Escape closes it and the keyboard is
// back on the entry it was asked for.
TEST_F(ScreenReaderNamesTest, TheDeleteConfirmationIsANamedWindowTheKeysWalk) {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {},
                            {{0, false, bytes("AA0000000001"), QStringLiteral("Phone A")}});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(dongle);
    ASSERT_TRUE(advanceUntil([card] { return HistoryRows::count(card) == 1 && !card->isLoading(); }));
    RecordListView* remove = card->tableView();
    ASSERT_TRUE(tabUntil([remove](QWidget* w) { return w == remove; }));
    ASSERT_TRUE(ItemViewReading::focused().actions.contains(QStringLiteral("Delete: Phone A")));
    press(Qt::Key_Delete);
    QPointer<QWidget> popover = QApplication::activePopupWidget();
    HeadsetDeleteDeviceTipView* confirm = PairingPopover::confirmView(popover);
    ASSERT_TRUE(confirm);

    QAccessibleInterface* app = accessible(qApp);
    QAccessibleInterface* shownAsWindow = accessible(popover);
    ASSERT_GE(app->indexOfChild(shownAsWindow), 0) << "the popover is one of the application's windows";
    EXPECT_EQ(app->child(app->indexOfChild(shownAsWindow))->object(), popover.data());
    EXPECT_EQ(shownAsWindow->role(), QAccessible::Dialog);
    EXPECT_EQ(shownAsWindow->text(QAccessible::Name), QStringLiteral("Are you sure you want to delete this device?"));
    EXPECT_EQ(QApplication::focusWidget(), confirm->cancelButton());
    EXPECT_TRUE(accessible(confirm->cancelButton())->state().focused);
    expectNothingMissed("the delete confirmation");

    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), confirm->deleteButton());
    press(Qt::Key_Escape);
    EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), remove) << "the keyboard is back on the entry asked for";
    EXPECT_EQ(ItemViewReading::focused().name, QStringLiteral("Phone A"));
    EXPECT_EQ(app->indexOfChild(accessible(window.get())), 0);
}

// The sign-in sheets are named by their title, whatever hint stands above their column; the resend
// button counting down is named by what it does, the count its description; sending the code leaves
// the keyboard in the code field.
TEST_F(ScreenReaderNamesTest, TheChangePasswordSheetIsNamedByItsTitleAndSendingKeepsTheKeyboardOnTheCode) {
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    click(page->changePasswordButton);
    settle();
    QPointer<RegisterViewController> sheet = window->findChild<RegisterViewController*>();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(accessible(sheet)->role(), QAccessible::Dialog);
    EXPECT_TRUE(nameOf(sheet).startsWith(QStringLiteral("Change Password"))) << nameOf(sheet).toStdString();
    QPushButton* send = sheet->resentButton();
    ASSERT_TRUE(tabUntil([send](QWidget* w) { return w == send; }));
    press(Qt::Key_Space);
    // Once the code is sent the keyboard goes where it is typed.
    EXPECT_TRUE(advanceUntil([&] { return focus() == sheet->codeInput()->textField(); })) << "the keyboard is on the code field";
    ASSERT_TRUE(advanceUntil([send] { return send->text().endsWith(QLatin1Char('s')) && send->text().front().isDigit(); }));
    EXPECT_EQ(nameOf(send), QStringLiteral("Resend"));
    EXPECT_EQ(accessible(send)->text(QAccessible::Description), send->text());
    expectNothingMissed("change password, counting down");
}

// A sheet named by its topmost text follows it when the sheet shows another face: a finished
// update is named "Update completed".
TEST_F(ScreenReaderNamesTest, TheUpdateSheetsNameFollowsItsFace) {
    openMain();
    QPointer<NewUpdateProgressAlertView> sheet = new NewUpdateProgressAlertView();
    ASSERT_TRUE(sheet->presentOn(window->centralWidget()));
    Platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kUpdateProgressTips), {},
        {{QStringLiteral("tips"), QStringLiteral("Rebooting Dialon…")}, {QStringLiteral("progress"), QStringLiteral("100")}});
    TestUtil::processEvents();
    EXPECT_EQ(nameOf(sheet), QStringLiteral("Rebooting Dialon…"));
    sheet->updateDone();
    TestUtil::processEvents();
    ASSERT_TRUE(sheet->isSucceeded());
    EXPECT_EQ(nameOf(sheet), QStringLiteral("Update completed"));
    if (sheet) sheet->dismiss();
}

// Names read from rich text keep its no-break spaces: the headset's update question in French reads
// "Conditions de mise à jour : … 50 %" as shown, not with plain spaces before its colon and sign.
TEST_F(ScreenReaderNamesTest, RichTextIsReadWithItsNoBreakSpaces) {
    LanguageType::setCurrentLanguage(LanguageType::fr);
    openMain();
    QPointer<UpdateConfirmAlert> sheet = new UpdateConfirmAlert();
    sheet->showAlert(nullptr, false, [] {}, [] {});
    ASSERT_TRUE(sheet->presentOn(window->centralWidget()));
    TestUtil::processEvents();
    const QString name = nameOf(sheet->contentLabel());
    EXPECT_TRUE(name.contains(QStringLiteral("jour\u00a0:"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QStringLiteral("50\u00a0%"))) << name.toStdString();
    const QStringList lost = AccessibilityChecks::namesWithoutTheirSpaces();
    EXPECT_TRUE(lost.isEmpty()) << lost.join(QLatin1Char('\n')).toStdString();
    if (sheet) sheet->done(QDialog::Rejected);
}

// Signed out from the Devices page with its confirmation: the keyboard lands on a named place where
// Return starts nothing, and no ring is drawn round the headset's picture.
TEST_F(ScreenReaderNamesTest, SigningOutLeavesTheKeyboardOnANamedPlaceNotOnAPicture) {
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    DeviceTile* tile = bringUpDialon(main);
    ASSERT_TRUE(tile);
    activateMain();
    click(main.cell(0));
    ASSERT_TRUE(main.logtouButton()->isVisible());
    click(main.logtouButton());
    settle();
    LogoutView* confirm = nullptr;
    for (LogoutView* v : window->findChildren<LogoutView*>()) {
        if (v->isVisible()) confirm = v;
    }
    ASSERT_TRUE(confirm);
    click(confirm->confirmButton);
    ASSERT_TRUE(pump([&main] { return !User::isLogin() && !main.logtouButton()->isVisible(); }));
    settle();
    EXPECT_NE(QApplication::focusWidget(), tile->mainImageButton());
    EXPECT_FALSE(AccessibilityChecks::showsFocusRing(tile->mainImageButton())) << "a ring round the picture";
    // Where it lands starts nothing and is read by its name.
    QWidget* landing = QApplication::focusWidget();
    ASSERT_TRUE(landing);
    EXPECT_TRUE(TabOrder::startsNothing(landing));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(landing);
    EXPECT_TRUE(iface && !iface->text(QAccessible::Name).trimmed().isEmpty());
}


// ------------------------------------------------------------------ read once, in the order shown

class ScreenReaderNamesInLanguage : public ScreenReaderNamesTest, public ::testing::WithParamInterface<const char*> {
protected:
    void useLanguage() { LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(GetParam()))); }
};

// Each pairing card's "Add available new devices" says which device it adds to, as the other
// controls of the cards do, and the card's pictures are read as its device or not at all.
TEST_P(ScreenReaderNamesInLanguage, EachPairingCardNamesItsDeviceOnItsAddLinkAndItsPictures) {
    startDelegate();
    useLanguage();
    auto headset = plugKivo480WithJWNKTQ(true);
    ASSERT_TRUE(headset);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    const struct {
        std::shared_ptr<DeviceProtocol> device;
        QString product;
    } cards[] = {{headset, QStringLiteral("Dialon")}, {std::dynamic_pointer_cast<Dongle480>(headset->dongle()), QStringLiteral("Kivo480")}};
    QStringList linkNames;
    for (const auto& c : cards) {
        SCOPED_TRACE(c.product.toStdString());
        NewPairingDeviceCell* card = nullptr;
        ASSERT_TRUE(advanceUntil([&] { return (card = page->cardFor(c.device)) && !card->isLoading() && card->addAvailableDevice()->isVisible(); }));
        const QString link = nameOf(card->addAvailableDevice());
        EXPECT_EQ(link, captioned(localizable(QStringLiteral("Add available new devices")), c.product));
        linkNames << link;
        const QStringList unnamed = AccessibilityChecks::unnamedPictures(card);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
        // The name plate reads as the device; the picture above it is left out.
        EXPECT_EQ(AccessibilityChecks::readersOf(card, c.product).value(0), card->deviceNameImage());
        for (const auto& [iface, text] : AccessibilityChecks::readTexts(card)) EXPECT_NE(iface->object(), card->devicePic()) << text.toStdString();
    }
    EXPECT_NE(linkNames.value(0), linkNames.value(1));
}

// A caption beside its control is read once, by the control that carries it as its name: on the
// Settings page and on every row of a device's settings (the serial number, a value shown as
// text, is read after its caption).
TEST_P(ScreenReaderNamesInLanguage, CaptionsAreReadOnceByTheirControl) {
    startDelegate();
    useLanguage();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    MainViewController& main = openMain();
    activateMain();
    click(main.cell(3));
    auto* settings = qobject_cast<SettingViewController*>(main.page(3));
    ASSERT_TRUE(settings);
    settle();
    const struct {
        const char* key;
        QWidget* control;
    } settingsRows[] = {{"Language", settings->generalView()->laguageMenu()},
                        {"Keep Tarvo Studio running in the system tray when the window is closed", settings->generalView()->switchButton()},
                        {"Show notifications for available updates and low battery", settings->notificationsView()->sw()}};
    for (const auto& row : settingsRows) {
        const QString caption = localizable(QString::fromLatin1(row.key));
        EXPECT_EQ(AccessibilityChecks::readersOf(settings, caption), QList<QObject*>{row.control}) << row.key;
    }

    // The Dialon's settings, opened from its tile with the keys.
    click(main.cell(0));
    ASSERT_TRUE(tabUntil([](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == QLatin1String("Dialon"); }));
    press(Qt::Key_Space);
    DialonSettingsView* panel = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        auto* detail = shownIn<DeviceDetailViewController>();
        return detail && (panel = detail->dialonSettingViewIfBuilt()) && panel->isVisible();
    }));
    settle();
    int rows = 0;
    for (SettingsRow* row : panel->findChildren<SettingsRow*>()) {
        if (!row->isVisible()) continue;
        ++rows;
        const QString caption = row->titleLabel()->text();
        QWidget* control = row->titleLabel()->buddy();
        ASSERT_TRUE(control) << caption.toStdString();
        QObject* reader = qobject_cast<QLabel*>(control) ? static_cast<QObject*>(row->titleLabel()) : control;
        EXPECT_EQ(AccessibilityChecks::readersOf(panel, caption), QList<QObject*>{reader}) << caption.toStdString();
    }
    EXPECT_GE(rows, 8);
}

// The feedback form's fields are each named by their caption, read once, with the field; the
// sign-in and sign-up screens read the region's caption once, by its button, and the agreement
// once, by its check box; the caption shows the colon of the language.
TEST_P(ScreenReaderNamesInLanguage, FormCaptionsAndTheAgreementAreReadOnce) {
    startDelegate();
    useLanguage();
    MainViewController& main = openMain();
    activateMain();
    const QString agreement = localizable(QStringLiteral("Read and agree to the Tarvo privacy policy and user agreement."));
    const QString region = localizable(QStringLiteral("Country/Region"));
    for (QPushButton* opener : {main.loginButton(), main.signUpButton()}) {
        click(opener);
        settle();
        QWidget* screen = opener == main.loginButton() ? static_cast<QWidget*>(shownIn<LoginViewController>())
                                                       : static_cast<QWidget*>(shownIn<VerifyAccountViewController>());
        ASSERT_TRUE(screen);
        auto* areaLabel = screen->findChild<QLabel*>(QStringLiteral("areaLabel"));
        auto* areaButton = screen->findChild<QPushButton*>(QStringLiteral("areaButton"));
        auto* agreementButton = screen->findChild<QAbstractButton*>(QStringLiteral("agreementButton"));
        ASSERT_TRUE(areaLabel && areaButton && agreementButton);
        SCOPED_TRACE(screen->objectName().toStdString());
        EXPECT_EQ(AccessibilityChecks::readersOf(screen, agreement), QList<QObject*>{agreementButton});
        EXPECT_TRUE(AccessibilityChecks::readersOf(screen, areaLabel->text()).isEmpty()) << "the region's caption is read as a text";
        EXPECT_TRUE(nameOf(areaButton).startsWith(captioned(region, QString()))) << nameOf(areaButton).toStdString();
        const bool fullWidth = QString::fromLatin1(GetParam()) == QLatin1String("ja");
        EXPECT_EQ(areaLabel->text().endsWith(QChar(0xFF1A)), fullWidth) << areaLabel->text().toStdString();
        press(Qt::Key_Escape);
        settle();
    }

    FeedbackView* form = openFeedbackWithTheKeys();
    ASSERT_TRUE(form);
    const struct {
        const char* caption;
        QWidget* field;
    } fields[] = {{"Name", form->nameTextField->textField()},
                  {"Contact information", form->contactInfoTextField->textField()},
                  {"Feedback content", form->contentTextView->multilineTextView()},
                  {"Product", form->productButton}};
    for (const auto& f : fields) {
        const QString caption = localizable(QString::fromLatin1(f.caption));
        EXPECT_EQ(AccessibilityChecks::readersOf(form, caption), QList<QObject*>{f.field}) << f.caption;
        QAccessibleInterface* iface = accessible(f.field);
        EXPECT_EQ(iface->text(QAccessible::Name), caption) << f.caption;
        EXPECT_NE(iface->text(QAccessible::Description), caption) << f.caption << " described by its name again";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenReaderNamesInLanguage, ::testing::Values("en", "de", "ja"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The header's "|" between "Sign in" and "Sign up" only parts them: it is not read. The device
// tiles are in the tree in the order they are shown and tabbed.
TEST_F(ScreenReaderNamesTest, TheHeadersSeparatorIsNotReadAndTheTilesAreReadInTheirOrder) {
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    MainViewController& main = openMain();
    activateMain();
    ASSERT_TRUE(main.blankLabel()->isVisible());
    QStringList header;
    for (const auto& [iface, text] : AccessibilityChecks::readTexts(main.loginButton()->parentWidget())) header << text;
    EXPECT_FALSE(header.contains(QStringLiteral("|"))) << header.join(QLatin1Char(',')).toStdString();
    const qsizetype signIn = header.indexOf(QStringLiteral("Sign in"));
    ASSERT_GE(signIn, 0);
    EXPECT_EQ(header.value(signIn + 1), QStringLiteral("Sign up")) << header.join(QLatin1Char(',')).toStdString();

    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_TRUE(devices);
    ASSERT_TRUE(pumpUntil([devices] { return devices->tiles().size() == 2 && !devices->tilesAnimating(); }));
    settle();
    QList<QWidget*> shown(devices->tiles().begin(), devices->tiles().end());
    std::sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    QList<QWidget*> read;
    QAccessibleInterface* grid = accessible(devices->collectionView());
    for (int i = 0; i < grid->childCount(); ++i) {
        auto* tile = qobject_cast<QWidget*>(grid->child(i)->object());
        if (shown.contains(tile)) read << tile;
    }
    QList<QWidget*> tabbed;
    for (QWidget* stop : AccessibilityChecks::tabStops(window.get())) {
        for (QWidget* tile : shown) {
            if (tile->isAncestorOf(stop) && !tabbed.contains(tile)) tabbed << tile;
        }
    }
    auto names = [](const QList<QWidget*>& tiles) {
        QStringList out;
        for (QWidget* tile : tiles) {
            auto* deviceTile = qobject_cast<DeviceTile*>(tile);
            out << (deviceTile ? accessible(deviceTile->mainImageButton())->text(QAccessible::Name) : QStringLiteral("?"));
        }
        return out.join(QLatin1Char(',')).toStdString();
    };
    EXPECT_EQ(names(shown), "Dialon,Kivo480");
    EXPECT_EQ(names(read), names(shown)) << "the tree";
    EXPECT_EQ(names(tabbed), names(shown)) << "Tab";
}

// A headset that leaves and comes back gets a new card, drawn above its dongle's: Tab and the tree
// take the cards in the order they are drawn, top to bottom, not in the order they were made.
TEST_F(ScreenReaderNamesTest, PairingCardsAreReadAndTabbedInTheOrderDrawnAfterAHeadsetComesBack) {
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pumpUntil([page] { return page->shownCards().size() == 2 && !page->rowsSliding(); }));
    link->pushBluetoothStatus(false);
    ASSERT_TRUE(pumpUntil([page] { return page->shownCards().size() == 1 && !page->rowsSliding(); }, 20));
    link->pushBluetoothStatus(true);
    ASSERT_TRUE(pumpUntil([page] { return page->cards().size() == 2 && page->shownCards().size() == 2 && !page->rowsSliding(); }, 20));
    advance(1);
    TestUtil::waitForAnimations();
    settle();

    std::vector<NewPairingDeviceCell*> drawn = page->shownCards();
    std::sort(drawn.begin(), drawn.end(), [](const QWidget* a, const QWidget* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    const auto nameOfCard = [](const NewPairingDeviceCell* card) {
        const auto device = card->deviceModel();
        return device && std::dynamic_pointer_cast<Headset>(device) ? QStringLiteral("headset") : QStringLiteral("dongle");
    };
    const auto names = [&nameOfCard](const std::vector<NewPairingDeviceCell*>& cards) {
        QStringList out;
        for (const auto* card : cards) out << nameOfCard(card);
        return out.join(QLatin1Char(',')).toStdString();
    };
    ASSERT_EQ(names(drawn), "headset,dongle");
    // The tree: the cards in the order a screen reader's review meets them.
    std::vector<NewPairingDeviceCell*> read;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface, int depth) {
        if (!iface || depth > 40) return;
        for (auto* card : drawn) {
            if (iface->object() == card && std::find(read.begin(), read.end(), card) == read.end()) read.push_back(card);
        }
        for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), depth + 1);
    };
    walk(accessible(page), 0);
    std::vector<NewPairingDeviceCell*> tabbed;
    for (QWidget* stop : AccessibilityChecks::tabStops(window.get())) {
        for (auto* card : drawn) {
            if (card->isAncestorOf(stop) && std::find(tabbed.begin(), tabbed.end(), card) == tabbed.end()) tabbed.push_back(card);
        }
    }
    EXPECT_EQ(names(read), names(drawn)) << "the tree";
    EXPECT_EQ(names(tabbed), names(drawn)) << "Tab";
}

// A Help question is read once, by its arrow; opened, the arrow reads as expanded and is described
// by the answer it shows, so the change is spoken where the keyboard is.
TEST_F(ScreenReaderNamesTest, AHelpQuestionIsReadOnceAndOpenedIsDescribedByItsAnswer) {
    MainViewController& main = openMain();
    activateMain();
    click(main.cell(4));
    auto* help = qobject_cast<HelpViewController*>(main.page(4));
    ASSERT_TRUE(help);
    QAView* qa = help->qaView();
    const QString question = QStringLiteral("What products does Tarvo Studio support?");
    EXPECT_EQ(AccessibilityChecks::readersOf(qa, question), QList<QObject*>{qa->openButton(0)}) << "read more than once, or not by its arrow";
    QPushButton* arrow = qa->openButton(0);
    ASSERT_TRUE(tabUntil([arrow](QWidget* w) { return w == arrow; }));
    QAccessibleInterface* iface = accessible(arrow);
    EXPECT_TRUE(iface->text(QAccessible::Description).isEmpty());
    press(Qt::Key_Space);
    ASSERT_TRUE(qa->isOpen(0));
    EXPECT_TRUE(iface->state().expanded);
    EXPECT_EQ(iface->text(QAccessible::Description), qa->answer(0)->text());
    press(Qt::Key_Space);
    EXPECT_FALSE(qa->isOpen(0));
    EXPECT_FALSE(iface->state().expanded);
    EXPECT_TRUE(iface->text(QAccessible::Description).isEmpty());
}

// The Settings language chooser, opened from the keyboard, shows the screen reader a list named by
// the chooser's caption, its current entry the language in use; the sidebar is a named list.
TEST_F(ScreenReaderNamesTest, TheLanguageChoosersListIsNamedAndTheSidebarIsNamed) {
    MainViewController& main = openMain();
    activateMain();
    EXPECT_EQ(accessible(main.tableView())->role(), QAccessible::List);
    EXPECT_EQ(nameOf(main.tableView()), QStringLiteral("Sidebar"));
    LanguageType::setCurrentLanguage(LanguageType::de);
    TestUtil::processEvents();
    EXPECT_EQ(nameOf(main.tableView()), QStringLiteral("Seitenleiste"));
    click(main.cell(3));
    auto* settings = qobject_cast<SettingViewController*>(main.page(3));
    ASSERT_TRUE(settings);
    QComboBox* language = settings->generalView()->laguageMenu();
    ASSERT_TRUE(tabUntil([language](QWidget* w) { return w == language; }));
    press(Qt::Key_Space);
    ASSERT_TRUE(TestUtil::waitUntil([language] { return language->view()->isVisible() && language->view()->hasFocus(); }));
    TestUtil::processEvents();
    QAccessibleInterface* list = accessible(language->view());
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Sprache"));
    QAccessibleInterface* current = list->focusChild();
    ASSERT_TRUE(current) << "the list holds the keyboard on no entry";
    EXPECT_EQ(current->text(QAccessible::Name), QStringLiteral("Deutsch"));
    QTest::keyClick(language->view(), Qt::Key_Escape);
    TestUtil::processEvents();
}

// A device tile is read once, by its picture button; the battery's picture, the sidebar's and the
// tile's decorations and the About panel's icon are left out of the tree, and every spinner shown
// is named.
TEST_F(ScreenReaderNamesTest, TilesAreReadOnceAndNoPictureOrSpinnerIsUnnamed) {
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    MainViewController& main = openMain();
    activateMain();
    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_TRUE(devices);
    ASSERT_TRUE(pumpUntil([devices] { return devices->tiles().size() == 2 && !devices->tilesAnimating(); }));
    settle();
    for (QWidget* tile : devices->tiles()) {
        auto* deviceTile = qobject_cast<DeviceTile*>(tile);
        ASSERT_TRUE(deviceTile);
        const QString product = nameOf(deviceTile->mainImageButton());
        ASSERT_FALSE(product.isEmpty());
        QList<QObject*> readers;
        for (const auto& [iface, text] : AccessibilityChecks::readTexts(tile)) {
            if (text == product) readers << iface->object();
        }
        EXPECT_EQ(readers, QList<QObject*>{deviceTile->mainImageButton()}) << product.toStdString() << " is read more than once";
    }
    const QStringList pictures = AccessibilityChecks::unnamedPictures(window.get());
    EXPECT_TRUE(pictures.isEmpty()) << pictures.join(QLatin1Char('\n')).toStdString();
    // Every spinner, shown or not yet, says what it waits for.
    QStringList unnamed;
    for (auto* spinner : window->findChildren<ActivityIndicator*>()) {
        if (nameOf(spinner).isEmpty()) unnamed << spinner->parentWidget()->metaObject()->className();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(',')).toStdString();

    delegate->showCustomAboutPanel(window.get());
    TestUtil::processEvents();
    QWidget* about = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("AboutPanel") && w->isVisible()) about = w;
    }
    ASSERT_TRUE(about);
    const QStringList inAbout = AccessibilityChecks::unnamedPictures(about);
    EXPECT_TRUE(inAbout.isEmpty()) << inAbout.join(QLatin1Char('\n')).toStdString();
    about->close();
    TestUtil::processEvents();
}

// The Account page's entries lead on with an arrow that is only drawn: no picture without a name.
TEST_F(ScreenReaderNamesTest, TheAccountPagesArrowsAreLeftOut) {
    AccountViewController* page = openAccount();
    ASSERT_TRUE(page);
    const QStringList pictures = AccessibilityChecks::unnamedPictures(page->otherView);
    EXPECT_TRUE(pictures.isEmpty()) << pictures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace


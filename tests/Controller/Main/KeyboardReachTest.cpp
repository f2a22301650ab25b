// Every screen reached and used with the keyboard alone, in the application's window on simulated
// hardware: the keys go to the window the user types into and land on its focused control, and
// what they do is checked where the user sees it and where it reaches the device or the backend.
#include "AppDelegate/TAWindowController.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Components/LoadingButton.h"
#include "Components/MacToggle.h"
#include "Components/NetworkMonitor.h"
#include "Components/QVMFlatButton.h"
#include "Components/StateButton.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Components/GQImagePickerView.h"
#include "Components/ImageCollectionItem.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/DeviceViewController.h"
#include "Controller/Device/View/DeviceTile.h"
#include "Controller/Device/View/UpdateView.h"
#include "Controller/Launch/LaunchViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "support/HistoryRows.h"
#include "support/ItemViewReading.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Components/RecordListView.h"
#include "Controller/Pairing/View/SearchViewCell.h"
#include "Controller/Settings/SettingViewController.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdatesController.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "Controller/Updates/UpdateStartFlow.h"
#include "Components/ConnectButton.h"
#include "Extensions/NetworkStatusHandling.h"
#include "View/NetworkErrorView.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "support/AccessibilityChecks.h"
#include "support/KeyboardDriver.h"
#include "support/PixelChecks.h"
#include "support/ShellDevices.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

class KeyboardReachTest : public KeyboardDriverFixture {
protected:
    void SetUp() override {
        KeyboardDriverFixture::SetUp();
        // The pointer away from the window: nothing shows because of it.
        QCursor::setPos(QPoint(-100, -100));
    }

    void type(const QString& text) {
        QTest::keyClicks(focus(), text);
        TestUtil::processEvents();
    }
    // The feedback form opened with the keys; its picture picker's chooser answers with a small
    // picture saved in `dir`, counting in `opened` how often it was asked. Null when either fails.
    GQImagePickerView* openPickerChoosingASavedPicture(const QTemporaryDir& dir, int* opened) {
        QImage image(QSize(40, 30), QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        FeedbackView* form = image.save(path) ? openFeedbackWithTheKeys() : nullptr;
        if (!form) return nullptr;
        form->imagePackerView->fileChooser = [opened, path](QWidget*) {
            ++*opened;
            return std::optional<QList<QUrl>>(QList<QUrl>{QUrl::fromLocalFile(path)});
        };
        return form->imagePackerView;
    }
    // The Software Updates page with a firmware update offered to a Kivo480 with a Dialon: its
    // first "Beta" shown, or null.
    QPushButton* openUpdatesOfferingABeta(UpdatesController** updates) {
        offerFirmwareUpdate();
        MainViewController& main = openMain();
        if (!plugKivo480WithDialon()) return nullptr;
        activateMain();
        click(main.cell(2));
        *updates = qobject_cast<UpdatesController*>(main.page(2));
        if (!*updates) return nullptr;
        QPushButton* beta = nullptr;
        pumpUntil([&] {
            for (UpdatesDeviceCell* c : (*updates)->cells()) {
                if (c->betaBtn()->isVisible()) beta = c->betaBtn();
            }
            return beta != nullptr;
        });
        return beta;
    }
    // The keyboard is on a control of the main window that shows it: the ring is around it.
    void expectKeyboardShownInWindow(const char* after) const {
        QWidget* now = window->focusWidget();
        ASSERT_NE(now, nullptr) << "nothing has the keyboard after " << after;
        EXPECT_TRUE(now->isVisible()) << after;
        EXPECT_TRUE(AccessibilityChecks::showsFocusRing(now) || qobject_cast<MenuCellView*>(now))
            << now->metaObject()->className() << " shows no ring after " << after;
    }
};

QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

// A widget drawn at all: none of it or its holders is see-through.
bool drawn(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (!w->isVisible()) return false;
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()); fade && fade->isEnabled() && fade->opacity() < 0.5)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ scan-and-pair sheet

// The devices found are one Tab stop before Cancel; Up and Down move through them, the row the
// keyboard is on shows its "Pair" link as under the pointer, and Return pairs that row's device.
TEST_F(KeyboardReachTest, TheFoundDevicesAreOneTabStopTheArrowsMoveAndReturnPairs) {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    link->scanResults = {{bytes("AA0000000001"), QStringLiteral("Phone A")},
                         {bytes("AA0000000002"), QStringLiteral("Phone B")},
                         {bytes("AA0000000003"), QStringLiteral("Phone C")}};
    link->pairingOutcome.reset();  // the pairing never reports: the row stays pairing
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    QWidget* add = page->cardFor(dongle)->addAvailableDevice();
    ASSERT_TRUE(tabUntil([add](QWidget* w) { return w == add; }));
    press(Qt::Key_Space);
    QPointer<SearchView> sheet;
    ASSERT_TRUE(pumpUntil([&sheet] {
        sheet = shown<SearchView>();
        return sheet && sheet->devices().size() == 3;
    }));
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    TestUtil::processEvents();
    RecordListView* list = sheet->tableView();
    auto* cell = qobject_cast<SearchViewCell*>(list->itemDelegate());
    ASSERT_TRUE(cell);
    const auto at = [list](int row) { return list->model()->index(row, 0); };

    // Tab: the list (on its first row), Cancel, the list again.
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }, 4));
    EXPECT_EQ(list->currentRow(), 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), sheet->cancelBtn()) << "the list is one Tab stop";
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), list);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(cell->showsPair(at(0))) << "the row the keyboard is on offers Pair";

    press(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(cell->showsPair(at(1)));
    EXPECT_TRUE(cell->isLit(at(1))) << "lit as under the pointer";
    EXPECT_FALSE(cell->showsPair(at(0)));
    EXPECT_FALSE(cell->isLit(at(0)));
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // the last row stays
    EXPECT_EQ(list->currentRow(), 2);
    press(Qt::Key_Up);
    ASSERT_EQ(list->currentRow(), 1);
    // Backtab from Cancel comes back to the row the keyboard was on.
    press(Qt::Key_Tab);
    ASSERT_EQ(focus(), sheet->cancelBtn());
    press(Qt::Key_Backtab);
    ASSERT_EQ(focus(), list);
    ASSERT_EQ(list->currentRow(), 1);
    screenshot(sheet, QStringLiteral("keyboard-scan-list"));

    kivo->clearRecords();
    press(Qt::Key_Return);
    advance(0.5);
    ASSERT_TRUE(sheet && sheet->isPairing());
    EXPECT_EQ(sheet->devices()[1].state, PairState::pairing);
    const auto sent = kivo->dongleRequests();
    const auto pair = std::find_if(sent.begin(), sent.end(), [](const SimTLVRequest& r) { return r.tag1 == 16 && r.tag2 == 13; });
    ASSERT_NE(pair, sent.end()) << "the pairing request reached the dongle";
    EXPECT_TRUE(pair->value.startsWith(bytes("AA0000000002"))) << "for the row the keyboard was on";
}

// ------------------------------------------------------------------ pairing page rows

// Tab through the pairing page: every stop it makes is drawn, and a history row's buttons show
// while the keyboard is on its entry; Space on the connected entry disconnects it.
TEST_F(KeyboardReachTest, APairingRowsButtonsShowWhileTheKeyboardIsOnThem) {
    QCursor::setPos(QPoint(-100, -100));
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {},
                            {{0, true, bytes("AA0000000001"), QStringLiteral("Phone A")},
                             {1, false, bytes("AA0000000002"), QStringLiteral("Phone B")}});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    NewPairingController* page = openPairingPage();
    ASSERT_TRUE(page);
    NewPairingDeviceCell* card = page->cardFor(dongle);
    ASSERT_TRUE(card);
    ASSERT_TRUE(pumpUntil([card] { return HistoryRows::count(card) == 2 && !card->isLoading(); }));
    RecordListView* list = card->tableView();

    MainViewController& main = *window->mainViewController();
    main.cell(1)->setFocus(Qt::TabFocusReason);
    QStringList unseen;
    QList<QWidget*> met;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        QWidget* now = focus();
        if (!now || qobject_cast<MenuCellView*>(now)) break;
        met << now;
        if (!drawn(now)) unseen << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(now->metaObject()->className()), now->accessibleName());
        for (const HistoryRow& row : HistoryRows::all(card)) {
            const bool on = now == list && list->currentIndex() == row.index();
            EXPECT_EQ(row.showsButtons(), on) << row.name().toStdString() << " at stop " << i;
        }
    }
    EXPECT_TRUE(unseen.isEmpty()) << "Tab stopped on what is not drawn: " << unseen.join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(met.contains(list)) << "the history is reached";
    EXPECT_EQ(met.count(list), 1) << "the history is one Tab stop";

    // On the history the arrows reach each entry with its actions: Disconnect for the connected one,
    // Connect and Delete for the other.
    ASSERT_TRUE(tabUntil([list](QWidget* w) { return w == list; }));
    QStringList read;
    for (int i = 0; i < 2; ++i) {
        read << ItemViewReading::focused().actions;
        EXPECT_TRUE(HistoryRows::at(card, list->currentRow()).showsButtons());
        press(i == 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    EXPECT_EQ(read, (QStringList{QStringLiteral("Disconnect: Phone A"), QStringLiteral("Connect: Phone B"), QStringLiteral("Delete: Phone B")}));
    ASSERT_EQ(ItemViewReading::focused().name, QStringLiteral("Phone A"));
    screenshot(window.get(), QStringLiteral("keyboard-pairing-row"));
    kivo->clearRecords();
    press(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return dongleRequests(16, 8) > 0; }, 3)) << "the disconnect reached the dongle";
}

// ------------------------------------------------------------------ feedback text

// Tab in the feedback text goes on to the next control; nothing is typed into the text.
TEST_F(KeyboardReachTest, TabLeavesTheFeedbackText) {
    QPointer<FeedbackView> form = openFeedbackWithTheKeys();
    ASSERT_TRUE(form);
    QPlainTextEdit* text = form->contentTextView->multilineTextView();
    ASSERT_TRUE(tabUntil([text](QWidget* w) { return w == text; }));
    type(QStringLiteral("Crackles"));
    press(Qt::Key_Tab);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Crackles"));
    EXPECT_NE(focus(), text) << "Tab moved on";
    EXPECT_TRUE(focus() && form->isAncestorOf(focus()));
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), text) << "and Backtab comes back";
}

// The picture picker of the feedback form: Tab reaches the "Select image" placeholder, then the add
// tile after the chosen pictures, each with its ring and its name; Space and Return open the
// chooser as a click does.
TEST_F(KeyboardReachTest, TheFeedbackPicturePickerIsReachedAndPressedWithTheKeys) {
    QTemporaryDir dir;
    int opened = 0;
    GQImagePickerView* picker = openPickerChoosingASavedPicture(dir, &opened);
    ASSERT_TRUE(picker);

    QWidget* placeholder = picker->addButton();
    ASSERT_TRUE(tabUntil([placeholder](QWidget* w) { return w == placeholder; })) << "Tab reaches \"Select image\"";
    expectKeyboardShownInWindow("Tab to the placeholder");
    EXPECT_EQ(placeholder->accessibleName(), QStringLiteral("Select image"));
    press(Qt::Key_Space);
    EXPECT_EQ(opened, 1) << "Space opens the chooser";
    ASSERT_EQ(picker->getSelectedImageURLs().size(), 1);

    ASSERT_EQ(picker->visibleItems().size(), 2);
    ImageCollectionItem* add = picker->visibleItems().at(1);
    ASSERT_TRUE(add->isAddButton());
    ASSERT_TRUE(tabUntil([add](QWidget* w) { return w == add; })) << "Tab reaches the add tile";
    expectKeyboardShownInWindow("Tab to the add tile");
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Select image"));
    EXPECT_TRUE(AccessibilityChecks::problems().isEmpty()) << AccessibilityChecks::problems().join(QLatin1Char('\n')).toStdString();
    press(Qt::Key_Return);
    EXPECT_EQ(opened, 2) << "Return opens the chooser";
    EXPECT_EQ(picker->getSelectedImageURLs().size(), 2);
    // A picture's tile is a Tab stop of its own, named by its place.
    EXPECT_TRUE(picker->visibleItems().at(0)->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(picker->visibleItems().at(0)->accessibleName(), QStringLiteral("Screenshot 1"));
}

// A chosen picture previewed from the keys: the preview's Close has the keyboard, with its ring, and
// reads as "Close"; Escape, or Close pressed, ends the preview and the keyboard is back on the
// picture, ringed.
TEST_F(KeyboardReachTest, ThePicturePreviewHasTheKeyboardOnCloseAndEscapeReturnsToThePicture) {
    QTemporaryDir dir;
    int opened = 0;
    GQImagePickerView* picker = openPickerChoosingASavedPicture(dir, &opened);
    ASSERT_TRUE(picker);
    QWidget* placeholder = picker->addButton();
    ASSERT_TRUE(tabUntil([placeholder](QWidget* w) { return w == placeholder; }));
    press(Qt::Key_Space);
    ASSERT_EQ(picker->getSelectedImageURLs().size(), 1);
    ImageCollectionItem* shot = picker->visibleItems().value(0);
    ASSERT_TRUE(shot && !shot->isAddButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return focus() == shot; }));

    auto shownPreview = [this]() -> QDialog* {
        for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("picturePreview")))
            if (d->isVisible()) return d;
        return nullptr;
    };
    for (const Qt::Key opens : {Qt::Key_Space, Qt::Key_Return}) {
        for (const Qt::Key ends : {Qt::Key_Escape, Qt::Key_Space}) {
            SCOPED_TRACE((QKeySequence(opens).toString() + QStringLiteral(" then ") + QKeySequence(ends).toString()).toStdString());
            press(opens);
            ASSERT_TRUE(TestUtil::waitUntil([&] { return shownPreview() != nullptr; })) << "no preview";
            QPointer<QDialog> preview = shownPreview();
            auto* close = preview->findChild<QPushButton*>(QStringLiteral("picturePreviewClose"));
            ASSERT_NE(close, nullptr);
            ASSERT_TRUE(TestUtil::waitUntil([&] { return QApplication::focusWidget() == close; }))
                << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
            EXPECT_TRUE(TestUtil::waitUntil([&] { return KeyboardFocusRing::ringedControl() == close; })) << "Close shows no ring";
            QAccessibleInterface* named = QAccessible::queryAccessibleInterface(close);
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Close"));
            QTest::keyClick(preview->windowHandle(), ends);
            ASSERT_TRUE(TestUtil::waitUntil([&] { return !preview || !preview->isVisible(); })) << "the preview stays";
            ASSERT_TRUE(TestUtil::waitUntil([&] { return QApplication::focusWidget() == shot; }))
                << "the keyboard is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
            EXPECT_TRUE(TestUtil::waitUntil([&] { return KeyboardFocusRing::ringedControl() == shot; })) << "the picture shows no ring";
            settle();
        }
    }
    EXPECT_EQ(picker->getSelectedImageURLs().size(), 1) << "the preview took no picture away";
}

// ------------------------------------------------------------------ offline banner

// Offline, the banner's "Try Again" and its close button are Tab stops named in the application's
// language, and named anew when the language changes; the close button pressed from the keys hides
// the banner.
TEST_F(KeyboardReachTest, TheOfflineBannersButtonsAreNamedInTheApplicationsLanguage) {
    struct Online {
        ~Online() { NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied); }
    } online;
    LanguageType::setCurrentLanguage(LanguageType(QStringLiteral("de")));
    MainViewController& main = openMain();
    activateMain();
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    NetworkErrorView* banner = nullptr;
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        banner = NetworkStatusHandling::networkStatusView(&main);
        return banner && banner->isVisible();
    }));
    auto nameOf = [](QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    QWidget* tryAgain = banner->tryButton();
    QWidget* close = banner->closeButton();
    ASSERT_TRUE(tabUntil([tryAgain](QWidget* w) { return w == tryAgain; })) << "Tab reaches \"Try Again\"";
    EXPECT_EQ(nameOf(tryAgain), QStringLiteral("Erneut versuchen"));
    ASSERT_TRUE(tabUntil([close](QWidget* w) { return w == close; })) << "Tab reaches the close button";
    EXPECT_EQ(nameOf(close), QStringLiteral("Schließen"));
    EXPECT_TRUE(AccessibilityChecks::problems().isEmpty()) << AccessibilityChecks::problems().join(QLatin1Char('\n')).toStdString();

    LanguageType::setCurrentLanguage(LanguageType::en);
    EXPECT_TRUE(TestUtil::waitUntil([&] { return nameOf(tryAgain) == QStringLiteral("Try Again"); })) << nameOf(tryAgain).toStdString();
    EXPECT_TRUE(TestUtil::waitUntil([&] { return nameOf(close) == QStringLiteral("Close"); })) << nameOf(close).toStdString();
    ASSERT_EQ(focus(), close);
    press(Qt::Key_Space);
    EXPECT_TRUE(TestUtil::waitUntil([&] { return !banner->isVisible(); })) << "the banner stays";
}

// ------------------------------------------------------------------ Escape on a device page

enum class HiddenCancel { eqPage, parlon2BehindKivo470 };
struct EscapeCase {
    const char* name;
    HiddenCancel page;
};

class EscapeWithoutCancel : public KeyboardReachTest, public ::testing::WithParamInterface<EscapeCase> {};

// Where a device page shows no Cancel, Escape leaves it as the back arrow does, and the keyboard is
// back on the tile it was opened from.
TEST_P(EscapeWithoutCancel, LeavesThePageAsTheBackArrowDoes) {
    const EscapeCase c = GetParam();
    startDelegate();
    QString product;
    if (c.page == HiddenCancel::eqPage) {
        ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
        product = QStringLiteral("Dialon");
    } else {
        auto kivo = plugKivo480(std::make_shared<SimHeadsetMZK>(), "470", QStringLiteral("Parlon2 UC by Tarvo"), {}, DongleType::Kivo470A);
        ASSERT_TRUE(dongleOf(kivo, true));
        product = QStringLiteral("Parlon2");
    }
    MainViewController& main = openMain();
    activateMain();
    ASSERT_TRUE(tabUntil([&product](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == product; }));
    QPointer<QWidget> tile = focus();
    press(Qt::Key_Space);
    QPointer<DeviceDetailViewController> detail;
    ASSERT_TRUE(pumpUntil([&detail, this] { return (detail = shownIn<DeviceDetailViewController>()) != nullptr; }));
    settle();
    if (c.page == HiddenCancel::eqPage) {
        ASSERT_TRUE(tabUntil([&detail](QWidget* w) { return w == detail->settingsBox(); }));
        press(Qt::Key_Right);
        settle();
        ASSERT_FALSE(detail->isSettings());
    }
    ASSERT_FALSE(detail->cancelButton()->isVisible());
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(detail && detail->isVisible()) << "Escape left the page";
    EXPECT_TRUE(main.page(0)->isVisible());
    EXPECT_EQ(focus(), tile.data()) << "the keyboard is back on the tile";
}

INSTANTIATE_TEST_SUITE_P(Pages, EscapeWithoutCancel,
                         ::testing::Values(EscapeCase{"eq_page", HiddenCancel::eqPage},
                                           EscapeCase{"parlon2_behind_kivo470", HiddenCancel::parlon2BehindKivo470}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ the keyboard after a screen closes

// Leaving the beta-code popup with the keyboard puts it back on "Beta", with its ring.
TEST_F(KeyboardReachTest, TheKeyboardIsBackOnBetaWhenTheBetaCodePopupCloses) {
    UpdatesController* updates = nullptr;
    QPushButton* beta = openUpdatesOfferingABeta(&updates);
    ASSERT_TRUE(beta);
    for (Qt::Key way : {Qt::Key_Escape, Qt::Key_Space}) {
        SCOPED_TRACE(way == Qt::Key_Escape ? "Escape" : "Cancel");
        ASSERT_TRUE(tabUntil([beta](QWidget* w) { return w == beta; }));
        press(Qt::Key_Space);
        settle();
        QPointer<UpdateBetaView> popup = updates->betaView();
        ASSERT_TRUE(popup && popup->isVisible());
        if (way == Qt::Key_Space) {
            ASSERT_TRUE(tabUntil([&popup](QWidget* w) { return w == popup->cancelBth(); }));
        }
        press(way);
        settle();
        ASSERT_FALSE(popup && popup->isVisible());
        EXPECT_EQ(focus(), beta) << (focus() ? focus()->metaObject()->className() : "none") << " " << (focus() ? focus()->objectName().toStdString() : "");
        expectKeyboardShownInWindow("the beta-code popup");
    }
}

// A sign-in made from the keyboard leaves the keyboard on the window, with its ring, though the
// "Sign in" it was opened from is gone.
TEST_F(KeyboardReachTest, TheKeyboardStaysInTheWindowAfterASignIn) {
    MainViewController& main = openMain();
    activateMain();
    ASSERT_TRUE(tabUntil([&main](QWidget* w) { return w == main.loginButton(); }));
    press(Qt::Key_Space);
    settle();
    QPointer<LoginViewController> form = shownIn<LoginViewController>();
    ASSERT_TRUE(form);
    ASSERT_TRUE(tabUntil([&form](QWidget* w) { return w == form->agreementButton(); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabUntil([](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; }));
    type(QStringLiteral("ada@example.com"));
    press(Qt::Key_Tab);
    type(QStringLiteral("secret-123"));
    press(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&form] { return !(form && form->isVisible()); }, 20)) << "signed in";
    settle();
    ASSERT_FALSE(UserStore::token().isEmpty());
    EXPECT_FALSE(main.loginButton()->isVisible());
    expectKeyboardShownInWindow("the sign-in");
    screenshot(window.get(), QStringLiteral("keyboard-after-sign-in"));
}

// Confirm on the first run's region step pressed from the keyboard hands it to the main window's
// first control, the sidebar, with its ring.
TEST_F(KeyboardReachTest, TheKeyboardGoesOnToTheMainWindowAfterTheRegionConfirm) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    ASSERT_EQ(launch->scene(), TAScene::language);
    click(launch->languageRows()[0]);
    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    activateMain();
    ASSERT_TRUE(tabUntil([launch](QWidget* f) { return launch->regionRows().contains(f); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabUntil([launch](QWidget* f) { return f == launch->regionConfirmBtn(); }));
    press(Qt::Key_Space);
    settle();
    MainViewController* main = w.mainViewController();
    ASSERT_TRUE(main && main->isVisible());
    EXPECT_EQ(window->focusWidget(), main->cell(main->menuIndex)) << "the sidebar's row has the keyboard";
    expectKeyboardShownInWindow("the region's Confirm");
    press(Qt::Key_Down);
    EXPECT_EQ(main->menuIndex, 1) << "and the arrows work on";
}

// ------------------------------------------------------------------ device tiles

// Return opens a tile as Space does; a Kivo480's tile offers its update badge as a Tab stop, which
// Return presses; the Kivo470's tile, which opens nothing, is no Tab stop.
TEST_F(KeyboardReachTest, TilesOpenWithReturnTheBadgeIsAStopAndAKivo470IsNone) {
    offerFirmwareUpdate();
    startDelegate();
    const std::shared_ptr<Headset> dialon = plugKivo480WithJWNKTQ(true);
    ASSERT_TRUE(dialon);
    auto kivo470 = sim.plugKivo470(QStringLiteral("K470-TILE"));
    MainViewController& main = openMain();
    activateMain();
    auto* devices = qobject_cast<DeviceViewController*>(main.page(0));
    ASSERT_TRUE(devices);
    ASSERT_TRUE(pumpUntil([devices] { return devices->tiles().size() == 3; }, 30));
    UpdateView* badge = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* t : devices->tiles()) {
            auto* tile = qobject_cast<DeviceTile*>(t);
            if (tile && tile->updateView()->isVisible() && tile->mainImageButton()->accessibleName() == QLatin1String("Dialon")) badge = tile->updateView();
        }
        return badge != nullptr;
    }, 30));
    // Tab round the page: the Kivo470's picture is never a stop, the badge is one.
    main.cell(0)->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        QWidget* now = focus();
        if (!now || qobject_cast<MenuCellView*>(now)) break;
        stops << (now == badge ? QStringLiteral("badge") : now->accessibleName());
    }
    EXPECT_FALSE(stops.contains(QStringLiteral("Kivo470"))) << stops.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(stops.contains(QStringLiteral("badge"))) << stops.join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(tabUntil([badge](QWidget* w) { return w == badge; }));
    EXPECT_EQ(KeyboardFocusRing::ringedControl(), badge) << "the badge shows the ring";
    screenshot(window.get(), QStringLiteral("keyboard-tile-badge"));
    press(Qt::Key_Return);
    EXPECT_TRUE(UpdateStartFlow::isRunning(dialon.get())) << "Return on the badge started the Dialon's update";
    (void)kivo470;
}

TEST_F(KeyboardReachTest, ReturnOpensTheTileTheKeyboardIsOn) {
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    openMain();
    activateMain();
    ASSERT_TRUE(tabUntil([](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == QLatin1String("Dialon"); }));
    press(Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([this] { return shownIn<DeviceDetailViewController>() != nullptr; })) << "the Dialon's settings opened";
}

// ------------------------------------------------------------------ first-run region list

// The region list is one Tab stop: Tab reaches it and then the buttons below; the arrows move in it
// and typed letters jump to the first region that starts with them.
TEST_F(KeyboardReachTest, TheRegionListIsOneTabStopWithArrowsAndTypedLetters) {
    TAWindowController& w = openWindow(false);
    LaunchViewController* launch = w.launchViewController();
    advance(1.6);
    click(launch->languageRows()[0]);
    click(launch->languageConfirmBtn());
    ASSERT_EQ(launch->scene(), TAScene::region);
    activateMain();
    const QList<QVMFlatButton*> rows = launch->regionRows();
    ASSERT_GT(rows.size(), 100);
    auto rowNamed = [&rows](const QString& name) -> QWidget* {
        for (QVMFlatButton* r : rows) {
            if (r->title() == name) return r;
        }
        return nullptr;
    };
    ASSERT_TRUE(tabUntil([&rows](QWidget* f) { return rows.contains(f); }, 10));
    EXPECT_EQ(focus(), rows[0]) << "the list is entered at its top";
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), launch->regionBackBtn()) << "one Tab leaves the list";
    press(Qt::Key_Backtab);
    ASSERT_EQ(focus(), rows[0]);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), rows[2]);
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), rows[1]);

    QWidget* germany = rowNamed(QStringLiteral("Germany"));
    ASSERT_TRUE(germany);
    type(QStringLiteral("Ger"));
    ASSERT_EQ(focus(), germany) << "typing jumps to the first region it starts";
    const QRect shown(germany->mapTo(launch->regionScrollView()->viewport(), QPoint(0, 0)), germany->size());
    EXPECT_TRUE(launch->regionScrollView()->viewport()->rect().contains(shown)) << "scrolled into view";
    press(Qt::Key_Space);
    EXPECT_TRUE(static_cast<QVMFlatButton*>(germany)->isOn());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), launch->regionConfirmBtn()) << "two Tabs from Germany to Confirm";
    press(Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), germany) << "Backtab comes back to the row the keyboard left";
    screenshot(&w, QStringLiteral("keyboard-region-typed"));
}

// ------------------------------------------------------------------ the ring on a switch

struct SwitchCase {
    const char* name;
    bool on;
};

class SwitchRing : public KeyboardReachTest, public ::testing::WithParamInterface<SwitchCase> {};

// A switch reached with Tab has as plain a ring round it as every other control, on or off.
TEST_P(SwitchRing, ASwitchTheKeyboardIsOnHasAPlainRing) {
    MainViewController& main = openMain();
    activateMain();
    click(main.cell(3));
    ASSERT_TRUE(tabUntil([](QWidget* w) { return qobject_cast<MacToggle*>(w) != nullptr; }));
    auto* toggle = qobject_cast<MacToggle*>(focus());
    if (toggle->isOn() != GetParam().on) {
        press(Qt::Key_Space);
        advance(0.4);
        TestUtil::processEvents();
    }
    ASSERT_EQ(toggle->isOn(), GetParam().on);
    const QImage focused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    screenshot(window.get(), QStringLiteral("keyboard-switch-ring-") + QLatin1String(GetParam().name));
    press(Qt::Key_Tab);
    ASSERT_NE(focus(), toggle);
    const QImage unfocused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(focused.size(), window->size());
    EXPECT_GE(ringPixelsAround(toggle, focused, unfocused), toggle->width() + toggle->height()) << "a ring round the switch";
}

INSTANTIATE_TEST_SUITE_P(States, SwitchRing, ::testing::Values(SwitchCase{"on", true}, SwitchCase{"off", false}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });


// ------------------------------------------------------------------ the picture preview, by the pointer or a key

struct PreviewOpening {
    const char* name;
    // Zero: a click on the picture's tile; else the key pressed on it.
    Qt::Key key;
};

class PreviewRing : public KeyboardReachTest, public ::testing::WithParamInterface<PreviewOpening> {};

// With the keyboard on a chosen picture's tile, a click on the tile opens the preview with the
// keyboard on Close and no ring; Space or Return there opens it with the ring on Close.
TEST_P(PreviewRing, OnlyAKeyRingsThePreviewsClose) {
    const PreviewOpening& c = GetParam();
    QTemporaryDir dir;
    int opened = 0;
    GQImagePickerView* picker = openPickerChoosingASavedPicture(dir, &opened);
    ASSERT_TRUE(picker);
    QWidget* placeholder = picker->addButton();
    ASSERT_TRUE(tabUntil([placeholder](QWidget* w) { return w == placeholder; }));
    press(Qt::Key_Space);
    ImageCollectionItem* shot = picker->visibleItems().value(0);
    ASSERT_TRUE(shot && !shot->isAddButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return focus() == shot && KeyboardFocusRing::ringedControl() == shot; }))
        << "the keyboard is not on the picture, with its ring";

    if (c.key == Qt::Key_unknown) clickAt(centreOf(shot));
    else press(c.key);
    QDialog* preview = nullptr;
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("picturePreview")))
            if (d->isVisible()) preview = d;
        return preview != nullptr;
    })) << "no preview";
    auto* close = preview->findChild<QPushButton*>(QStringLiteral("picturePreviewClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return QApplication::focusWidget() == close; })) << "the keyboard is not on Close";
    if (c.key == Qt::Key_unknown) {
        settle();
        EXPECT_NE(KeyboardFocusRing::ringedControl(), close) << "the click rang Close";
        EXPECT_FALSE(AccessibilityChecks::showsFocusRing(close)) << "the click rang Close";
    } else {
        EXPECT_TRUE(TestUtil::waitUntil([&] { return KeyboardFocusRing::ringedControl() == close; })) << "the key shows no ring on Close";
    }
    QPointer<QDialog> ending(preview);
    QTest::keyClick(preview->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !ending || !ending->isVisible(); })) << "the preview stays";
    EXPECT_EQ(picker->getSelectedImageURLs().size(), 1) << "the preview took no picture away";
}

INSTANTIATE_TEST_SUITE_P(Openings, PreviewRing,
                         ::testing::Values(PreviewOpening{"click", Qt::Key_unknown}, PreviewOpening{"space", Qt::Key_Space},
                                           PreviewOpening{"return", Qt::Key_Return}),
                         [](const ::testing::TestParamInfo<PreviewOpening>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ what the pointer opens shows no ring

// The beta-code popup opened with a click has the keyboard in its code field without a ring; opened
// with Space on "Beta", with the ring.
TEST_F(KeyboardReachTest, TheBetaCodeFieldIsRingedOnlyWhenAKeyOpenedThePopup) {
    UpdatesController* updates = nullptr;
    QPushButton* beta = openUpdatesOfferingABeta(&updates);
    ASSERT_TRUE(beta);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Space" : "click");
        if (byKey) {
            ASSERT_TRUE(tabUntil([beta](QWidget* w) { return w == beta; }));
            press(Qt::Key_Space);
        } else {
            clickAt(centreOf(beta));
        }
        QPointer<UpdateBetaView> popup;
        ASSERT_TRUE(TestUtil::waitUntil([&] { return (popup = updates->betaView()) && popup->isVisible(); })) << "no popup";
        QLineEdit* field = popup->inputView()->textField();
        ASSERT_TRUE(TestUtil::waitUntil([&] { return focus() == field; })) << "the keyboard is not in the code field";
        settle();
        EXPECT_EQ(AccessibilityChecks::showsFocusRing(field), byKey);
        press(Qt::Key_Escape);
        ASSERT_TRUE(pumpUntil([&] { return !popup || !popup->isVisible(); })) << "the popup stays";
        settle();
    }
}

// On a device page whose Settings tab has the keyboard without a ring, a click on the EQ tab takes
// the keyboard along without a ring; Left, with it.
TEST_F(KeyboardReachTest, ATabSwitchedWithAClickShowsNoRing) {
    startDelegate();
    ASSERT_TRUE(plugKivo480WithJWNKTQ(true));
    openMain();
    activateMain();
    ASSERT_TRUE(tabUntil([](QWidget* w) { return w->objectName() == QLatin1String("mainImage") && w->accessibleName() == QStringLiteral("Dialon"); }));
    press(Qt::Key_Space);
    QPointer<DeviceDetailViewController> detail;
    ASSERT_TRUE(pumpUntil([&detail, this] { return (detail = shownIn<DeviceDetailViewController>()) != nullptr; }));
    settle();
    ASSERT_TRUE(detail->isSettings());
    // The keyboard as a page hands it over, without a ring.
    detail->settingsBox()->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_FALSE(AccessibilityChecks::showsFocusRing(detail->settingsBox()));
    clickAt(centreOf(detail->eqModeBox()));
    settle();
    ASSERT_FALSE(detail->isSettings()) << "the click did not switch to EQ";
    EXPECT_EQ(focus(), detail->eqModeBox()) << "the keyboard did not go along";
    EXPECT_FALSE(AccessibilityChecks::showsFocusRing(detail->eqModeBox())) << "the click rang the tab";
    press(Qt::Key_Left);
    settle();
    ASSERT_TRUE(detail->isSettings());
    EXPECT_EQ(focus(), detail->settingsBox());
    EXPECT_TRUE(TestUtil::waitUntil([&] { return AccessibilityChecks::showsFocusRing(detail->settingsBox()); })) << "the key shows no ring";
}

}  // namespace

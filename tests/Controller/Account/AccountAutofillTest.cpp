// Registration from the connected headsets: a simulated Kivo480 with a Parlon3 behind it, the page
// against the fake backend.
#include "AccountShots.h"

#include "Components/HUD.h"
#include "Components/LoadingButton.h"
#include "Components/StateButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterProductCellView.h"
#include "Controller/Account/View/RegisterProductListModel.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Dongle/ModelTestFixture.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "Network/BackendConfiguration.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"
#include "support/AccessibilityChecks.h"
#include "support/ItemViewReading.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

namespace {
class AccountAutofill : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        backend.install();
        InMemorySecretStore::shared().setAvailable(true);
        ASSERT_TRUE(UserStore::saveToken(FakeBackend::defaultToken()));
    }
    void TearDown() override {
        window.reset();
        UserStore::clearUserDataForLogout();
        BackendConfiguration::resetToDefaults();
        ModelTest::TearDown();
        DongleManager::resetShared();
        advance(1);
        TestUtil::processEvents();
    }
    // The sheet over the page of a user who registered `registered` (one, R48abc, when none given).
    RegisterProductView* openSheet(QJsonArray registered = {}) {
        if (registered.isEmpty()) registered = QJsonArray{QJsonObject{{"id", "r"}, {"sn", "R48abc"}, {"updateTime", "t"}, {"createTime", "t"}}};
        const qsizetype count = registered.size();
        backend.setEnvelope("/app/user/serNumList", 0, "success", registered);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        page = new AccountViewController(window.get());
        page->setGeometry(0, 0, 900, 700);
        window->show();
        TestUtil::processEvents();
        if (!TestUtil::waitUntil([this, count] { return page->serialNumbers().size() == count; })) return nullptr;
        QTest::mouseClick(page->registerView->registerButton, Qt::LeftButton);
        return page->registerProductView;
    }
    FakeBackend backend;
    std::unique_ptr<QWidget> window;
    AccountViewController* page = nullptr;
};
} // namespace

TEST_F(AccountAutofill, ConnectedHeadsetsBecomeCandidates) {
    auto headset = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    backend.setEnvelope("/app/homePage/v2/deviceInfoList", 0, "success",
                        QJsonArray{QJsonObject{{"serialNum", "r48ABC"}, {"productName", "Parlon3"}},
                                   QJsonObject{{"serialNum", "R480077"}, {"productName", "Parlon3"}},
                                   QJsonObject{{"productName", "Parlon3"}}});
    RegisterProductView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->autoFillButton, Qt::LeftButton);
    EXPECT_TRUE(sheet->autoFillButton->isLoading());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !sheet->products().isEmpty(); }));
    const auto request = backend.requestsTo("/app/homePage/v2/deviceInfoList");
    ASSERT_EQ(request.size(), 1);
    const QJsonArray body = request.first().json->toArray();
    ASSERT_EQ(body.size(), 1);
    EXPECT_EQ(body[0].toObject().value("bdAddr").toString(), AccountRules::macAddress(headset->bluetoothAddress()));
    EXPECT_EQ(body[0].toObject().value("productType").toInt(), 11);
    EXPECT_FALSE(sheet->autoFillButton->isLoading());

    ASSERT_EQ(sheet->products().size(), 3);
    EXPECT_TRUE(sheet->products()[0]->registered) << "r48ABC is on the list as R48abc";
    EXPECT_FALSE(sheet->products()[1]->registered);
    RegisterProductListModel* rows = sheet->model();
    EXPECT_EQ(rows->index(0).data(RegisterProductListModel::StatusRole).toString(), RegisterProductCellView::statusLabelText());
    EXPECT_TRUE(rows->index(1).flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(rows->index(2).data(RegisterProductListModel::StatusRole).toString(), QStringLiteral("No serial number"));
    saveShot(window.get(), "register-sheet-autofill");

    QTest::mouseClick(sheet->tableView->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->selectButtonRect(1).center());
    QTest::mouseClick(sheet->registerButton, Qt::LeftButton);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !backend.requestsTo("/app/user/addSerNum").isEmpty(); }));
    EXPECT_EQ(backend.requestsTo("/app/user/addSerNum").first().json->toObject().value("serialNum").toString(),
              QStringLiteral("R480077"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return sheet->isClosing(); }));
    // Registered from the list, the product is told registered as one typed is: an alert named by
    // the success text.
    HUD* notice = nullptr;
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* hud = qobject_cast<HUD*>(w); hud && hud->isVisible()) notice = hud;
        }
        return notice != nullptr;
    }));
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(notice);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name),
              AccountRules::regionText(QStringLiteral("Binding Successful"), QStringLiteral("Registration successful")));
}

// One product of the reply that does not decode fails the whole reply: the sheet says it could
// not fill and offers no candidate.
TEST_F(AccountAutofill, AProductThatDoesNotDecodeFailsTheWholeReply) {
    ASSERT_TRUE(bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3")));
    backend.setEnvelope("/app/homePage/v2/deviceInfoList", 0, "success",
                        QJsonArray{QJsonObject{{"serialNum", "R480077"}, {"productName", "Parlon3"}},
                                   QJsonObject{{"serialNum", 17}}});
    RegisterProductView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->autoFillButton, Qt::LeftButton);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !sheet->autoFillButton->isLoading(); }));
    EXPECT_EQ(sheet->error(), QStringLiteral("Unable to autofill, please try again or try entering manually"));
    EXPECT_TRUE(sheet->products().isEmpty());
    EXPECT_EQ(backend.requestsTo("/app/homePage/v2/deviceInfoList").size(), 1);
}

TEST_F(AccountAutofill, WithoutHeadsetsNothingIsAsked) {
    RegisterProductView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->autoFillButton, Qt::LeftButton);
    EXPECT_FALSE(sheet->autoFillButton->isLoading());
    EXPECT_EQ(sheet->error(), QStringLiteral("Unable to autofill, please try again or try entering manually"));
    TestUtil::processEvents();
    EXPECT_TRUE(backend.requestsTo("/app/homePage/v2/deviceInfoList").isEmpty());
}

// The product list comes after the sheet's buttons were made; Tab still walks the sheet as it reads:
// the products (one stop), "How To Find Your SN", Cancel, Register.
TEST_F(AccountAutofill, TabFollowsTheReadingOrderOfTheFilledSheet) {
    auto headset = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    backend.setEnvelope("/app/homePage/v2/deviceInfoList", 0, "success",
                        QJsonArray{QJsonObject{{"serialNum", "R480077"}, {"productName", "Parlon3"}},
                                   QJsonObject{{"serialNum", "R480078"}, {"productName", "Parlon3"}}});
    RegisterProductView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(sheet->autoFillButton, Qt::LeftButton);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return sheet->products().size() == 2; }));
    TestUtil::processEvents();
    QTest::mouseClick(sheet->tableView->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->selectButtonRect(0).center());  // Register becomes a stop
    TestUtil::processEvents();
    ASSERT_TRUE(sheet->registerButton->isEnabled());
    sheet->cancelButton->setFocus(Qt::TabFocusReason);
    // Round the sheet from Cancel with Tab, as the keyboard goes.
    QList<QWidget*> walk{QApplication::focusWidget()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        TestUtil::processEvents();
        QWidget* now = QApplication::focusWidget();
        if (!now || !sheet->isAncestorOf(now) || now == walk.first()) break;
        walk << now;
    }
    QStringList names;
    for (QWidget* w : walk) names << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
    SCOPED_TRACE(names.join(QStringLiteral(", ")).toStdString());
    ASSERT_GE(walk.size(), 2);
    EXPECT_EQ(walk[1], sheet->registerButton) << "Tab from Cancel goes on to Register beside it";
    // From the first stop of the sheet to the last, Tab goes down the sheet and along its lines.
    const qsizetype first = walk.indexOf(sheet->tableView);
    ASSERT_GE(first, 0) << "the product list is no Tab stop";
    QList<QWidget*> down = walk.mid(first);
    down += walk.mid(0, first);
    EXPECT_EQ(down.indexOf(sheet->findButton), 1) << "the products are one stop";
    EXPECT_LT(down.indexOf(sheet->findButton), down.indexOf(sheet->cancelButton));
    EXPECT_EQ(down.last(), sheet->registerButton);
    EXPECT_EQ(AccessibilityChecks::stepsAgainstLayout(down), QStringList{});
}

// Thousands of products offered against thousands registered: the sheet draws only the rows it
// shows (no widget per product), each product is marked registered exactly when its serial
// number, whatever its case, is on the user's list, and the products are walked and ticked by the
// keys, each read by its own name at its own place.
TEST_F(AccountAutofill, ThousandsOfOfferedProductsAreMarkedAndShownAsTheSheetShowsThem) {
    constexpr int kOffered = 3000;
    constexpr int kRegistered = 2500;
    auto headset = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    auto sn = [](int i) { return QStringLiteral("R48%1X").arg(i, 6, 10, QLatin1Char('0')); };
    // Every other product is registered, the list spelling it in lower case.
    QJsonArray registered;
    for (int i = 0; i < kRegistered; ++i)
        registered.append(QJsonObject{{"id", QString::number(i)}, {"sn", sn(2 * i).toLower()}, {"updateTime", "t"}, {"createTime", "t"}});
    QJsonArray offered;
    for (int i = 0; i < kOffered; ++i) offered.append(QJsonObject{{"serialNum", sn(i)}, {"productName", "Parlon3"}});
    backend.setEnvelope("/app/homePage/v2/deviceInfoList", 0, "success", offered);
    RegisterProductView* sheet = openSheet(registered);
    ASSERT_TRUE(sheet);
    const qsizetype widgetsBefore = sheet->findChildren<QWidget*>().size();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(sheet->autoFillButton, Qt::LeftButton);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return sheet->products().size() == kOffered; }));
    TestUtil::processEvents();
    EXPECT_LE(sheet->findChildren<QWidget*>().size(), widgetsBefore + 2) << "widgets made per product";
    EXPECT_EQ(sheet->model()->rowCount(), kOffered);
    for (int i = 0; i < kOffered; ++i) {
        const bool expected = i % 2 == 0 && i / 2 < kRegistered;
        ASSERT_EQ(sheet->products()[i]->registered, expected) << sn(i).toStdString();
    }

    // The keys: the list is reached by Tab, walked to a product that can be ticked, and Space ticks it.
    ItemViewReading::Listener listener;
    if (!listener.isListening()) GTEST_SKIP() << "the platform's accessibility is not found";
    sheet->tableView->setFocus(Qt::TabFocusReason);
    TestUtil::processEvents();
    QTest::keyClick(window->windowHandle(), Qt::Key_End);
    TestUtil::processEvents();
    const ItemViewReading::Reading last = listener.focusedNow();
    EXPECT_EQ(last.name, QStringLiteral("Parlon3, ") + sn(kOffered - 1));
    EXPECT_EQ(last.place, kOffered - 1);
    EXPECT_EQ(last.size, kOffered);
    EXPECT_EQ(last.listName, RegisterProductView::selectProductText());
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    TestUtil::processEvents();
    EXPECT_TRUE(sheet->products().last()->selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sheet->tableView)->focusChild()->state().checked);
    EXPECT_EQ(sheet->registerButton->buttonState(), StateButton::ButtonState::clickable);
    // A registered product cannot be ticked.
    QTest::keyClick(window->windowHandle(), Qt::Key_Home);
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    TestUtil::processEvents();
    EXPECT_FALSE(sheet->products().first()->selected);
    EXPECT_EQ(listener.focusedNow().name, QStringLiteral("Parlon3, ") + sn(0));
    EXPECT_EQ(listener.unannouncedNameChanges(), QStringList());
}

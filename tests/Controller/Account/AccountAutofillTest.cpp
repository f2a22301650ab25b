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
#include "Controller/Account/View/RegisterProductCellView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "DeviceCenter/Dongle/ModelTestFixture.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "Network/BackendConfiguration.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"
#include "support/AccessibilityChecks.h"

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
    RegisterProductView* openSheet() {
        backend.setEnvelope("/app/user/serNumList", 0, "success",
                            QJsonArray{QJsonObject{{"id", "r"}, {"sn", "R48abc"}, {"updateTime", "t"}, {"createTime", "t"}}});
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        page = new AccountViewController(window.get());
        page->setGeometry(0, 0, 900, 700);
        window->show();
        TestUtil::processEvents();
        if (!TestUtil::waitUntil([this] { return page->serialNumbers().size() == 1; })) return nullptr;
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
    const auto rows = sheet->rows();
    EXPECT_EQ(rows[0]->statusLabel->text(), RegisterProductCellView::statusLabelText());
    EXPECT_TRUE(rows[1]->selectButton->isVisibleTo(rows[1]));
    EXPECT_EQ(rows[2]->statusLabel->text(), QStringLiteral("No serial number"));
    saveShot(window.get(), "register-sheet-autofill");

    QTest::mouseClick(rows[1]->selectButton, Qt::LeftButton);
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

// The product rows come after the sheet's buttons were made; Tab still walks the sheet as it reads:
// the rows, "How To Find Your SN", Cancel, Register.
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
    const auto rows = sheet->rows();
    QTest::mouseClick(rows[0]->selectButton, Qt::LeftButton); // Register becomes a stop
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
    const qsizetype first = walk.indexOf(rows[0]->selectButton);
    ASSERT_GE(first, 0) << "the first product row is no Tab stop";
    QList<QWidget*> down = walk.mid(first);
    down += walk.mid(0, first);
    EXPECT_EQ(down.indexOf(rows[1]->selectButton), 1);
    EXPECT_LT(down.indexOf(sheet->findButton), down.indexOf(sheet->cancelButton));
    EXPECT_EQ(down.last(), sheet->registerButton);
    EXPECT_EQ(AccessibilityChecks::stepsAgainstLayout(down), QStringList{});
}

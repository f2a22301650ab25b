// The window system minimising and restoring the main window in the middle of a flow that runs on
// a sheet: the sheet stays the flow's, comes back over the window with what was typed or found,
// and the flow ends as it does without the minimise, in what the user sees and in what reached the
// dongle or the backend.
#include "AppDelegate/TAWindowController.h"
#include "Components/StateButton.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/OtherView.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackSucceedView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"
#include "Controller/Pairing/NewPairingController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Controller/Pairing/View/SearchView.h"
#include "Components/RecordListView.h"
#include "support/ShellDevices.h"
#include "support/WindowMinimise.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

enum class Flow { scanAndPair, signIn, feedback, editAccount };

struct FlowCase {
    const char* name;
    Flow flow;
    // The window goes down and comes back while the sheet is up; else the flow runs untouched.
    bool minimise;
};

class MinimiseFlows : public ShellDevicesFixture, public ::testing::WithParamInterface<FlowCase> {
protected:
    // The main window minimised and restored by the window system (when the case says so) with
    // `sheet` up: nothing ends it, and it is back over the window afterwards.
    void midFlow(QWidget* sheet) {
        if (!GetParam().minimise) return;
        QPointer<QWidget> kept(sheet);
        WindowMinimise down(window.get());
        down.minimise();
        EXPECT_FALSE(kept.isNull()) << "the minimise ended the sheet";
        down.restore();
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->isVisible()) << "the sheet did not come back with the window";
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
    }

    // A press where the widget is shown, delivered by the window system to what is on top there.
    void pressAt(QWidget* widget) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(window.get(), widget->rect().center()));
        TestUtil::processEvents();
    }

    // A sheet of the account page, shown and not on its way out.
    template <typename T>
    T* accountSheet() const {
        for (T* s : window->findChildren<T*>()) {
            if (s->isVisible() && !s->isClosing()) return s;
        }
        return nullptr;
    }

    // The account page of a signed-in user, reached through the sidebar, once the record is in.
    AccountViewController* accountPage() {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (page) TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; });
        return page;
    }

    void scanAndPair();
    void signInFlow();
    void feedback();
    void editAccount();
};

// The pairing page's "add a device" on a Kivo480: the scan finds a headset, the user picks it, the
// dongle pairs it and the sheet closes without a message.
void MinimiseFlows::scanAndPair() {
    startDelegate();
    auto kivo = plugKivo480(nullptr, {}, {});
    auto dongle = std::dynamic_pointer_cast<Dongle480>(dongleOf(kivo, false));
    ASSERT_TRUE(dongle);
    const QByteArray headset = QByteArray::fromHex("AA00000000B1");
    link->scanResults = {{headset, QStringLiteral("Parlon2 Headset")}};
    MainViewController& main = openMain();
    window->resize(1200, 900);
    click(main.cell(1));
    advance(1);
    auto* page = qobject_cast<NewPairingController*>(main.page(1));
    ASSERT_TRUE(page && page->cardFor(dongle));
    kivo->clearRecords();
    click(page->cardFor(dongle)->addAvailableDevice());
    advance(1.5);
    QPointer<SearchView> sheet = shown<SearchView>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->devices().size(), 1u);

    midFlow(sheet);
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_EQ(sheet->tableView()->count(), 1) << "the found headset is gone from the list";
    EXPECT_EQ(sheet->devices()[0].deviceName, QStringLiteral("Parlon2 Headset"));
    QTest::mouseClick(sheet->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, sheet->tableView()->rowRect(0).center());
    EXPECT_TRUE(sheet->isPairing());
    advance(1.5);

    EXPECT_FALSE(shown<SearchView>());
    EXPECT_FALSE(shown<NotSuppotedTextController>());
    int pairs = 0;
    int leaves = 0;
    for (const auto& r : kivo->dongleRequests()) {
        if (r.tag1 != 16) continue;
        if (r.tag2 == 13) {
            ++pairs;
            EXPECT_TRUE(r.value.startsWith(headset)) << "paired another address";
        }
        leaves += r.tag2 == 2;
    }
    EXPECT_EQ(pairs, 1) << "the pairing reached the dongle once";
    EXPECT_EQ(leaves, 1) << "the scan was left once";
}

// "Sign in" on the sidebar: the typed account survives, the sign-in reaches the backend once and the
// screen closes on a signed-in user.
void MinimiseFlows::signInFlow() {
    MainViewController& main = openMain();
    backend.scriptSignInSuccess(FakeBackend::SignInPaths::loginByPassword);
    click(main.loginButton());
    QPointer<LoginViewController> screen;
    ASSERT_TRUE(TestUtil::waitUntil([&] {
        for (LoginViewController* s : main.findChildren<LoginViewController*>())
            if (s->isVisible()) screen = s;
        return !screen.isNull();
    }));
    QTest::keyClicks(screen->accountInput()->textField(), QStringLiteral("ada@example.com"));
    QTest::keyClicks(screen->passwordInput()->textField(), QStringLiteral("abc12345"));
    click(screen->agreementButton());

    midFlow(screen);
    ASSERT_TRUE(screen && screen->isVisible());
    EXPECT_EQ(screen->accountInput()->textField()->text(), QStringLiteral("ada@example.com"));
    click(screen->loginButton());

    ASSERT_TRUE(TestUtil::waitUntil([] { return User::isLogin(); })) << "the sign-in did not end signed in";
    EXPECT_TRUE(TestUtil::waitUntil([&] { return !screen || !screen->isVisible(); })) << "the sign-in screen stayed";
    EXPECT_EQ(backend.requestsTo(FakeBackend::SignInPaths::loginByPassword).size(), 1);
}

// "Feedback" on the account page: the filled form survives, "Submit" sends it once and the
// success notice follows.
void MinimiseFlows::feedback() {
    AccountViewController* page = accountPage();
    ASSERT_TRUE(page);
    click(page->otherView->feedbackButton);
    QPointer<FeedbackView> form = accountSheet<FeedbackView>();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->nameTextField->textField(), QStringLiteral("Ada"));
    QTest::keyClicks(form->contactInfoTextField->textField(), QStringLiteral("ada@example.com"));
    QTest::keyClicks(form->contentTextView->multilineTextView(), QStringLiteral("The left ear cup crackles."));

    midFlow(form);
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->nameTextField->textField()->text(), QStringLiteral("Ada"));
    pressAt(form->confirmButton);

    const QString feedbackPath = QStringLiteral("/app/feedback/add");
    ASSERT_TRUE(TestUtil::waitUntil([&] { return backend.requestsTo(feedbackPath).size() == 1; }));
    const QJsonObject body = backend.requestsTo(feedbackPath).first().json->toObject();
    EXPECT_TRUE(body.value(QStringLiteral("content")).toString().contains(QStringLiteral("ear cup crackles"))) << "what was typed did not reach the backend";
    EXPECT_TRUE(TestUtil::waitUntil([&] { return accountSheet<FeedbackSucceedView>() != nullptr; }));
    EXPECT_EQ(backend.requestsTo(feedbackPath).size(), 1);
}

// "Edit" on the account page: the changed name survives, "Confirm" sends it and the sheet closes
// once the backend took it.
void MinimiseFlows::editAccount() {
    AccountViewController* page = accountPage();
    ASSERT_TRUE(page);
    click(page->infoView->editButton);
    QPointer<EditUserInfoView> form = accountSheet<EditUserInfoView>();
    ASSERT_TRUE(form);
    form->nameTextField->setFocus();
    form->nameTextField->selectAll();
    QTest::keyClicks(form->nameTextField, QStringLiteral("Ada Lovelace"));

    midFlow(form);
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->nameTextField->text(), QStringLiteral("Ada Lovelace"));
    backend.clearRequests();
    pressAt(form->confirmButton);

    const QString updatePath = QStringLiteral("/app/user/updateUserData");
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !backend.requestsTo(updatePath).isEmpty(); }));
    EXPECT_EQ(backend.requestsTo(updatePath).first().json->toObject().value(QStringLiteral("nickname")).toString(), QStringLiteral("Ada Lovelace"));
    EXPECT_TRUE(TestUtil::waitUntil([&] { return accountSheet<EditUserInfoView>() == nullptr; }));
    EXPECT_EQ(backend.requestsTo(updatePath).size(), 1);
}

TEST_P(MinimiseFlows, EndsAsWithoutTheMinimise) {
    switch (GetParam().flow) {
    case Flow::scanAndPair: scanAndPair(); break;
    case Flow::signIn: signInFlow(); break;
    case Flow::feedback: feedback(); break;
    case Flow::editAccount: editAccount(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, MinimiseFlows,
                         ::testing::Values(FlowCase{"scan_pair", Flow::scanAndPair, false}, FlowCase{"scan_pair_minimised", Flow::scanAndPair, true},
                                           FlowCase{"sign_in", Flow::signIn, false}, FlowCase{"sign_in_minimised", Flow::signIn, true},
                                           FlowCase{"feedback", Flow::feedback, false}, FlowCase{"feedback_minimised", Flow::feedback, true},
                                           FlowCase{"edit_account", Flow::editAccount, false},
                                           FlowCase{"edit_account_minimised", Flow::editAccount, true}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

}  // namespace

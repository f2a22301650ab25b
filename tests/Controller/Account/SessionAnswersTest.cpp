// A session's answers act only in that session. A request of the signed-in account is committed
// from its sheet; the backend holds its answer while it ends the session on another request (code
// 10000 or HTTP 401); the user closes the notice and signs in again. When the held answer comes
// (a success, or itself the sign-out code), nothing of the new session changes: the user stays
// signed in with the token, no tip or notice shows, the page and what is open stay as they were.
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/LogoutView.h"
#include "Controller/Account/View/DeleteAccountView.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/RegisterCellView.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Components/HUD.h"
#include "Components/NetworkMonitor.h"
#include "Components/StateButton.h"
#include "Platform/NotificationCenter.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "common/ViewController/CustomTipsViewController.h"
#include "support/FakeBackend.h"
#include "support/KeyboardDriver.h"

#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// Each case leaves a request of one session unanswered, replaces that session with a new one, and
// only then lets the answer through. A table row picks the sheet, the way the session ends and the
// kind of answer; open() turns the sheet into a button to click and a request path, and the test
// body scripts the reply for that path before it clicks. What shows and how many requests were
// sent are recorded after the second sign-in and just before the release, so the checks at the end
// see only what the late answer did.
const QString kNotice = QStringLiteral("You’re logged in on another device.");

enum class Form { deleteAccount, signOut, edit, registerProduct, deleteProduct, changePassword, feedback };
struct Case {
    const char* name;
    Form form;
    FakeBackend::SessionEnd how;  // how the backend ends the session meanwhile
    bool heldSignsOut;            // the held answer is the sign-out code, else a success
};
// Each form has at least one row. The three rows with true are answered by the sign-out code
// itself, the others by a success, so both kinds of late answer are tried with both ways of ending
// a session.
const Case kCases[] = {
    {"deleteAccount_10000", Form::deleteAccount, FakeBackend::SessionEnd::code10000, false},
    {"deleteAccount_401_answeredBySignOut", Form::deleteAccount, FakeBackend::SessionEnd::http401, true},
    {"signOut_10000", Form::signOut, FakeBackend::SessionEnd::code10000, false},
    {"signOut_401", Form::signOut, FakeBackend::SessionEnd::http401, false},
    {"edit_10000", Form::edit, FakeBackend::SessionEnd::code10000, false},
    {"registerProduct_10000", Form::registerProduct, FakeBackend::SessionEnd::code10000, false},
    {"registerProduct_401", Form::registerProduct, FakeBackend::SessionEnd::http401, false},
    {"deleteProduct_10000_answeredBySignOut", Form::deleteProduct, FakeBackend::SessionEnd::code10000, true},
    {"changePassword_401", Form::changePassword, FakeBackend::SessionEnd::http401, false},
    {"feedback_10000", Form::feedback, FakeBackend::SessionEnd::code10000, false},
    {"feedback_401_answeredBySignOut", Form::feedback, FakeBackend::SessionEnd::http401, true},
};

// Searches the top-level windows and compares the exact text, because other questions, such as the
// one for deleting a product, use the same class. The test waits on this both ways: non-null for
// the notice to appear, null for it to be gone.
CustomAlertViewController* notice() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<CustomAlertViewController*>(w);
        if (alert && alert->isVisible() && alert->tipsLabel()->text() == kNotice) return alert;
    }
    return nullptr;
}

// Everything the user sees open or told: windows and popups, tips and success notices.
QStringList shownSurfaces(QWidget* window) {
    QStringList shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Surfaces are recorded by class and object name instead of by pointer, so the lists stay
        // comparable even if a widget is destroyed in between. The main window is left out.
        if (top->isVisible() && top != window) shown << QString::fromLatin1(top->metaObject()->className()) + QLatin1Char(' ') + top->objectName();
    }
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        // These surfaces are children of the main window, so the loop over top-level widgets does
        // not meet them.
        if (qobject_cast<HUD*>(child) || qobject_cast<AccountSheetView*>(child) || child->inherits("MaskView"))
            shown << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + child->objectName();
    }
    // Sorted so that a mere change in the order of Qt's widget lists is no difference. Equal
    // entries are kept, so a second surface of the same class and name still changes the list.
    shown.sort();
    return shown;
}

class SessionAnswers : public KeyboardDriverFixture, public ::testing::WithParamInterface<Case> {
protected:
    // Waits for both the user's details and at least one product row, because open() takes the
    // first row for the deletion case without checking for one. Null means the page is of another
    // class or did not load in time. It serves both sessions: the test calls it again after the
    // second sign-in.
    AccountViewController* accountPage() {
        MainViewController& main = *window->mainViewController();
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        if (!page || !pumpUntil([page] { return page->infoView->isVisible() && !page->registerView->rowsInView().isEmpty(); }))
            return nullptr;
        settle();
        return page;
    }
    // Opens the case's sheet and fills it; the button that commits it and the path it sends to.
    std::pair<QWidget*, QString> open(Form form, AccountViewController& page) {
        switch (form) {
        case Form::deleteAccount: {
            click(page.deleteAccountButton);
            settle();
            auto* sheet = shownIn<DeleteAccountView>();
            // A sheet that did not open gives a null button, which the test's assertion on commit
            // reports.
            return {sheet ? sheet->confirmButton : nullptr, QStringLiteral("/app/user/delUser")};
        }
        case Form::signOut: {
            click(window->mainViewController()->logtouButton());
            settle();
            auto* sheet = shownIn<LogoutView>();
            return {sheet ? sheet->confirmButton : nullptr, QStringLiteral("/app/user/logout")};
        }
        case Form::edit: {
            click(page.infoView->editButton);
            settle();
            auto* sheet = shownIn<EditUserInfoView>();
            return {sheet ? sheet->confirmButton : nullptr, QStringLiteral("/app/user/updateUserData")};
        }
        case Form::registerProduct: {
            click(page.registerView->registerButton);
            settle();
            auto* sheet = shownIn<RegisterProductView>();
            if (!sheet) return {};
            // Differs in its last digit from R480B2609317, the product the test lists as
            // registered already, so the entry is not a duplicate.
            QTest::keyClicks(sheet->SNInputView->textField(), QStringLiteral("R480B2609318"));
            return {sheet->registerButton, QStringLiteral("/app/user/addSerNum")};
        }
        case Form::deleteProduct: {
            const int row = page.registerView->rowsInView().first();
            // A row's delete button has no widget of its own to click, only a rectangle in the
            // list, so the click goes to the viewport at the centre of that rectangle.
            QTest::mouseClick(page.registerView->tableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                              page.registerView->deleteButtonRect(row).center());
            settle();
            // The deletion is asked about in a modal window, not in a sheet inside the main
            // window, so it is found as the active modal widget. Its confirm button is what sends
            // the request.
            auto* question = qobject_cast<CustomAlertViewController*>(QApplication::activeModalWidget());
            return {question ? question->confirmBtn() : nullptr, QStringLiteral("/app/user/delSerNum")};
        }
        case Form::changePassword: {
            click(page.changePasswordButton);
            settle();
            auto* screen = shownIn<RegisterViewController>();
            // The request held for this form is the one that sends the code, so neither a code nor
            // a new password has to be typed.
            return {screen ? static_cast<QWidget*>(screen->resentButton()) : nullptr, QStringLiteral("/app/user/sendUpdatePassCode")};
        }
        case Form::feedback: {
            click(page.otherView->feedbackButton);
            settle();
            auto* sheet = shownIn<FeedbackView>();
            if (!sheet) return {};
            const bool phone = sheet->contactInfoTextField->textType() == TextInputView::TextType::phone;
            QTest::keyClicks(sheet->nameTextField->textField(), QStringLiteral("Ada"));
            QTest::keyClicks(sheet->contactInfoTextField->textField(), phone ? QStringLiteral("13800138000") : QStringLiteral("ada@example.com"));
            QTest::keyClicks(sheet->contentTextView->multilineTextView(), QStringLiteral("The sound cuts out now and then."));
            return {sheet->confirmButton, QStringLiteral("/app/feedback/add")};
        }
        }
        // Every enumerator returns inside the switch, so only a value outside the enum gets here.
        return {};
    }
    // Signs in with the sign-in screen of the window, as the user does.
    bool signInAgain() {
        MainViewController& main = *window->mainViewController();
        // Scripted before the button is clicked, so that the sign-in request already finds its
        // answer.
        backend.scriptSignInSuccess(FakeBackend::SignInPaths::loginByPassword);
        if (!pumpUntil([&main] { return main.loginButton()->isVisible(); })) return false;
        click(main.loginButton());
        settle();
        // Held in a QPointer because the screen may be destroyed when the sign-in succeeds; the
        // wait below then reads null as closed.
        QPointer<LoginViewController> screen = shownIn<LoginViewController>();
        if (!screen) return false;
        QTest::keyClicks(screen->accountInput()->textField(), QStringLiteral("ada@example.com"));
        QTest::keyClicks(screen->passwordInput()->textField(), QStringLiteral("abc12345"));
        click(screen->agreementButton());
        click(screen->loginButton());
        // Being signed in is not enough: the screen must be gone too, or it would be recorded
        // among the surfaces that belong to the new session.
        return pumpUntil([&screen] { return User::isLogin() && !(screen && screen->isVisible()); });
    }
};
} // namespace

TEST_P(SessionAnswers, AHeldAnswerOfAnEndedSessionChangesNothingOfTheNext) {
    const Case c = GetParam();
    // The held answer waits however long the rest takes on a busy machine.
    backend.install(600000);
    // Without a listed product accountPage() would never see a row, whatever the form.
    listRegisteredProducts({QStringLiteral("R480B2609317")});
    signIn(QStringLiteral("Ada"));
    openMain();
    activateMain();
    AccountViewController* page = accountPage();
    ASSERT_TRUE(page) << "the account page did not load";
    const auto [commit, path] = open(c.form, *page);
    ASSERT_TRUE(commit) << "the sheet did not open";
    // Starts as the sign-out answer and gets another body for a success. For signOut_401 that is
    // the default envelope of /app/user/logout; for feedback_401_answeredBySignOut the code 10000
    // stays, although the session itself ends with HTTP 401.
    FakeBackend::Reply held = FakeBackend::sessionEndReply(FakeBackend::SessionEnd::code10000);
    if (!c.heldSignsOut) held.body = FakeBackend::defaultEnvelope(path);
    held.hold = true;
    backend.setReply(path, held);
    click(commit);
    // The session may end only once this request has reached the backend; otherwise no answer
    // would be outstanding across the two sessions.
    ASSERT_TRUE(pumpUntil([&] { return backend.requestsTo(path).size() == 1; })) << "the commit sent nothing";

    // Meanwhile the backend ends the session on the page's next load; the user closes the notice.
    backend.endSession(c.how, false);
    // Makes the page load again by itself, so the session ends on a request other than the held
    // one, with no further click.
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkDidBecomeStable));
    ASSERT_TRUE(pumpUntil([] { return notice() != nullptr; })) << "the session did not end";
    // The notice does not take a Return that comes right after it appears, so it has to show for a
    // while before the key is pressed.
    letNoticeSettle();
    press(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([] { return !notice() && !User::isLogin(); })) << "the notice did not close";
    settle();

    // Signed in again, the page loaded for the new session.
    ASSERT_TRUE(signInAgain()) << "the user could not sign in again";
    page = accountPage();
    ASSERT_TRUE(page);
    // Work left over from signing in and loading must finish before the state is recorded, or its
    // requests would be blamed on the held answer.
    ASSERT_TRUE(TestUtil::waitForRealWork());
    settle();
    int logouts = 0;
    // Declared after the counter and so destroyed before it, as the callback refers to the
    // counter. Observing starts only here, which keeps the first session's own sign-out out of the
    // count.
    QObject watching;
    Platform::NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kLogoutNotification), &watching,
                                                              [&logouts](const Platform::Notification&) { ++logouts; });
    const QStringList before = shownSurfaces(window.get());
    const qsizetype sent = backend.requests().size();

    // The held answer comes.
    backend.releaseHeld();
    ASSERT_TRUE(TestUtil::waitForAnswers());
    settle();
    // Gives anything the answer starts with a delay a second to show before the checks.
    advance(1);
    settle();

    EXPECT_TRUE(User::isLogin()) << "the new session was signed out";
    EXPECT_EQ(UserStore::token(), FakeBackend::defaultToken());
    EXPECT_EQ(logouts, 0) << "the answer posted a sign-out";
    EXPECT_EQ(notice(), nullptr);
    EXPECT_FALSE(CustomTipsViewController::shared().isVisible())
        << "a tip showed: " << CustomTipsViewController::shared().messageLabel()->text().toStdString();
    EXPECT_EQ(shownSurfaces(window.get()), before) << "what shows changed";
    EXPECT_TRUE(page->infoView->isVisible() && page->deleteAccountButton->isVisible()) << "the page left the signed-in layout";
    EXPECT_TRUE(window->mainViewController()->logtouButton()->isVisible());
    QStringList after;
    // Starts at the count taken before the release: with 12 requests sent by then, index 12 is the
    // first one looked at. Requests outside the two account prefixes are allowed.
    for (qsizetype i = sent; i < backend.requests().size(); ++i) {
        const QString sentPath = backend.requests().at(i).path;
        if (sentPath.startsWith(QLatin1String("/app/user/")) || sentPath.startsWith(QLatin1String("/app/feedback/"))) after << sentPath;
    }
    EXPECT_TRUE(after.isEmpty()) << "the answer sent a request of the account: " << after.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(backend.requestsWithoutToken().isEmpty()) << backend.requestsWithoutToken().join(QLatin1Char(' ')).toStdString();
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SignedInRequests, SessionAnswers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The verification-code sign-in reached through "Forgot password", against the fake backend.
#include "Components/ClickableTextView.h"
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Stability/Logger.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "support/AccessibilityChecks.h"
#include "SignInTestSupport.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>

using namespace SignInTest;
using namespace std::chrono_literals;
using Paths = FakeBackend::SignInPaths;
using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;

namespace {
// Drives the code sign-in screen with clicks and keys against scripted answers, and checks what it
// sends, what it shows and where the keyboard and a screen reader end up. Send runs in two steps:
// a check of the account and, only if the account exists, the request for a code, whose success
// starts a countdown; signing in with the code is a request of its own. The tests script an answer
// before the press that needs it, and drain pending answers before they claim that something was
// not sent. Where a test loops over cases, it clears the backend's requests and replies first, so
// counts start again at zero.
class CodeSignIn : public Screens {
protected:
    // "Forgot password" on a password sign-in: the code screen over the same host.
    LoginForCodeViewController* openFromPasswordScreen() {
        // Kept in a member because the tests check later whether this screen was closed along with
        // the code screen or outlived it.
        m_login = present(new LoginViewController());
        click(m_login->forgetPasswordButton());
        return shown<LoginForCodeViewController>();
    }
    // Turns null once the screen is destroyed, which is how the tests tell that it closed.
    QPointer<LoginViewController> m_login;
};
} // namespace

// Follows one sign-in from the first key to the stored token, with the steps that must do nothing
// tried along the way: signing in without a code, and sending again during the countdown.
TEST_F(CodeSignIn, SignsInAndClosesBothPopups) {
    m_backend.scriptAccountExists();
    m_backend.scriptCodeSent(Paths::sendLoginCode, 60);
    LoginForCodeViewController* screen = openFromPasswordScreen();
    ASSERT_TRUE(screen);
    // The plain pointer dangles once the popup is destroyed, so its closing is checked through
    // this one.
    QPointer<LoginForCodeViewController> weak(screen);
    EXPECT_TRUE(m_login->isVisible()); // the password screen stays underneath
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Log in with a verification code"));
    EXPECT_EQ(screen->loginButton()->buttonState(), ButtonState::disable);
    type(screen->accountInput(), QStringLiteral("13800138000"));
    click(screen->loginButton()); // no code yet: nothing happens
    EXPECT_EQ(m_backend.requestCount(Paths::loginByCode), 0);
    click(screen->resentButton());
    ASSERT_TRUE(waitForRequests(Paths::sendLoginCode, 1));
    // The countdown starts with the answer, not with the click, so the clock may be moved only
    // after it runs. Until then the timer can still be null.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return screen->timer() && screen->timer()->isCountdownRunning(); }));
    EXPECT_EQ(m_backend.lastRequest(Paths::checkAccount)->queryValue(QStringLiteral("account")), QStringLiteral("13800138000"));
    m_clock->advance(1s);
    // Pins the countdown exactly: for a code sent with 60, one second on the test's clock brings
    // the label to 58s, not 59s.
    EXPECT_EQ(screen->resentButton()->text(), QStringLiteral("58s"));
    // Sending again while counting asks the account check only.
    click(screen->resentButton());
    ASSERT_TRUE(waitForRequests(Paths::checkAccount, 2));
    // The code request would follow the answer to the account check. Without draining, the count
    // below could be read before a second one had its chance to go out.
    drainAnswers();
    EXPECT_EQ(m_backend.requestCount(Paths::sendLoginCode), 1);
    type(screen->codeInput(), QStringLiteral("12a３4٥56789"));
    // Only ASCII digits are taken, and only six of them. The letter, the full-width 3 and the
    // Arabic-Indic 5 drop out, leaving 12456789, which is cut to 124567.
    EXPECT_EQ(screen->codeInput()->text(), QStringLiteral("124567"));
    EXPECT_EQ(screen->loginButton()->buttonState(), ButtonState::clickable);
    click(screen->loginButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return m_succeeded > 0; }));
    // Closed screens are destroyed only when this runs, and the null checks below depend on that.
    // The count is compared with 1 afterwards, so a sign-in announced twice fails as well.
    flushClosed();
    EXPECT_EQ(m_succeeded, 1);
    EXPECT_TRUE(weak.isNull());
    EXPECT_TRUE(m_login.isNull()); // closed by the notification
    const QJsonObject body = m_backend.lastRequest(Paths::loginByCode)->json->toObject();
    // What is sent is the filtered text of the field, not the keys that were typed.
    EXPECT_EQ(body.value(QStringLiteral("code")).toString(), QStringLiteral("124567"));
    EXPECT_EQ(body.value(QStringLiteral("regionId")).toString(), QStringLiteral("86"));
    EXPECT_EQ(UserStore::token(), FakeBackend::defaultToken());
    EXPECT_TRUE(UserStore::getUser());
    // A service made anew with the same key finds no countdown to resume, so signing in has also
    // ended the one that Send started.
    EXPECT_FALSE(CountdownService(CountdownService::loginForCodeKey).resumeCountdown());
}

// Runs Send once for each answer the two steps can get, and checks the message shown and whether
// the second step was reached.
TEST_F(CodeSignIn, AccountCheckAnswers) {
    struct Case {
        const char* name;
        QString region;
        QString account;
        std::function<void(FakeBackend&)> script;
        // No value means that no error may show at all.
        std::optional<QString> shown;
        // Tells whether the code request goes out, not whether it succeeds: it is true for "code
        // refused", where the request is sent and then turned down.
        bool sendsCode;
    };
    const QString network = QStringLiteral("A network error occurred. Please check the network status and try again.");
    const Case cases[] = {
        {"phone not registered", QStringLiteral("86"), QStringLiteral("13800138000"), [](FakeBackend& b) { b.scriptAccountFree(); },
         QStringLiteral("This phone number has not been registered."), false},
        {"e-mail not registered", QStringLiteral("1"), QStringLiteral("ada@example.com"), [](FakeBackend& b) { b.scriptAccountFree(); },
         QStringLiteral("This email address has not been registered."), false},
        {"connection dropped", QStringLiteral("86"), QStringLiteral("13800138000"), [](FakeBackend& b) {
             FakeBackend::Reply r;
             r.dropConnection = true;
             b.setReply(Paths::checkAccount, r);
         }, network, false},
        {"unreadable", QStringLiteral("86"), QStringLiteral("13800138000"), [](FakeBackend& b) {
             FakeBackend::Reply r;
             // Valid JSON, but with text where the code should be a number. The user is told the
             // same as when the connection drops.
             r.body = "{\"code\": \"zero\"}";
             b.setReply(Paths::checkAccount, r);
         }, network, false},
        {"code refused", QStringLiteral("86"), QStringLiteral("13800138000"), [](FakeBackend& b) {
             b.scriptAccountExists();
             b.scriptEnvelope(Paths::sendLoginCode, 40001, QStringLiteral("Too many codes today."));
         }, QStringLiteral("Too many codes today."), true},
        {"exists", QStringLiteral("86"), QStringLiteral("13800138000"), [](FakeBackend& b) { b.scriptAccountExists(); }, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_backend.clearRequests();
        m_backend.clearReplies();
        // Chosen before the screen is made, because the region decides whether the screen asks for
        // a phone number (86) or an e-mail address (1).
        selectRegion(c.region);
        c.script(m_backend);
        QPointer<LoginForCodeViewController> screen = present(new LoginForCodeViewController());
        EXPECT_EQ(screen->accountInput()->placeholderString().value_or(QString()),
                  c.region == QLatin1String("86") ? QStringLiteral("Phone number") : QStringLiteral("Email address"));
        type(screen->accountInput(), c.account);
        click(screen->resentButton());
        ASSERT_TRUE(waitForRequests(Paths::checkAccount, 1));
        if (c.sendsCode) {
            ASSERT_TRUE(waitForRequests(Paths::sendLoginCode, 1));
        }
        if (c.shown) {
            ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*screen).has_value(); }));
        }
        // Lets any further request go out before the count below, which matters most for the cases
        // that expect no code request.
        drainAnswers();
        EXPECT_EQ(shownError(*screen), c.shown);
        EXPECT_EQ(m_backend.requestCount(Paths::sendLoginCode), c.sendsCode ? 1 : 0);
        click(screen->closeButton());
        flushClosed();
    }
}

// The code is typed without pressing Send first, so the only request that can fail here is the
// sign-in itself. Its refusal must mark the code field and leave the account field alone.
TEST_F(CodeSignIn, RefusedCodeMarksTheCodeInput) {
    m_backend.scriptCodeExpired(Paths::loginByCode);
    QPointer<LoginForCodeViewController> screen = present(new LoginForCodeViewController());
    type(screen->accountInput(), QStringLiteral("13800138000"));
    type(screen->codeInput(), QStringLiteral("000000"));
    click(screen->loginButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*screen).has_value(); }));
    EXPECT_EQ(*shownError(*screen), FakeBackend::codeExpiredMessage);
    EXPECT_EQ(screen->codeInput()->state(), InputState::error);
    EXPECT_NE(screen->accountInput()->state(), InputState::error);
    EXPECT_EQ(m_succeeded, 0);
    EXPECT_TRUE(UserStore::token().isEmpty());
    // A server message stays while the account is edited.
    type(screen->accountInput(), QStringLiteral("1"));
    EXPECT_TRUE(shownError(*screen));
}

// The clock is never moved here, so the 60 seconds of the first round cannot have passed when the
// second begins; the new screen must offer Send all the same.
TEST_F(CodeSignIn, ReopeningAllowsANewRequestAtOnce) {
    m_backend.scriptAccountExists();
    m_backend.scriptCodeSent(Paths::sendLoginCode, 60);
    for (int round = 1; round <= 2; ++round) {
        QPointer<LoginForCodeViewController> screen = present(new LoginForCodeViewController());
        EXPECT_EQ(screen->resentButton()->text(), QStringLiteral("Send"));
        type(screen->accountInput(), QStringLiteral("13800138000"));
        click(screen->resentButton());
        // Requests are not cleared between rounds, so the total must reach 1 in the first and 2 in
        // the second. The screen is then closed without waiting for the answer to be handled.
        ASSERT_TRUE(waitForRequests(Paths::sendLoginCode, round));
        click(screen->closeButton());
        flushClosed();
    }
}

// The link replaces the code screen instead of covering it: the old screen must be destroyed and
// the account check shown in its place.
TEST_F(CodeSignIn, SignUpLinkOpensTheAccountCheck) {
    QPointer<LoginForCodeViewController> screen = present(new LoginForCodeViewController());
    clickLink(screen->signUpTextView(), QStringLiteral("Sign up"));
    flushClosed();
    EXPECT_TRUE(screen.isNull());
    EXPECT_TRUE(shown<VerifyAccountViewController>());
}

// After the flows, the run log holds no account, password, code or token in clear.
TEST_F(CodeSignIn, RunLogKeepsSecretsOut) {
    const QString logPath = TestUtil::tempRoot() + QStringLiteral("/signin-run.log");
    // A file left by an earlier run could hold lines that have nothing to do with this one.
    QFile::remove(logPath);
    Logger::setLogFilePath(logPath);
    // The same three values go through all the flows below, so one search for each at the end
    // covers every screen.
    const QString phone = QStringLiteral("13912345678");
    const QString password = QStringLiteral("Secr3tPass77");
    const QString code = QStringLiteral("482913");

    m_backend.scriptWrongPassword();
    QPointer<LoginViewController> login = present(new LoginViewController());
    type(login->accountInput(), phone);
    type(login->passwordInput(), password);
    click(login->agreementButton());
    click(login->loginButton());
    // The error shows that the failure was handled before the screen is closed and the next flow
    // starts.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*login).has_value(); }));
    click(login->closeButton());
    flushClosed();

    m_backend.scriptAccountExists();
    m_backend.scriptEnvelope(Paths::sendLoginCode, 40001, QStringLiteral("Too many codes today."));
    m_backend.scriptCodeExpired(Paths::loginByCode);
    QPointer<LoginForCodeViewController> byCode = present(new LoginForCodeViewController());
    type(byCode->accountInput(), phone);
    click(byCode->resentButton());
    ASSERT_TRUE(waitForRequests(Paths::sendLoginCode, 1));
    // The refusal of the code request has to be handled before the sign-in is tried, so that both
    // failures take place one after the other.
    drainAnswers();
    type(byCode->codeInput(), code);
    click(byCode->loginButton());
    // Waits for this very message: the earlier refusal may still be showing, and a check for just
    // any error would then pass at once.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*byCode) == FakeBackend::codeExpiredMessage; }));
    click(byCode->closeButton());
    flushClosed();

    m_backend.scriptCodeSent(Paths::sendRegCode, 60);
    // Registration is answered with a sign-out code, so the third flow takes yet another way of
    // failing with the phone number, code and password all filled in.
    m_backend.scriptSignOutCode(Paths::registerAccount, 10003);
    auto* created = new RegisterViewController();
    // The account is handed over before the screen is presented, not typed into it as in the two
    // flows above.
    created->setAccount(phone);
    QPointer<RegisterViewController> step = present(created);
    type(step->codeInput(), code);
    type(step->passwordInput(), password);
    type(step->rePasswordInput(), password);
    click(step->confirmButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*step).has_value(); }));

    click(step->closeButton());
    flushClosed();
    drainAnswers();
    // Flushed before the path is reset and the file is read, so the search does not miss lines
    // still waiting to be written.
    TestUtil::flushRunLog();
    Logger::setLogFilePath(QString());

    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // An empty log would pass the search for secrets, so two of the request paths must be found
    // first.
    EXPECT_TRUE(log.contains(QStringLiteral("/app/auth/checkAccount"))); // the failures were logged...
    EXPECT_TRUE(log.contains(QStringLiteral("/app/auth/loginByPassword")));
    for (const QString& secret : {phone, password, code, FakeBackend::defaultToken()}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString(); // ...without the secrets
    }
}

namespace {
// Presses Tab in the host window until the keyboard is on `wanted`.
bool tabTo(QWidget* host, const QWidget* wanted) {
    // Stops after 20 presses, so a widget that Tab never reaches gives false instead of an endless
    // loop. Nothing is pressed if the keyboard is there already.
    for (int i = 0; i < 20 && QApplication::focusWidget() != wanted; ++i) {
        QTest::keyClick(host->windowHandle(), Qt::Key_Tab);
        TestUtil::processEvents();
    }
    return QApplication::focusWidget() == wanted;
}
} // namespace

// Send pressed from the keyboard: while the answer is awaited and when the send fails, the keyboard
// stays on Send and the error appears as an alert, which screen readers speak as it shows; only a
// code sent takes the keyboard on to the code field.
TEST_F(CodeSignIn, FailedSendKeepsTheKeyboardOnSendAndAnnouncesTheError) {
    const QString network = QStringLiteral("A network error occurred. Please check the network status and try again.");
    const struct {
        const char* name;
        std::function<void(FakeBackend&)> script;
        // No value stands for the one case where the code is sent and the keyboard should move on.
        std::optional<QString> error;
    } cases[] = {
        {"not registered", [](FakeBackend& b) { b.scriptAccountFree(); }, QStringLiteral("This email address has not been registered.")},
        {"connection dropped", [](FakeBackend& b) {
             FakeBackend::Reply r;
             r.dropConnection = true;
             b.setReply(Paths::checkAccount, r);
         }, network},
        {"code refused", [](FakeBackend& b) {
             b.scriptAccountExists();
             b.scriptEnvelope(Paths::sendLoginCode, 40001, QStringLiteral("Too many codes today."));
         }, QStringLiteral("Too many codes today.")},
        {"code sent", [](FakeBackend& b) {
             b.scriptAccountExists();
             b.scriptCodeSent(Paths::sendLoginCode, 60);
         }, std::nullopt},
    };
    m_host->activateWindow();
    // Without an active window no widget has the keyboard focus, and every focus check below would
    // fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_backend.clearRequests();
        m_backend.clearReplies();
        selectRegion(QStringLiteral("1"));
        c.script(m_backend);
        QPointer<LoginForCodeViewController> screen = present(new LoginForCodeViewController());
        type(screen->accountInput(), QStringLiteral("ada@example.com"));
        ASSERT_TRUE(tabTo(m_host.get(), screen->resentButton()));
        // Before anything went wrong the label must not be offered to a screen reader; this is the
        // state the later checks contrast with.
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(screen->errorTipLabel())->state().invisible);
        QTest::keyClick(m_host->windowHandle(), Qt::Key_Space);
        TestUtil::processEvents();
        // Checked before the answers are drained. Qt moves the focus away from a button that gets
        // disabled, so disabling Send during the wait would show up here.
        EXPECT_EQ(QApplication::focusWidget(), screen->resentButton())
            << "the keyboard left Send before the answer, for " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() + " " + QApplication::focusWidget()->metaObject()->className() : "nothing");
        ASSERT_TRUE(waitForRequests(Paths::checkAccount, 1));
        drainAnswers();
        EXPECT_EQ(shownError(*screen), c.error);
        EXPECT_TRUE(screen->resentButton()->isEnabled());
        QAccessibleInterface* error = QAccessible::queryAccessibleInterface(screen->errorTipLabel());
        ASSERT_TRUE(error);
        if (c.error) {
            EXPECT_EQ(QApplication::focusWidget(), screen->resentButton()) << "the keyboard moved on although no code was sent";
            EXPECT_EQ(error->role(), QAccessible::AlertMessage);
            EXPECT_EQ(error->text(QAccessible::Name), *c.error);
            EXPECT_FALSE(error->state().invisible);
            // Pressed again it asks again, and the keyboard still stays.
            QTest::keyClick(m_host->windowHandle(), Qt::Key_Space);
            // Two in total, the first press included, since requests were cleared at the start of
            // this case. A failed send therefore leaves Send usable at once.
            ASSERT_TRUE(waitForRequests(Paths::checkAccount, 2));
            drainAnswers();
            EXPECT_EQ(QApplication::focusWidget(), screen->resentButton());
        } else {
            EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(screen->codeInput()->textField())) << "a code was sent: the keyboard goes where it is typed";
            EXPECT_TRUE(error->state().invisible);
        }
        click(screen->closeButton());
        flushClosed();
    }
}

// Once a code is sent the keyboard goes where the code is typed: with its ring when a key pressed
// Send, without one when the mouse did.
TEST_F(CodeSignIn, TheCodeFieldTakesTheKeyboardWithARingOnlyWhenAKeyPressedSend) {
    // Installed before any press, because the ring depends on whether a key or the mouse was used
    // last.
    KeyboardFocusRing::install();
    m_host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Space" : "click");
        m_backend.clearRequests();
        m_backend.clearReplies();
        selectRegion(QStringLiteral("1"));
        m_backend.scriptAccountExists();
        m_backend.scriptCodeSent(Paths::sendLoginCode, 60);
        // Ends a countdown that may be left under this key, so that both rounds start with Send
        // ready to be pressed.
        CountdownService(CountdownService::loginForCodeKey).stop();
        QPointer<LoginForCodeViewController> screen = present(new LoginForCodeViewController());
        type(screen->accountInput(), QStringLiteral("ada@example.com"));
        if (byKey) {
            ASSERT_TRUE(tabTo(m_host.get(), screen->resentButton()));
            QTest::keyClick(m_host->windowHandle(), Qt::Key_Space);
        } else {
            const QPoint centre = screen->resentButton()->rect().center();
            // Sent to the host's window at the button's mapped position, so it travels through the
            // window like a real click instead of being handed straight to the button.
            QTest::mouseClick(m_host->windowHandle(), Qt::LeftButton, {}, screen->resentButton()->mapTo(m_host.get(), centre));
        }
        ASSERT_TRUE(waitForRequests(Paths::sendLoginCode, 1));
        drainAnswers();
        QWidget* field = screen->codeInput()->textField();
        // The focus moves only once the answer has been handled, so it is waited for before the
        // ring is judged.
        ASSERT_TRUE(TestUtil::waitUntil([field] { return QApplication::focusWidget() == field; })) << "the keyboard is not where the code is typed";
        TestUtil::processEvents();
        // The loop variable is also the expected result: false for the click means no ring, true
        // for Space means a ring.
        EXPECT_EQ(AccessibilityChecks::showsFocusRing(field), byKey);
        click(screen->closeButton());
        flushClosed();
    }
}

// The password sign-in covered by the code sign-in stays on screen behind it, but a screen reader
// reads only the one on top; it comes back when the code sign-in ends.
TEST_F(CodeSignIn, CoveredPasswordScreenIsNotRead) {
    LoginForCodeViewController* byCode = openFromPasswordScreen();
    ASSERT_TRUE(byCode && m_login);
    EXPECT_TRUE(m_login->isVisible()); // still drawn behind
    QAccessibleInterface* covered = QAccessible::queryAccessibleInterface(m_login.data());
    ASSERT_TRUE(covered);
    EXPECT_TRUE(covered->state().invisible);
    // Being marked invisible is not enough, since a reader could still step down to the children;
    // the covered screen must offer none.
    EXPECT_EQ(covered->childCount(), 0) << "a screen reader's review would read the covered form";
    // Down the window's tree, as a review goes, no control of the covered form is met, those of
    // the code sign-in are.
    QList<QObject*> met;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface, int depth) {
        // The depth limit ends the walk even if the tree should lead back into itself, and a null
        // child is passed over.
        if (!iface || depth > 40) return;
        met << iface->object();
        for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(m_host.get()), 0);
    EXPECT_FALSE(met.contains(m_login->loginButton()));
    // Shows that the walk gets as deep as a form's buttons. Without it, a walk that stopped too
    // early would satisfy the check above.
    EXPECT_TRUE(met.contains(byCode->loginButton()));
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(byCode);
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->state().invisible);
    EXPECT_GT(top->childCount(), 0);
    EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("Log in with a verification code"));

    click(byCode->closeButton());
    flushClosed();
    // Closed without signing in, the code screen leaves the password screen alive; a successful
    // sign-in closes both.
    ASSERT_TRUE(m_login);
    QAccessibleInterface* back = QAccessible::queryAccessibleInterface(m_login.data());
    ASSERT_TRUE(back);
    // The reverse of the checks made while it was covered: visible again, with its children back
    // and with its own role and name.
    EXPECT_FALSE(back->state().invisible);
    EXPECT_GT(back->childCount(), 0);
    EXPECT_EQ(back->role(), QAccessible::Dialog);
    EXPECT_EQ(back->text(QAccessible::Name), m_login->titleLabel()->text());
}

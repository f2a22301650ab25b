// Pictures of every sign-in screen in its states, for review: <build>/tests/signin-shots.
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "SignInTestSupport.h"
#include "support/TestUtil.h"

#include <QFileInfo>

using namespace SignInTest;
using namespace std::chrono_literals;
using Paths = FakeBackend::SignInPaths;

namespace {
// Takes pictures of the host window with whatever popup stands over it. Each state is a shot()
// straight after the step that produced it, so the order of steps in the test is the order of the
// states.
class SignInScreenshots : public Screens {
protected:
    // Pending events run first, so the layout and repainting that the last click or key queued are
    // in the picture. saveShot() returns nothing, so the check on the file is what ties a failed
    // shot to the test.
    void shot(const QString& name) {
        TestUtil::processEvents();
        saveShot(m_host.get(), name);
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(TARVO_SIGNIN_SHOTS_DIR "/") + name + QStringLiteral(".png")));
    }
    // flushClosed() delivers the deferred deletion, so the next screen is not pictured over the
    // remains of this one.
    void close(UserAuthentication* screen) {
        click(screen->closeButton());
        flushClosed();
    }
};
} // namespace

TEST_F(SignInScreenshots, EveryScreenInEveryState) {
    struct Region {
        QString value;
        QString tag;
        QString account;
    };
    // The tag goes into the file names and keeps the two passes apart: "login-phone-empty" beside
    // "login-email-empty".
    for (const Region& r : {Region{QStringLiteral("86"), QStringLiteral("phone"), QStringLiteral("13800138000")},
                            Region{QStringLiteral("1"), QStringLiteral("email"), QStringLiteral("ada@example.com")}}) {
        SCOPED_TRACE(r.tag.toStdString());
        selectRegion(r.value);
        // Replies scripted for the first region, such as the expired code at its end, must not
        // answer the second.
        m_backend.clearReplies();

        // Password sign-in.
        QPointer<LoginViewController> login = present(new LoginViewController());
        shot(QStringLiteral("login-%1-empty").arg(r.tag));
        type(login->accountInput(), r.account);
        type(login->passwordInput(), QStringLiteral("abc12345"));
        click(login->agreementButton());
        shot(QStringLiteral("login-%1-filled").arg(r.tag));
        m_backend.scriptWrongPassword();
        click(login->loginButton());
        // The refusal comes back from the backend some time after the click, so the picture waits
        // until the error line shows.
        ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*login).has_value(); }));
        shot(QStringLiteral("login-%1-error").arg(r.tag));
        close(login);

        // Sign-up account check.
        QPointer<VerifyAccountViewController> verify = present(new VerifyAccountViewController());
        shot(QStringLiteral("verify-%1-empty").arg(r.tag));
        type(verify->accountInput(), r.account);
        // The subscription box is hidden for phone accounts, so there is nothing to click in the
        // "86" pass.
        if (!verify->subscribeButton()->isHidden()) click(verify->subscribeButton());
        shot(QStringLiteral("verify-%1-filled").arg(r.tag));
        // The agreement was left unticked, so Next is refused on the spot and the error is
        // pictured without waiting for a reply.
        click(verify->nextButton());
        shot(QStringLiteral("verify-%1-error").arg(r.tag));
        close(verify);

        // Code and password, sign-up mode: empty, counting down, filled, error.
        m_backend.scriptCodeSent(Paths::sendRegCode, 60);
        // The account is set before present(), because this step asks for its code as soon as it
        // opens. The reply for that request is scripted earlier still.
        auto* created = new RegisterViewController();
        created->setAccount(r.account);
        QPointer<RegisterViewController> step = present(created);
        shot(QStringLiteral("register-%1-empty").arg(r.tag));
        ASSERT_TRUE(TestUtil::waitUntil([&] { return step->timer()->isCountdownRunning(); }));
        // The count moves with the fake clock only, so the picture is the same in each run: a wait
        // of 60, three seconds on, reads "56s".
        m_clock->advance(3s);
        shot(QStringLiteral("register-%1-counting").arg(r.tag));
        type(step->codeInput(), QStringLiteral("123456"));
        type(step->passwordInput(), QStringLiteral("abc12345"));
        // The last digit differs from the password's, which makes Confirm show the mismatch error
        // without a request.
        type(step->rePasswordInput(), QStringLiteral("abc12346"));
        shot(QStringLiteral("register-%1-filled").arg(r.tag));
        click(step->confirmButton());
        shot(QStringLiteral("register-%1-error").arg(r.tag));
        // Closing the step keeps its count-down, and another account would resume it. It is
        // stopped here so that the e-mail pass does not open in the middle of a count.
        step->timer()->stop();
        close(step);

        // Change Password.
        auto* change = new RegisterViewController();
        // The mode is chosen before the screen is shown. In this mode no code is requested until
        // Send is pressed, so no reply is scripted.
        change->setIsChangePasword(true);
        change->setAccount(r.account);
        QPointer<RegisterViewController> changeStep = present(change);
        shot(QStringLiteral("change-password-%1-empty").arg(r.tag));
        close(changeStep);

        // Verification-code sign-in.
        m_backend.scriptAccountExists();
        m_backend.scriptCodeSent(Paths::sendLoginCode, 60);
        QPointer<LoginForCodeViewController> byCode = present(new LoginForCodeViewController());
        shot(QStringLiteral("code-login-%1-empty").arg(r.tag));
        type(byCode->accountInput(), r.account);
        click(byCode->resentButton());
        // timer() is tested for null before it is asked, since the wait may begin before the
        // screen has one.
        ASSERT_TRUE(TestUtil::waitUntil([&] { return byCode->timer() && byCode->timer()->isCountdownRunning(); }));
        m_clock->advance(2s);
        type(byCode->codeInput(), QStringLiteral("123456"));
        shot(QStringLiteral("code-login-%1-counting").arg(r.tag));
        m_backend.scriptCodeExpired(Paths::loginByCode);
        click(byCode->loginButton());
        ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*byCode).has_value(); }));
        shot(QStringLiteral("code-login-%1-error").arg(r.tag));
        byCode->timer()->stop();
        close(byCode);
    }
}

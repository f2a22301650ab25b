// Sign-up in two steps and the password change, driven like a user against the fake backend.
#include "Components/ClickableTextView.h"
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "SignInTestSupport.h"
#include "Platform/UserDefaults.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"
#include "common/GlobalVar.h"

#include <cstdlib>
#include <QAccessible>
#include <QJsonObject>
#include <QPushButton>
#include <QLabel>

using namespace SignInTest;
using namespace std::chrono_literals;
using Paths = FakeBackend::SignInPaths;
using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;

namespace {
// Adds the two steps of a sign-up to Screens. The helpers act and assert nothing about the
// outcome, so a test checks for itself that the second step opened and what it shows. The screens
// belong to the host, and the QPointer handed back turns null once its screen is deleted.
class SignUp : public Screens {
protected:
    // The account check up to Next, as the user fills it.
    QPointer<VerifyAccountViewController> checkAccount(const QString& account, bool subscribe) {
        QPointer<VerifyAccountViewController> screen = present(new VerifyAccountViewController());
        type(screen->accountInput(), account);
        // The box exists for the user only in an e-mail region, so phone cases pass false.
        if (subscribe) click(screen->subscribeButton());
        // Without this tick Next is refused on the screen and no request reaches the backend.
        click(screen->agreementButton());
        click(screen->nextButton());
        return screen;
    }
    // The second step shown over the host, once it is up.
    RegisterViewController* secondStep() {
        RegisterViewController* step = nullptr;
        // The step opens only after the backend has answered the account check, hence the wait.
        // The condition stores the screen it finds; on a timeout the pointer stays null, which the
        // caller has to test.
        TestUtil::waitUntil([&] { return (step = shown<RegisterViewController>()) != nullptr; });
        return step;
    }
    // Types after whatever the fields already hold, so it is meant for a step with empty fields.
    void fillPasswords(RegisterViewController* step, const QString& code, const QString& password, const QString& again) {
        type(step->codeInput(), code);
        type(step->passwordInput(), password);
        type(step->rePasswordInput(), again);
    }
};
} // namespace

// Follows a sign-up from end to end: the free account opens the second step, that step asks for a
// code, Confirm registers, and the success notification closes both screens. Each case runs this
// in full, since region and subscription change what is sent.
TEST_F(SignUp, TwoStepsRegisterAndSignIn) {
    struct Case {
        QString region;
        QString account;
        bool subscribe;
        // The value expected in the registration request: 1 for a ticked box, 2 for an unticked
        // one. Phone accounts have no box to tick and send 2 as well.
        int subscribeFlag;
    };
    const Case cases[] = {
        {QStringLiteral("1"), QStringLiteral("ada@example.com"), true, 1},
        {QStringLiteral("1"), QStringLiteral("bob@example.com"), false, 2},
        {QStringLiteral("86"), QStringLiteral("13800138000"), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString());
        // The cases share one fixture, so the counter, the recorded requests, the stored user and
        // the keyring start afresh here. Otherwise the checks below could be met by what the case
        // before left behind.
        m_succeeded = 0;
        m_backend.clearRequests();
        UserStore::clearUserDataForLogout();
        InMemorySecretStore::shared().clear();
        selectRegion(c.region);
        // Both replies are in place before the first click, because the second step asks for its
        // code without another press.
        m_backend.scriptAccountFree();
        m_backend.scriptCodeSent(Paths::sendRegCode, 60);
        QPointer<VerifyAccountViewController> check = checkAccount(c.account, c.subscribe);
        RegisterViewController* step = secondStep();
        ASSERT_TRUE(step);
        EXPECT_TRUE(check->isVisible()); // the account check stays underneath
        EXPECT_EQ(step->account(), c.account);
        EXPECT_EQ(step->subscribe(), c.subscribe);
        EXPECT_EQ(step->titleLabel()->text(), QStringLiteral("Verification code sent to ") + c.account);
        const auto checkRequest = m_backend.lastRequest(Paths::checkAccount);
        EXPECT_EQ(checkRequest->queryValue(QStringLiteral("account")), c.account);
        // The account type follows the region: "1" for phone numbers, "2" for e-mail addresses.
        EXPECT_EQ(checkRequest->queryValue(QStringLiteral("accountType")), c.region == QLatin1String("86") ? QStringLiteral("1") : QStringLiteral("2"));
        // The first code is requested at once; its count-down shows from the first tick.
        ASSERT_TRUE(waitForRequests(Paths::sendRegCode, 1));
        ASSERT_TRUE(TestUtil::waitUntil([&] { return step->timer() && step->timer()->isCountdownRunning(); }));
        // The count is already running, but the button's text changes only on a tick, and the fake
        // clock has not moved yet.
        EXPECT_EQ(step->resentButton()->text(), QStringLiteral("Send"));
        m_clock->advance(1s);
        // With a wait of 60 the button reads 59 minus the seconds gone by: 58 after one, 56 after
        // three, 1 after 58, and "Resend" after 59. The other count-down tests rest on the same
        // sum.
        EXPECT_EQ(step->resentButton()->text(), QStringLiteral("58s"));
        // Confirm stays disabled until the code and both passwords are entered.
        EXPECT_EQ(step->confirmButton()->buttonState(), ButtonState::disable);
        fillPasswords(step, QStringLiteral("123456"), QStringLiteral("abc12345"), QStringLiteral("abc12345"));
        EXPECT_EQ(step->confirmButton()->buttonState(), ButtonState::clickable);
        click(step->confirmButton());
        ASSERT_TRUE(TestUtil::waitUntil([&] { return m_succeeded > 0; }));
        // The notification is posted before the closed popups are gone; deleting them first makes
        // the checks on shown screens mean something. A second notification queued by then would
        // also show in the count.
        flushClosed();
        EXPECT_EQ(m_succeeded, 1);
        EXPECT_FALSE(shown<RegisterViewController>());
        EXPECT_FALSE(shown<VerifyAccountViewController>()); // closed by the notification
        const QJsonObject body = m_backend.lastRequest(Paths::registerAccount)->json->toObject();
        EXPECT_EQ(body.value(QStringLiteral("account")).toString(), c.account);
        EXPECT_EQ(body.value(QStringLiteral("password")).toString(), QStringLiteral("abc12345"));
        EXPECT_EQ(body.value(QStringLiteral("code")).toString(), QStringLiteral("123456"));
        EXPECT_EQ(body.value(QStringLiteral("subscribeFlag")).toInt(), c.subscribeFlag);
        EXPECT_EQ(body.value(QStringLiteral("regionId")).toString(), c.region);
        // The token from the registration reply must be in the keyring, which shows that
        // registering signs the user in without a separate login.
        EXPECT_EQ(InMemorySecretStore::shared().contents().value(UserStore::TokenKey), FakeBackend::defaultToken());
        ASSERT_TRUE(UserStore::getUser());
        // The count-down ended with the registration: the next sign-up of this account asks at once.
        EXPECT_FALSE(CountdownService(CountdownService::registerKey).resumeCountdown());
    }
}

// Whatever goes wrong with the account check, the user gets a message on the first screen, a
// marked field and a Next button that can be pressed again, and the second step does not open.
TEST_F(SignUp, AccountCheckRefusals) {
    struct Case {
        const char* name;
        std::function<void(FakeBackend&)> script;
        QString shown;
    };
    // One text serves both a dropped connection and an answer that cannot be read. The backend's
    // own message appears only where it sent a readable refusal.
    const QString network = QStringLiteral("A network error occurred. Please check the network status and try again.");
    const Case cases[] = {
        {"exists", [](FakeBackend& b) { b.scriptAccountExists(); }, FakeBackend::accountExistsMessage},
        {"connection dropped", [](FakeBackend& b) {
             FakeBackend::Reply r;
             r.dropConnection = true;
             b.setReply(Paths::checkAccount, r);
         }, network},
        {"unreadable", [](FakeBackend& b) {
             FakeBackend::Reply r;
             // This reply arrives whole but is a web page instead of the expected JSON, so it
             // tests the reading of the answer, not the connection.
             r.body = "<html>busy</html>";
             r.contentType = "text/html";
             b.setReply(Paths::checkAccount, r);
         }, network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script(m_backend);
        // SetUp has selected region "86", so a phone number is the valid kind of account here.
        QPointer<VerifyAccountViewController> screen = checkAccount(QStringLiteral("13800138000"), false);
        ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*screen).has_value(); }));
        EXPECT_EQ(*shownError(*screen), c.shown);
        EXPECT_EQ(screen->accountInput()->state(), InputState::error);
        EXPECT_TRUE(screen->nextButton()->isEnabled());
        // An answer still on its way could open the second step after the check, so the answers
        // are handled first.
        drainAnswers();
        EXPECT_FALSE(shown<RegisterViewController>());
        click(screen->closeButton());
        flushClosed();
        m_backend.clearReplies();
    }
}

// The first column where `area` (in `shot`, the window's picture) draws something other than the
// background just left of it: where its text starts.
static int firstInkColumn(const QImage& shot, const QRect& area) {
    // The reference is the column just left of the area, held at 0 for an area that touches the
    // window's edge. There the first column is compared with itself and cannot count as text.
    const int background = std::max(0, area.left() - 1);
    // Columns are the outer loop, so the result is the leftmost column with ink in any row.
    // right() and bottom() of a QRect lie inside it, which is why both loops use <=.
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Each pixel is compared with the reference in its own row. The margin of 60 grey
            // levels out of 255 passes over faint smoothed edges: on a background of 30, a pixel
            // of 70 is ignored and one of 200 counts.
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(background, y))) > 60) return x;
        }
    }
    // No column differs, so nothing is drawn there; callers must rule out -1 before comparing
    // columns.
    return -1;
}

// With an e-mail account the two check boxes stand one above the other, their texts starting in one
// column, as the user reads them.
TEST_F(SignUp, TheTwoCheckBoxTextsStartInOneColumn) {
    // The subscription box is shown for e-mail accounts only, so this region is needed to have two
    // texts to compare.
    selectRegion(QStringLiteral("1"));
    QPointer<VerifyAccountViewController> screen = present(new VerifyAccountViewController());
    ASSERT_TRUE(screen && screen->subscribeLabel()->isVisible());
    QWidget* window = screen->window();
    QImage shot = window->grab().toImage();
    shot.setDevicePixelRatio(1.0);
    // On a display with a pixel ratio of 2, a window of 1100 by 800 is grabbed as 2200 by 1600.
    // Resetting the ratio and scaling to the window's size makes one image pixel one widget unit,
    // so widget positions can index the picture directly.
    shot = shot.scaled(window->size());
    // The two texts may have different parents, so both areas are turned into window coordinates,
    // the ones the picture uses.
    const auto shownIn = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    const int agreement = firstInkColumn(shot, shownIn(screen->agreementTextView()));
    const int subscription = firstInkColumn(shot, shownIn(screen->subscribeLabel()));
    ASSERT_GE(agreement, 0) << "the agreement draws no text";
    ASSERT_GE(subscription, 0) << "the subscription draws no text";
    // One pixel of difference is allowed, as the first letters of the two texts differ and need
    // not begin with equally strong edges. The boxes themselves are held to the same x exactly.
    EXPECT_LE(std::abs(agreement - subscription), 1) << "the agreement's text starts at " << agreement << ", the subscription's at " << subscription;
    EXPECT_EQ(screen->subscribeButton()->x(), screen->agreementButton()->x());
}

// Goes through the first step once per kind of account: title, subscription box, spacing, the
// characters the field accepts, and the refusals that need no backend.
TEST_F(SignUp, AccountTypeLookAndChecks) {
    selectRegion(QStringLiteral("1"));
    QPointer<VerifyAccountViewController> screen = present(new VerifyAccountViewController());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Please enter your email address"));
    EXPECT_FALSE(screen->subscribeButton()->isHidden());
    // bottom() of a QRect is its last row inside, so one more is taken off to get the free rows
    // between: a text ending at row 99 and a button at 176 leave 76. The phone layout, without the
    // subscription row, leaves 53.
    const int emailGap = screen->nextButton()->y() - screen->agreementTextView()->geometry().bottom() - 1;
    EXPECT_EQ(emailGap, 76);
    type(screen->accountInput(), QStringLiteral("Ada Lovelace@exämple.com"));
    // The space and the "ä" are dropped as they are typed; the rest of the address is kept.
    EXPECT_EQ(screen->accountInput()->text(), QStringLiteral("AdaLovelace@exmple.com"));
    click(screen->nextButton());
    // The account is filled in but the agreement is not ticked. The refusal also changes the
    // picture of the agreement box, and the request count below shows that the backend was not
    // asked.
    EXPECT_EQ(shownError(*screen), QStringLiteral("Please read and agree to the Tarvo privacy policy and user agreement."));
    EXPECT_EQ(screen->agreementButton()->shownImageName(), QStringLiteral("agreement_tip"));
    EXPECT_EQ(m_backend.requestCount(Paths::checkAccount), 0);
    click(screen->closeButton());
    flushClosed();

    selectRegion(QStringLiteral("86"));
    screen = present(new VerifyAccountViewController());
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Please enter your phone number"));
    EXPECT_TRUE(screen->subscribeButton()->isHidden());
    EXPECT_EQ(screen->nextButton()->y() - screen->agreementTextView()->geometry().bottom() - 1, 53);
    // An empty field leaves the button in its normal state, not disabled: it still takes the press
    // and answers with the format error.
    EXPECT_EQ(screen->nextButton()->buttonState(), ButtonState::normal);
    click(screen->nextButton());
    EXPECT_EQ(shownError(*screen), QStringLiteral("Incorrect phone number format"));
    type(screen->accountInput(), QStringLiteral("１３8٠0"));
    // Only the ASCII digits stay. The full-width 1 and 3 and the Arabic-Indic zero are digits in
    // Unicode too, so a plain "is it a digit" test would let them in.
    EXPECT_EQ(screen->accountInput()->text(), QStringLiteral("80"));
    // Two digits are enough to make Next clickable, though they are no full phone number.
    EXPECT_EQ(screen->nextButton()->buttonState(), ButtonState::clickable);
}

// Walks one screen through the password rule and the repetition check. The fields are not cleared
// in between, so each step builds on the text the steps before have left.
TEST_F(SignUp, PasswordRuleAndRepetition) {
    m_backend.scriptCodeSent(Paths::sendRegCode, 60);
    auto* created = new RegisterViewController();
    created->setAccount(QStringLiteral("13800138000"));
    QPointer<RegisterViewController> step = present(created);
    type(step->codeInput(), QStringLiteral("12ab3456789"));
    // The letters are dropped and the rest is cut to six digits: 123456789 becomes 123456.
    EXPECT_EQ(step->codeInput()->text(), QStringLiteral("123456"));
    type(step->passwordInput(), QStringLiteral("abcdefgh"));
    type(step->rePasswordInput(), QStringLiteral("abcdefgh"));
    click(step->confirmButton());
    // Eight letters meet the length and the repetition matches, so the missing number alone breaks
    // the rule.
    EXPECT_EQ(shownError(*step), QStringLiteral("For maximum account security, your password should contain 8-20 characters, including both letters and numbers."));
    EXPECT_EQ(step->passwordInput()->state(), InputState::error);
    // Being refused does not disable Confirm by itself; the next change made outside the faulty
    // field does.
    EXPECT_EQ(step->confirmButton()->buttonState(), ButtonState::clickable);
    type(step->rePasswordInput(), QStringLiteral("1")); // the rule error stays, and Confirm waits
    EXPECT_TRUE(shownError(*step));
    EXPECT_EQ(step->confirmButton()->buttonState(), ButtonState::disable);
    type(step->passwordInput(), QStringLiteral("1")); // abcdefgh1 / abcdefgh1
    // Typing in the password field, the one marked as wrong, clears the error. The same key in the
    // repetition field a moment ago did not.
    EXPECT_FALSE(shownError(*step));
    type(step->rePasswordInput(), QStringLiteral("2")); // abcdefgh1 / abcdefgh12
    click(step->confirmButton());
    EXPECT_EQ(shownError(*step), QStringLiteral("Passwords do not match."));
    EXPECT_EQ(step->rePasswordInput()->state(), InputState::error);
    type(step->passwordInput(), QString(30, QLatin1Char('x'))); // cut to 20
    // The field held "abcdefgh1", so 30 more characters would make 39; the limit of 20 applies to
    // the whole text.
    EXPECT_EQ(step->passwordInput()->text().size(), 20);
    // Both refusals came from the screen itself, so no password that breaks a rule was sent.
    EXPECT_EQ(m_backend.requestCount(Paths::registerAccount), 0);
}

// The code is sent normally, but the registration is answered with an expired code. The user must
// see the backend's message, stay signed out and keep the running wait for the next code.
TEST_F(SignUp, RefusedRegistrationKeepsTheCountdown) {
    m_backend.scriptCodeSent(Paths::sendRegCode, 60);
    m_backend.scriptCodeExpired(Paths::registerAccount);
    auto* created = new RegisterViewController();
    created->setAccount(QStringLiteral("13800138000"));
    QPointer<RegisterViewController> step = present(created);
    // The count has to be running before Confirm is pressed, or its survival afterwards would
    // prove nothing.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return step->timer()->isCountdownRunning(); }));
    fillPasswords(step, QStringLiteral("123456"), QStringLiteral("abc12345"), QStringLiteral("abc12345"));
    click(step->confirmButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*step).has_value(); }));
    EXPECT_EQ(*shownError(*step), FakeBackend::codeExpiredMessage);
    EXPECT_EQ(m_succeeded, 0);
    // A successful registration ends the count-down; a refused one must leave it alone.
    EXPECT_TRUE(step->timer()->isCountdownRunning());
    EXPECT_TRUE(UserStore::token().isEmpty());
    type(step->passwordInput(), QStringLiteral("6")); // the server error stays: Confirm waits
    EXPECT_EQ(step->confirmButton()->buttonState(), ButtonState::disable);
    type(step->codeInput(), QStringLiteral("7")); // typing the code clears it
    EXPECT_FALSE(shownError(*step));
}

// The count-down belongs to the screen and its mode, not to an account: the settings name none.
TEST_F(SignUp, CountdownResumesForEveryAccountOfTheMode) {
    m_backend.scriptCodeSent(Paths::sendRegCode, 60);
    // Makes a new screen on each call, as reopening does, so whatever carries over between the
    // calls comes from the stored settings and not from a screen object.
    auto open = [this](const QString& account) {
        auto* created = new RegisterViewController();
        created->setAccount(account);
        return present(created);
    };
    QPointer<RegisterViewController> first = open(QStringLiteral("13800138000"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return first->timer()->isCountdownRunning(); }));
    m_clock->advance(20s);
    click(first->backButton()); // closing keeps the count-down
    flushClosed();

    QPointer<RegisterViewController> again = open(QStringLiteral("13800138000"));
    // Checked without waiting: the count is taken up from the settings as the screen opens, not
    // from a reply.
    EXPECT_TRUE(again->timer()->isCountdownRunning());
    m_clock->advance(1s);
    // The stored count is 21 seconds old by now, 20 on the first screen and one here: 59 minus 21.
    EXPECT_EQ(again->resentButton()->text(), QStringLiteral("38s"));
    drainAnswers();
    // Drained before counting, so that a code request made on opening would have been received and
    // seen.
    EXPECT_EQ(m_backend.requestCount(Paths::sendRegCode), 1); // no second code
    click(again->closeButton());
    flushClosed();

    QPointer<RegisterViewController> other = open(QStringLiteral("13900139000"));
    EXPECT_TRUE(other->timer()->isCountdownRunning());
    m_clock->advance(1s);
    // One second after the last screen's "38s": the new account joins the same count and does not
    // begin one of its own.
    EXPECT_EQ(other->resentButton()->text(), QStringLiteral("37s"));
    drainAnswers();
    EXPECT_EQ(m_backend.requestCount(Paths::sendRegCode), 1); // another account waits too
    m_clock->advance(36s);
    // 22 seconds had passed, and 36 more make 58, the last tick with something left to show. The
    // next one turns the text into "Resend".
    EXPECT_EQ(other->resentButton()->text(), QStringLiteral("1s"));
    m_clock->advance(1s);
    EXPECT_EQ(other->resentButton()->text(), QStringLiteral("Resend"));
    // Send restarts from the reply; one press, one request.
    m_backend.scriptCodeSent(Paths::sendRegCode, 30, 400);
    click(other->resentButton());
    // Waiting for the answer: the button the pointer left the keyboard on stays where the keyboard
    // is, and takes no second press.
    EXPECT_TRUE(isSendButtonWaiting(other->resentButton()));
    click(other->resentButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !isSendButtonWaiting(other->resentButton()); }));
    EXPECT_TRUE(other->resentButton()->isEnabled());
    // The first request came from the first screen, the second from the first of the two presses.
    // The press made while the answer was awaited adds none.
    EXPECT_EQ(m_backend.requestCount(Paths::sendRegCode), 2);
    m_clock->advance(1s);
    // The new reply allows 30 seconds, so the count starts from that and not from the earlier 60.
    EXPECT_EQ(other->resentButton()->text(), QStringLiteral("28s"));
    const QStringList keys = Platform::UserDefaults::standard().allKeys();
    // The two accounts begin with 138 and 139; neither may turn up in the name of a setting.
    for (const QString& key : keys) EXPECT_FALSE(key.contains(QStringLiteral("138")) || key.contains(QStringLiteral("139"))) << key.toStdString();
}

// Send pressed during a count and answered with a wait of a second or less: nothing is left to
// count, so the count on the button ends there and then, "Resend", on either screen. Nothing stays
// stored to be resumed.
TEST_F(SignUp, ACodeAnsweredWithASecondOrLessEndsTheCountOnTheButton) {
    // The password change is made by a signed-in user, and its code request carries this token.
    UserStore::saveToken(QStringLiteral("signed-in-token"));
    for (const bool changePassword : {false, true}) {
        // A wait of 60 counts from 59, so a wait of 1 already leaves 0. The half second and zero
        // lie below that border.
        for (const double time : {1.0, 0.5, 0.0}) {
            SCOPED_TRACE((changePassword ? "change password, " : "sign-up, ") + std::to_string(time));
            const QString path = changePassword ? Paths::sendUpdatePassCode : Paths::sendRegCode;
            m_backend.scriptCodeSent(path, 60);
            auto* created = new RegisterViewController();
            // The mode decides the path asked, the key the count is stored under and whether
            // opening the screen sends a request, so it is set before present().
            created->setIsChangePasword(changePassword);
            created->setAccount(QStringLiteral("13800138000"));
            QPointer<RegisterViewController> step = present(created);
            if (changePassword) {
                ASSERT_TRUE(TestUtil::waitUntil([&] { return step->resentButton()->isVisible(); }));
                // Sign-up asks for its first code on opening. The password change waits for this
                // press, without which no count would start.
                click(step->resentButton());
            }
            ASSERT_TRUE(TestUtil::waitUntil([&] { return step->timer() && step->timer()->isCountdownRunning(); }));
            m_clock->advance(3s);
            EXPECT_EQ(step->resentButton()->text(), QStringLiteral("56s"));

            m_backend.scriptCodeSent(path, time);
            // The passes share one backend and its counts keep growing, so the new request is
            // recognised by one more than before, not by a fixed number.
            const int before = m_backend.requestCount(path);
            // Pressed with "56s" on the button: a running count does not block another request,
            // and the short reply has to replace what is left of it.
            click(step->resentButton());
            ASSERT_TRUE(waitForRequests(path, before + 1));
            ASSERT_TRUE(TestUtil::waitUntil([&] { return step->resentButton()->text() == QLatin1String("Resend"); }))
                << step->resentButton()->text().toStdString();
            EXPECT_FALSE(step->timer()->isCountdownRunning());
            // A tick left over from the old count would write a number back onto the button within
            // these seconds.
            m_clock->advance(5s);
            EXPECT_EQ(step->resentButton()->text(), QStringLiteral("Resend"));
            // A fresh service on the same key finds nothing to resume, so reopening the screen
            // would not bring the old count back.
            EXPECT_FALSE(CountdownService(changePassword ? CountdownService::changePasswordKey : CountdownService::registerKey).resumeCountdown());
            click(step->closeButton());
            flushClosed();
        }
    }
}

// When no wait time comes back, whether with a refusal or a success, the screen shows no error,
// starts no count and leaves Send ready for another press.
TEST_F(SignUp, FailedCodeRequestIsSilent) {
    for (const bool withResult : {false, true}) {
        // Neither envelope is given a time to count from. The refusal has a message of its own,
        // which must not reach the error line.
        if (withResult) m_backend.scriptEnvelope(Paths::sendRegCode, 40001, QStringLiteral("Too many codes"));
        else m_backend.scriptEnvelope(Paths::sendRegCode, 0, QStringLiteral("success"));
        auto* created = new RegisterViewController();
        created->setAccount(QStringLiteral("13800138000"));
        QPointer<RegisterViewController> step = present(created);
        drainAnswers();
        // The count covers both passes, so the second waits for 2. Draining again afterwards makes
        // sure the answer to that request has been handled before the checks that nothing
        // happened.
        ASSERT_TRUE(waitForRequests(Paths::sendRegCode, withResult ? 2 : 1));
        drainAnswers();
        EXPECT_FALSE(step->timer()->isCountdownRunning());
        // "Resend" appears only after a count has ended, so the first caption has to stay.
        EXPECT_EQ(step->resentButton()->text(), QStringLiteral("Send"));
        EXPECT_FALSE(shownError(*step));
        EXPECT_TRUE(step->resentButton()->isEnabled());
        click(step->closeButton());
        flushClosed();
    }
}

// Takes the password change from opening to closing. Unlike sign-up it sends no code by itself,
// and its success leaves the existing sign-in as it was.
TEST_F(SignUp, ChangePasswordAsksOnlyOnSend) {
    UserStore::saveToken(QStringLiteral("signed-in-token"));
    m_backend.scriptCodeSent(Paths::sendUpdatePassCode, 60);
    auto* created = new RegisterViewController();
    created->setIsChangePasword(true);
    created->setAccount(QStringLiteral("13800138000"));
    QPointer<RegisterViewController> step = present(created);
    EXPECT_EQ(step->titleLabel()->text(), QStringLiteral("Change Password\n13800138000"));
    drainAnswers();
    EXPECT_EQ(m_backend.requestCount(Paths::sendUpdatePassCode), 0);
    // The sign-up path is checked as well, since both modes share one screen and the wrong mode
    // would ask there.
    EXPECT_EQ(m_backend.requestCount(Paths::sendRegCode), 0);
    click(step->resentButton());
    ASSERT_TRUE(waitForRequests(Paths::sendUpdatePassCode, 1));
    EXPECT_EQ(m_backend.lastRequest(Paths::sendUpdatePassCode)->header("token"), QByteArray("signed-in-token"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return step->timer()->isCountdownRunning(); }));
    // The sign-up count-down is another one.
    EXPECT_FALSE(CountdownService(CountdownService::registerKey).resumeCountdown());
    fillPasswords(step, QStringLiteral("654321"), QStringLiteral("newPass99"), QStringLiteral("newPass99"));
    click(step->confirmButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return m_backend.requestCount(Paths::updatePass) == 1; }));
    // The popup may already be deleted when the wait looks at it. The QPointer is then null, so
    // that is tested before the screen is asked.
    ASSERT_TRUE(TestUtil::waitUntil([&] { return step.isNull() || !step->isVisible(); }));
    const QJsonObject body = m_backend.lastRequest(Paths::updatePass)->json->toObject();
    EXPECT_EQ(body.value(QStringLiteral("password")).toString(), QStringLiteral("newPass99"));
    EXPECT_EQ(body.value(QStringLiteral("code")).toString(), QStringLiteral("654321"));
    EXPECT_EQ(m_succeeded, 0); // nothing posted, the same sign-in stays
    EXPECT_EQ(UserStore::token(), QStringLiteral("signed-in-token"));
    // The finished change ends its own stored count, so the next one may ask for a code at once.
    EXPECT_FALSE(CountdownService(CountdownService::changePasswordKey).resumeCountdown());
}

// The region button is read with its caption and the region it shows, on sign-in and sign-up; the
// two eyes of sign-up and of Change Password say which field each one shows.
TEST_F(SignUp, RegionButtonAndPasswordEyesSayWhatTheyAreFor) {
    selectRegion(QStringLiteral("49"));
    // The expected name is read from the selected region, so the checks hold whatever text the
    // region list gives for it.
    const QString region = GlobalVar::shareInstance().selectedRegion()->name;
    ASSERT_FALSE(region.isEmpty());
    {
        // Both screens are open over the host at the same time, so one loop can check the two
        // region buttons.
        QPointer<LoginViewController> login = present(new LoginViewController());
        QPointer<VerifyAccountViewController> verify = present(new VerifyAccountViewController());
        for (QPushButton* button : {login->areaButton(), verify->areaButton()}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(iface);
            // The name for a screen reader adds the caption, while the text on the button stays
            // the bare region.
            EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Country/Region: ") + region);
            EXPECT_EQ(button->text(), region); // shown as before
        }
        click(login->closeButton());
        click(verify->closeButton());
        flushClosed();
    }
    // One screen serves both modes, so the names of its eyes are checked in each.
    for (const bool changePassword : {false, true}) {
        SCOPED_TRACE(changePassword ? "Change Password" : "sign-up");
        auto* created = new RegisterViewController();
        created->setAccount(QStringLiteral("ada@example.com"));
        created->setIsChangePasword(changePassword);
        QPointer<RegisterViewController> step = present(created);
        // Two eyes with one name could not be told apart by ear, so each name ends with the prompt
        // of the field it uncovers.
        const QString first = QAccessible::queryAccessibleInterface(step->secureButton())->text(QAccessible::Name);
        const QString second = QAccessible::queryAccessibleInterface(step->reSecureButton())->text(QAccessible::Name);
        EXPECT_EQ(first, QStringLiteral("Show password: Password"));
        EXPECT_EQ(second, QStringLiteral("Show password: Please re-enter your password"));
        // As a check box the eye also tells a screen reader whether it is on or off, which a plain
        // button would not.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(step->secureButton())->role(), QAccessible::CheckBox);
        click(step->closeButton());
        flushClosed();
    }
}

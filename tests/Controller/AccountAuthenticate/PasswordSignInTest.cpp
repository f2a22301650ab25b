// The password sign-in, driven like a user against the fake backend.
#include "Components/ClickableTextView.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "SignInTestSupport.h"
#include "support/InMemorySecretStore.h"
#include "Extensions/RefusingButton.h"
#include "support/TestUtil.h"

#include <QDesktopServices>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

using namespace SignInTest;
using Paths = FakeBackend::SignInPaths;
using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;

namespace {
class PasswordSignIn : public Screens {
protected:
    // Fills the screen as a user would and presses Log in.
    void signIn(LoginViewController* screen, const QString& account, const QString& password, bool agree = true) {
        type(screen->accountInput(), account);
        type(screen->passwordInput(), password);
        if (agree) click(screen->agreementButton());
        click(screen->loginButton());
    }
    QString storedToken() const { return InMemorySecretStore::shared().contents().value(UserStore::TokenKey); }
};

// Collects the addresses the desktop is asked to open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};
} // namespace

TEST_F(PasswordSignIn, SignsInWithPhoneOrEmailByRegion) {
    struct Case {
        QString region;
        QString account;
        int accountType;
        QString placeholder;
    };
    const Case cases[] = {
        {QStringLiteral("86"), QStringLiteral("13800138000"), 1, QStringLiteral("Phone number")},
        {QStringLiteral("1"), QStringLiteral("ada@example.com"), 2, QStringLiteral("Email address")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region.toStdString());
        UserStore::clearUserDataForLogout();
        InMemorySecretStore::shared().clear();
        m_succeeded = 0;
        m_backend.clearRequests();
        selectRegion(c.region);
        QPointer<LoginViewController> screen = present(new LoginViewController());
        EXPECT_EQ(screen->accountType(), c.accountType);
        EXPECT_EQ(screen->accountInput()->placeholderString().value_or(QString()), c.placeholder);
        EXPECT_EQ(screen->loginButton()->buttonState(), ButtonState::normal);
        type(screen->accountInput(), c.account);
        EXPECT_EQ(screen->loginButton()->buttonState(), ButtonState::normal);
        type(screen->passwordInput(), QStringLiteral("abc12345"));
        EXPECT_EQ(screen->loginButton()->buttonState(), ButtonState::clickable);
        click(screen->agreementButton());
        click(screen->loginButton());
        ASSERT_TRUE(TestUtil::waitUntil([&] { return m_succeeded > 0; }));
        TestUtil::processEvents();
        EXPECT_EQ(m_succeeded, 1);
        EXPECT_TRUE(screen.isNull() || !screen->isVisible());
        EXPECT_EQ(storedToken(), FakeBackend::defaultToken());
        const auto user = UserStore::getUser();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->id, QStringLiteral("u-1001"));
        EXPECT_FALSE(user->token); // the record is stored without its token
        const auto request = m_backend.lastRequest(Paths::loginByPassword);
        ASSERT_TRUE(request && request->json);
        const QJsonObject body = request->json->toObject();
        EXPECT_EQ(body.value(QStringLiteral("accountType")).toInt(), c.accountType);
        EXPECT_EQ(body.value(QStringLiteral("account")).toString(), c.account);
        EXPECT_EQ(body.value(QStringLiteral("password")).toString(), QStringLiteral("abc12345"));
        EXPECT_EQ(body.value(QStringLiteral("regionId")).toString(), c.region);
        EXPECT_FALSE(body.value(QStringLiteral("regionName")).toString().isEmpty());
        flushClosed();
    }
}

TEST_F(PasswordSignIn, RefusalsShowTheirTextAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void(FakeBackend&)> script;
        QString shown;
        bool signsOut;
    };
    const QString network = QStringLiteral("A network error occurred. Please check the network status and try again.");
    // A success that signs nobody in says so in words, not as a decoding failure.
    const QString kNoTokenText = QStringLiteral("The sign-in could not be completed. Please try again.");
    const Case cases[] = {
        {"wrong password", [](FakeBackend& b) { b.scriptWrongPassword(); }, FakeBackend::wrongPasswordMessage, false},
        {"locked", [](FakeBackend& b) { b.scriptAccountLocked(); }, FakeBackend::accountLockedMessage, false},
        {"sign-out 10000", [](FakeBackend& b) { b.scriptSignOutCode(Paths::loginByPassword, 10000); }, QStringLiteral("Your sign-in has expired."), true},
        {"sign-out 10003", [](FakeBackend& b) { b.scriptSignOutCode(Paths::loginByPassword, 10003); }, QStringLiteral("Your sign-in has expired."), true},
        {"connection dropped", [](FakeBackend& b) {
             FakeBackend::Reply r;
             r.dropConnection = true;
             b.setReply(Paths::loginByPassword, r);
         }, network, false},
        {"success without a token", [](FakeBackend& b) { b.scriptSignInSuccess(Paths::loginByPassword, FakeBackend::signInUser(std::nullopt)); },
         kNoTokenText, false},
        {"success with an empty token", [](FakeBackend& b) { b.scriptSignInSuccess(Paths::loginByPassword, FakeBackend::signInUser(QString())); },
         kNoTokenText, false},
        {"success without a user", [](FakeBackend& b) { b.scriptEnvelope(Paths::loginByPassword, 0, QStringLiteral("success")); },
         kNoTokenText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A user signed in before: the sign-out codes end that sign-in.
        UserStore::saveToken(QStringLiteral("old-token"));
        m_succeeded = 0;
        m_logouts = 0;
        c.script(m_backend);
        QPointer<LoginViewController> screen = present(new LoginViewController());
        signIn(screen, QStringLiteral("13800138000"), QStringLiteral("abc12345"));
        ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*screen).has_value(); }));
        EXPECT_EQ(*shownError(*screen), c.shown);
        EXPECT_EQ(m_succeeded, 0);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(storedToken(), c.signsOut ? QString() : QStringLiteral("old-token"));
        EXPECT_EQ(m_logouts, c.signsOut ? 1 : 0);
        EXPECT_FALSE(UserStore::getUser());
        EXPECT_TRUE(screen->loginButton()->isEnabled()); // the user may try again
        if (QString(c.name).startsWith(QLatin1String("success"))) {
            EXPECT_NE(screen->accountInput()->state(), InputState::error);
        } else {
            EXPECT_EQ(screen->accountInput()->state(), InputState::error);
            EXPECT_EQ(screen->passwordInput()->state(), InputState::error);
        }
        EXPECT_EQ(screen->accountInput()->text(), QStringLiteral("13800138000"));
        EXPECT_TRUE(screen->agreementButton()->isChecked());
        // Editing one input returns only that one to its editing look.
        type(screen->passwordInput(), QStringLiteral("x"));
        EXPECT_NE(screen->passwordInput()->state(), InputState::error);
        m_backend.clearReplies();
        click(screen->closeButton());
        flushClosed();
        InMemorySecretStore::shared().clear();
    }
}

TEST_F(PasswordSignIn, ChecksTheAccountAndTheAgreementFirst) {
    QPointer<LoginViewController> screen = present(new LoginViewController());
    click(screen->loginButton()); // empty: the format error, the input marked
    EXPECT_EQ(shownError(*screen), QStringLiteral("Incorrect phone number format"));
    EXPECT_EQ(screen->accountInput()->state(), InputState::error);
    type(screen->accountInput(), QStringLiteral("138001380009999")); // the input keeps 11 digits
    EXPECT_EQ(screen->accountInput()->text(), QStringLiteral("13800138000"));
    EXPECT_EQ(shownError(*screen), QStringLiteral("Incorrect phone number format")); // typing keeps the error
    click(screen->loginButton()); // agreement off, even with an empty password
    EXPECT_EQ(shownError(*screen), QStringLiteral("Please read and agree to the Tarvo privacy policy and user agreement."));
    EXPECT_EQ(screen->agreementButton()->shownImageName(), QStringLiteral("agreement_tip"));
    click(screen->agreementButton());
    EXPECT_FALSE(shownError(*screen));
    EXPECT_EQ(screen->agreementButton()->shownImageName(), QStringLiteral("radio_select"));
    EXPECT_EQ(m_backend.requestCount(Paths::loginByPassword), 0);
    click(screen->loginButton()); // an empty password is the backend's to refuse
    ASSERT_TRUE(waitForRequests(Paths::loginByPassword, 1));
    EXPECT_EQ(m_backend.lastRequest(Paths::loginByPassword)->json->toObject().value(QStringLiteral("password")).toString(), QString());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return m_succeeded == 1; }));
}

TEST_F(PasswordSignIn, OnePressSendsOneRequest) {
    m_backend.scriptWrongPassword(600);
    QPointer<LoginViewController> screen = present(new LoginViewController());
    signIn(screen, QStringLiteral("13800138000"), QStringLiteral("abc12345"));
    ASSERT_TRUE(waitForRequests(Paths::loginByPassword, 1));
    // Waiting, it takes no press (the keyboard the click left on it stays there).
    EXPECT_FALSE(RefusingButton::takesPresses(screen->loginButton()));
    click(screen->loginButton());
    click(screen->loginButton());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*screen).has_value(); }));
    drainAnswers();
    EXPECT_EQ(m_backend.requestCount(Paths::loginByPassword), 1);
    EXPECT_TRUE(screen->loginButton()->isEnabled());
}

TEST_F(PasswordSignIn, AnswerAfterClosingChangesNothing) {
    FakeBackend::Reply held;
    held.hold = true;
    held.body = FakeBackend::defaultEnvelope(Paths::loginByPassword);
    m_backend.setReply(Paths::loginByPassword, held);
    QPointer<LoginViewController> screen = present(new LoginViewController());
    signIn(screen, QStringLiteral("13800138000"), QStringLiteral("abc12345"));
    ASSERT_TRUE(waitForRequests(Paths::loginByPassword, 1));
    click(screen->closeButton());
    TestUtil::processEvents();
    m_backend.releaseHeld();
    drainAnswers();
    EXPECT_EQ(m_succeeded, 0);
    EXPECT_TRUE(storedToken().isEmpty());
    EXPECT_FALSE(UserStore::getUser());
}

TEST_F(PasswordSignIn, KeyringWithoutServiceFailsTheSignIn) {
    InMemorySecretStore::shared().setAvailable(false);
    QPointer<LoginViewController> screen = present(new LoginViewController());
    signIn(screen, QStringLiteral("13800138000"), QStringLiteral("abc12345"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return shownError(*screen).has_value(); }));
    EXPECT_EQ(*shownError(*screen), UserStore::keyringUnavailableText());
    EXPECT_EQ(m_succeeded, 0);
    EXPECT_FALSE(UserStore::getUser());
    InMemorySecretStore::shared().setAvailable(true);
}

TEST_F(PasswordSignIn, OpeningLeavesTheLogLevelAlone) {
    const LogLevel before = Logger::share().level();
    Logger::share().setLevel(LogLevel::info);
    const QVariant stored = Platform::UserDefaults::standard().object(QStringLiteral("com.Tarvo.macOS.log.level"));
    present(new LoginViewController());
    present(new VerifyAccountViewController());
    auto* code = new RegisterViewController();
    code->setAccount(QStringLiteral("13800138000"));
    present(code);
    present(new LoginForCodeViewController());
    EXPECT_EQ(Logger::share().level(), LogLevel::info);
    EXPECT_EQ(Platform::UserDefaults::standard().object(QStringLiteral("com.Tarvo.macOS.log.level")), stored);
    Logger::share().setLevel(before);
}

TEST_F(PasswordSignIn, RegionChangeSwitchesTheAccountKind) {
    QWidget* chooserPresenter = nullptr;
    UserAuthentication::regionChooser() = [&](QWidget* presenter, std::function<void()> confirm) {
        chooserPresenter = presenter;
        selectRegion(QStringLiteral("1"));
        confirm();
    };
    QPointer<LoginViewController> screen = present(new LoginViewController());
    type(screen->accountInput(), QStringLiteral("13800138000"));
    type(screen->passwordInput(), QStringLiteral("abc12345"));
    click(screen->agreementButton());
    screen->showError(UserAuthenticationError::Case::codeError);
    click(screen->areaButton());
    EXPECT_EQ(chooserPresenter, m_host.get());
    EXPECT_EQ(screen->accountType(), 2);
    EXPECT_TRUE(screen->accountInput()->text().isEmpty());
    EXPECT_TRUE(screen->passwordInput()->text().isEmpty());
    EXPECT_EQ(screen->accountInput()->placeholderString().value_or(QString()), QStringLiteral("Email address"));
    EXPECT_FALSE(screen->agreementButton()->isChecked());
    EXPECT_FALSE(shownError(*screen));
    EXPECT_EQ(screen->loginButton()->buttonState(), ButtonState::clickable); // until the next keystroke
    EXPECT_EQ(screen->areaButton()->text(), GlobalVar::shareInstance().selectedRegion()->name);
    UserAuthentication::regionChooser() = nullptr;
}

TEST_F(PasswordSignIn, DocumentLinksOpenTheBrowser) {
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    QPointer<LoginViewController> screen = present(new LoginViewController());
    clickLink(screen->agreementTextView(), QStringLiteral("privacy policy"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return sink.opened.size() == 1; }));
    EXPECT_EQ(sink.opened.front(), QUrl(QStringLiteral("https://docs.invalid/doc")));
    EXPECT_EQ(m_backend.lastRequest(QStringLiteral("/app/homePage/sysArticle"))->queryValue(QStringLiteral("type")), QStringLiteral("2"));
    clickLink(screen->agreementTextView(), QStringLiteral("user agreement"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("/app/homePage/sysArticle"), 2));
    EXPECT_EQ(m_backend.lastRequest(QStringLiteral("/app/homePage/sysArticle"))->queryValue(QStringLiteral("type")), QStringLiteral("1"));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return sink.opened.size() == 2; }));
    // An address that is no web page is not handed to the desktop; a failure shows nothing.
    m_backend.scriptEnvelope(QStringLiteral("/app/homePage/sysArticle"), 0, QStringLiteral("success"),
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("x")},
                                         {QStringLiteral("url"), QStringLiteral("file:///etc/passwd")},
                                         {QStringLiteral("longUpdateTime"), 1.0}});
    clickLink(screen->agreementTextView(), QStringLiteral("privacy policy"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("/app/homePage/sysArticle"), 3));
    drainAnswers();
    m_backend.scriptEnvelope(QStringLiteral("/app/homePage/sysArticle"), 500, QStringLiteral("nope"));
    clickLink(screen->agreementTextView(), QStringLiteral("user agreement"));
    ASSERT_TRUE(waitForRequests(QStringLiteral("/app/homePage/sysArticle"), 4));
    drainAnswers();
    EXPECT_EQ(sink.opened.size(), 2);
    EXPECT_FALSE(shownError(*screen));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(PasswordSignIn, SignUpLinkReplacesThePopup) {
    QPointer<LoginViewController> screen = present(new LoginViewController());
    clickLink(screen->signUpTextView(), QStringLiteral("Sign up"));
    flushClosed();
    EXPECT_TRUE(screen.isNull() || !screen->isVisible());
    VerifyAccountViewController* verify = shown<VerifyAccountViewController>();
    ASSERT_TRUE(verify);
    EXPECT_EQ(UserAuthentication::presenterOf(verify), m_host.get());
    clickLink(verify->loginTextView(), QStringLiteral("Log in"));
    flushClosed();
    EXPECT_TRUE(shown<LoginViewController>());
    EXPECT_FALSE(shown<VerifyAccountViewController>());
}

TEST_F(PasswordSignIn, AKeyedPlaceholderFollowsTheLanguage) {
    const LanguageType before = LanguageType::currentLanguage();
    QPointer<LoginViewController> screen = present(new LoginViewController());
    TextInputView* input = screen->passwordInput();
    input->setPlaceholderStringLocalizedKey(QStringLiteral("Select image"));
    EXPECT_EQ(input->secureTextField()->placeholderText(), QStringLiteral("Select image"));

    LanguageType::setCurrentLanguage(LanguageType(QStringLiteral("de")));
    TestUtil::processEvents();
    const QString german = input->secureTextField()->placeholderText();
    LanguageType::setCurrentLanguage(before);
    TestUtil::processEvents();
    EXPECT_EQ(german, QStringLiteral("Bild auswählen"));
    EXPECT_EQ(input->secureTextField()->placeholderText(), QStringLiteral("Select image"));
}

#include "PasswordSignInTest.moc"

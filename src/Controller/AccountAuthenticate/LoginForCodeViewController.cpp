/*
 * Signs a user in with an account and a one-time code. The Send button first runs
 * networkForVerify, which checks that the account exists, and then networkForSendCode, which
 * requests the code and starts the count-down; the login button sends account and code together.
 * The count-down object is created at the first code request and is later handed to
 * completeAuthentication. Replies hold the screen through a QPointer and stop if it is gone or its
 * popup has closed.
 */
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"

#include "AppStyle/NSColor.h"
#include "Components/CursorTextView.h"
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/StringLocalizable.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/View/SheetKeys.h"

#include <QLineEdit>
#include <QLabel>
#include <QPointer>

using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;
using ErrorCase = UserAuthenticationError::Case;

// contentView() can serve as a parent in this list because the UserAuthentication base is
// constructed before the members.
LoginForCodeViewController::LoginForCodeViewController(QWidget* parent)
    : QWidget(parent),
      UserAuthentication(this),
      m_accountInput(new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, contentView())),
      m_codeInput(new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, contentView())),
      m_resentButton(new HandCursorButton(this)),
      m_loginButton(new AuthEntureButton(contentView())),
      m_signUpTextView(new ClickableTextView(contentView())) {
    setObjectName(QStringLiteral("LoginForCodeViewController"));
    viewDidLoad();
}

// Defined here, where CountdownService is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
LoginForCodeViewController::~LoginForCodeViewController() = default;

void LoginForCodeViewController::viewDidLoad() {
    setFixedSize(912, 696);
    addLanguageChangeHandler(this);
    NetworkStatusHandling::setupNetworkStatusHandling(this);
    // The texts must be set before applyConstraints, which measures the Send button and the
    // sign-up line.
    assemblingView();
    applyConstraints();
    const bool phone = accountTypeOfSelectedRegion() == 1;
    // Type 1 is a phone number; whatever else the region gives is taken as type 2, an e-mail
    // address.
    setAccountType(phone ? 1 : 2);
    m_accountInput->setTextType(phone ? TextInputView::TextType::phone : TextInputView::TextType::email);
    // No count-down is resumed here: one stored by an earlier visit does not hold the next request.
}

// Changes the stored type and the placeholder but not the input's text type, which viewDidLoad
// sets on its own.
void LoginForCodeViewController::setAccountType(int type) {
    m_accountType = type;
    m_accountInput->setPlaceholderString(localizable(type == 1 ? QStringLiteral("Phone number") : QStringLiteral("Email address")));
}

void LoginForCodeViewController::assemblingView() {
    styleSignInBackground(this);

    assemblingAuthDefaultViews();
    connect(closeButton(), &QPushButton::clicked, this, [this]() { closeButtonTapped(); });
    setTitleText(localizable(QStringLiteral("Log in with a verification code")));
    errorTipLabel()->hide();

    QPointer<LoginForCodeViewController> weak(this);
    m_accountInput->setObjectName(QStringLiteral("accountInput"));
    // Editing the account clears an error about the phone, the e-mail or the code, as each may no
    // longer hold for the new text. Other errors are left alone by this handler.
    m_accountInput->textChanged = [weak](const QString&) {
        if (!weak) return;
        const auto& error = weak->authError();
        if (error && (*error == ErrorCase::phoneError || *error == ErrorCase::emailError || *error == ErrorCase::codeError))
            weak->showError(std::nullopt);
        weak->updateLoginStateOnInputContent();
    };

    m_codeInput->setObjectName(QStringLiteral("codeInput"));
    m_codeInput->setPlaceholderString(localizable(QStringLiteral("Verification code")));
    m_codeInput->limitText = [](const QString& text) -> std::optional<QString> { return RegisterViewController::limitCode(text); };
    // Typing a code withdraws a code error but leaves errors about the account, which this input
    // can't correct.
    m_codeInput->textChanged = [weak](const QString&) {
        if (!weak) return;
        const auto& error = weak->authError();
        if (error && *error == ErrorCase::codeError) weak->showError(std::nullopt);
        weak->updateLoginStateOnInputContent();
    };

    m_resentButton->setObjectName(QStringLiteral("resentButton"));
    setUnderlinedTitle(m_resentButton, localizable(QStringLiteral("Send")), NSColor::_F1F1F1());
    connect(m_resentButton, &QPushButton::clicked, this, [this]() { resentButtonTapped(); });

    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    styleSignInActionButton(m_loginButton, localizable(QStringLiteral("Log in")));
    m_loginButton->setButtonState(ButtonState::disable);
    connect(m_loginButton, &QPushButton::clicked, this, [this]() { loginButtonTapped(); });
    m_loginButton->setDefault(true);

    m_signUpTextView->setObjectName(QStringLiteral("signUpTextView"));
    m_signUpTextView->setDelegate(this, this);
    const QString signUp = localizable(QStringLiteral("Sign up"));
    m_signUpTextView->setText(localizable(QStringLiteral("Don't have an account?")) + QLatin1Char(' ') + signUp, {signUp});
    m_signUpTextView->textView()->setAlignment(Qt::AlignCenter);
}

void LoginForCodeViewController::applyConstraints() {
    const int w = 360;
    m_accountInput->setGeometry(0, 0, w, 48);
    m_codeInput->setGeometry(0, 68, w, 48);
    // The width comes from the button's current title, so this method has to run again whenever
    // that title changes between "Send", the count-down and "Resend".
    m_codeInput->addRightView(m_resentButton, QSize(m_resentButton->sizeHint().width(), 20), 16);
    m_loginButton->setGeometry(0, 116 + 66, w, 40);
    // The inputs end at 116, the login button covers 182 to 222 and this line starts at 234, with
    // a height of at least 14.
    m_signUpTextView->setGeometry(0, 116 + 66 + 40 + 12, w, std::max(14, m_signUpTextView->heightForWidth(w)));
}

// Called by networkForSendCode when there is no timer yet. Each callback changes the button's
// title and then lays the views out again, since the title's width has changed.
void LoginForCodeViewController::setupTimer() {
    m_timer = std::make_unique<CountdownService>(CountdownService::loginForCodeKey);
    setUnderlinedTitle(m_resentButton, localizable(QStringLiteral("Send")), NSColor::_F1F1F1());
    applyConstraints();
    QPointer<LoginForCodeViewController> weak(this);
    m_timer->countdownUpdateCallback = [weak](int left) {
        if (!weak) return;
        setCountdownTitle(weak->m_resentButton, left);
        weak->applyConstraints();
    };
    m_timer->countdownEndedCallback = [weak]() {
        if (!weak) return;
        setUnderlinedTitle(weak->m_resentButton, localizable(QStringLiteral("Resend")), NSColor::_F1F1F1());
        weak->applyConstraints();
    };
}

void LoginForCodeViewController::updateLoginStateOnInputContent() {
    const bool filled = !m_accountInput->text().isEmpty() && !m_codeInput->text().isEmpty();
    m_loginButton->setButtonState(filled ? ButtonState::clickable : ButtonState::disable);
}

// The code field is passed along just when a code went out; when waiting starts, or ends without a
// code, the helper gets null.
void LoginForCodeViewController::setSendWaiting(bool waiting, bool codeSent) {
    setSendButtonWaiting(m_resentButton, waiting, codeSent ? m_codeInput->textField() : nullptr);
}

void LoginForCodeViewController::resentButtonTapped() {
    // A tap during a running request is dropped, so one account check or code request is under way
    // at a time.
    if (isSendButtonWaiting(m_resentButton)) return;
    if (!accountValidation(m_accountType, m_accountInput->text())) {
        m_accountInput->setState(InputState::error);
        return;
    }
    networkForVerify();
}

// The outcome of this check reads the other way round: a successful reply means that the account
// is unknown, and the error that accountCheckSaysExists recognises is the one that leads on to
// sending a code.
void LoginForCodeViewController::networkForVerify() {
    // The account is copied before the request, so the code goes to the account that was checked
    // even if the user edits the input before the reply.
    const QString account = m_accountInput->text();
    const int accountType = m_accountType;
    setSendWaiting(true);
    QPointer<LoginForCodeViewController> weak(this);
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::checkAccount(accountType, account),
        [weak, accountType](const APIRetStruct<EmptyEntity>&) {
            if (!weak || weak->isAuthClosed()) return;
            weak->setSendWaiting(false);
            // Code 0: nobody has this account, so no code can sign anybody in.
            const QString text = localizable(accountType == 1 ? QStringLiteral("This phone number has not been registered.")
                                                              : QStringLiteral("This email address has not been registered."));
            weak->showError(UserAuthenticationError::serverError(text));
            weak->m_accountInput->setState(InputState::error);
        },
        [weak, account](const NetworkError& error) {
            if (!weak || weak->isAuthClosed()) return;
            // An error of another kind says nothing about the account, so the flow ends with the
            // network error text and the input isn't marked.
            if (!accountCheckSaysExists(error)) {
                weak->setSendWaiting(false);
                weak->showError(UserAuthenticationError::serverError(networkErrorText()));
                return;
            }
            // The button is still waiting at this point; networkForSendCode takes over and ends
            // that state on each of its paths.
            weak->networkForSendCode(account);
            weak->showError(std::nullopt);
        });
}

void LoginForCodeViewController::networkForSendCode(const QString& account) {
    if (!m_timer) setupTimer();
    // While a count-down runs no new code is requested. The waiting state left on by
    // networkForVerify has to be ended here, as no reply will follow to do it.
    if (m_timer->isCountdownRunning()) {
        setSendWaiting(false);
        return;
    }
    setSendWaiting(true);
    QPointer<LoginForCodeViewController> weak(this);
    Network().route<APIRetStruct<SendCode>>(
        Route::sendLoginCode(m_accountType, account),
        [weak](const APIRetStruct<SendCode>& reply) {
            if (!weak || weak->isAuthClosed()) return;
            weak->setSendWaiting(false, true);
            // Without a result, or with a time of 0 or less, no count-down starts and the next
            // request isn't held back. A time of 60 starts one of 60.
            if (reply.result && reply.result->time > 0) weak->m_timer->resetAndStart(reply.result->time);
        },
        [weak](const NetworkError& error) {
            if (!weak || weak->isAuthClosed()) return;
            weak->setSendWaiting(false);
            // Errors that don't come from the server just end the waiting; a server error also
            // shows its text and marks both inputs.
            if (!error.isServerError()) return;
            // The backend's refusal is shown without becoming the screen's error.
            weak->showErrorTip(error.errorDescription());
            weak->m_accountInput->setState(InputState::error);
            weak->m_codeInput->setState(InputState::error);
        });
}

void LoginForCodeViewController::loginButtonTapped() {
    // The button is clickable while both inputs hold text, as updateLoginStateOnInputContent
    // decides; a click in another state is ignored.
    if (m_loginButton->buttonState() != ButtonState::clickable) return;
    if (!accountValidation(m_accountType, m_accountInput->text())) {
        m_accountInput->setState(InputState::error);
        return;
    }
    networkForLoginWithCode();
}

void LoginForCodeViewController::networkForLoginWithCode() {
    const RegionFields region = selectedRegionFields();
    m_loginButton->setWaiting(true);
    QPointer<LoginForCodeViewController> weak(this);
    Network().route<APIRetStruct<User>>(
        Route::loginByCode(m_accountType, m_accountInput->text(), m_codeInput->text(), region.regionId, region.regionName),
        [weak](const APIRetStruct<User>& reply) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_loginButton->setWaiting(false);
            // The timer is lent, not handed over, and is null if no code was requested on this
            // screen, for example when the user types a code without pressing Send.
            weak->completeAuthentication(reply, weak->m_timer.get());
        },
        [weak](const NetworkError& error) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_loginButton->setWaiting(false);
            weak->showError(UserAuthenticationError::serverError(failureText(error)));
            // Just the code input is marked here, while a refused code request marks the account
            // input as well.
            weak->m_codeInput->setState(InputState::error);
        });
}

void LoginForCodeViewController::closeButtonTapped() { closeAuthPopup(); }

void LoginForCodeViewController::textView(ClickableTextView*, const QString& link) {
    // Links are told apart by their shown text, so the comparison uses the same translation that
    // assemblingView gave to the text view.
    if (link != localizable(QStringLiteral("Sign up"))) return;
    Logger::verbose(link);
    // The presenter is looked up from this screen, so the next popup is opened before this one is
    // closed.
    presentOver(presenterOf(this), new VerifyAccountViewController());
    closeAuthPopup();
}

void LoginForCodeViewController::languageChanged(const LanguageType&) { LocalizedKey::refreshLocalization(this); }

/*
 * Runs the code and password form of a sign-up or a password change, from the first code request
 * to the server's answer. Loading happens once, started by setVisible() or showEvent(): it builds
 * the fields, lays them out, takes the account type from the selected region and sets up the
 * count-down. Edits pass through the fields' filters and then updateLoginStateOnInputContent(),
 * which decides whether Confirm can be clicked. Confirming checks the password locally and sends
 * one of two requests. The mode flag picks that request, the title, the count-down key and the
 * code route, so it has to be set before loading.
 */
#include "Controller/AccountAuthenticate/RegisterViewController.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/Model/CountdownService.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewControllerPopup.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "common/GlobalVar.h"
#include "common/View/SheetKeys.h"
#include "Extensions/Typography.h"

#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>

using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;
using ErrorCase = UserAuthenticationError::Case;

namespace {
// A new password is cut to 20 characters while it is typed; nothing else is filtered.
std::optional<QString> limitPassword(const QString& text) {
    // Counted in graphemes, so a character made of several code units counts once and is not cut
    // in half. Of 23 characters the first 20 are joined again; for 20 or fewer no value is
    // returned.
    const QStringList characters = TextInputView::graphemes(text);
    if (characters.size() <= 20) return std::nullopt;
    return characters.mid(0, 20).join(QString());
}
} // namespace

// Creates the widgets but connects and places nothing; that waits for viewDidLoad(), when the
// opener has set the mode and the account. The UserAuthentication base is initialised before the
// members, which already use its contentView() as their parent.
RegisterViewController::RegisterViewController(QWidget* parent)
    : QWidget(parent),
      UserAuthentication(this),
      m_codeInput(new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, contentView())),
      m_resentButton(new HandCursorButton(this)),
      m_passwordInput(new TextInputView(TextInputView::TextInputViewMode::secureSingleline, contentView())),
      m_secureButton(new ImageToggleButton(this)),
      m_rePasswordInput(new TextInputView(TextInputView::TextInputViewMode::secureSingleline, contentView())),
      m_reSecureButton(new ImageToggleButton(this)),
      m_ruleLabel(new QLabel(localizable(QStringLiteral(
                                 "For maximum account security, your password should contain 8-20 characters, including both letters and numbers.")),
                             contentView())),
      m_backButton(new AuthEntureButton(contentView())),
      m_confirmButton(new AuthEntureButton(contentView())) {
    setObjectName(QStringLiteral("RegisterViewController"));
    setFixedSize(912, 696);
}

// Defined here, where CountdownService is a complete type: the header just declares it, and the
// unique_ptr needs the full type to delete it.
RegisterViewController::~RegisterViewController() = default;

void RegisterViewController::setVisible(bool visible) {
    // Hiding a screen that has not loaded yet builds nothing and sends no code.
    if (visible) viewDidLoad();
    QWidget::setVisible(visible);
}

// The queued call tests isVisible() again because the screen may have been hidden meanwhile, and
// with `this` as its context it is dropped if the screen is destroyed first. If the screen has
// loaded by then, viewDidLoad() returns at once.
void RegisterViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown along with a holder instead: built from the event loop, not while the window shows it.
    if (!m_loaded) QMetaObject::invokeMethod(this, [this] { if (isVisible()) viewDidLoad(); }, Qt::QueuedConnection);
}

void RegisterViewController::viewDidLoad() {
    // A second run would connect the buttons twice, replace the count-down and possibly request
    // another code.
    if (m_loaded) return;
    m_loaded = true;
    addLanguageChangeHandler(this);
    NetworkStatusHandling::setupNetworkStatusHandling(this);
    // The logger's level is left as it is, so codes and passwords never reach the run logs.
    assemblingView();
    // Comes after assemblingView(), whose texts and fonts decide the measured height of the rule
    // text and width of the Send button.
    applyConstraints();
    // Set before anything is requested, since networkForSendCode() passes this type to the server.
    m_accountType = accountTypeOfSelectedRegion();
    setupTimer();
    // Tried in both modes, ahead of the mode check, so a count-down that is still running is taken
    // up either way. After that a password change waits for a tap on Send, while a sign-up with
    // nothing to resume requests its code right away.
    const bool resumed = m_timer->resumeCountdown();
    if (m_isChangePasword) return;
    if (!resumed) networkForSendCode();
}

bool RegisterViewController::isValidPassword(const QString& password) {
    // The two lookaheads demand a letter and a digit; the class and the count restrict the whole
    // text. "abcd1234" passes, "abcdefgh" lacks a digit, "abc-1234" holds a character outside the
    // class and "abc1234" is one short.
    static const QRegularExpression rule(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9]{8,20}$"));
    return rule.match(password).hasMatch();
}

QString RegisterViewController::limitCode(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        // Compared with the ASCII range because QChar::isDigit() also accepts the digits of other
        // scripts.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    // "12 34-5678" has become "12345678" here and is cut to "123456"; a shorter result stays
    // whole.
    return digits.left(6);
}

void RegisterViewController::assemblingView() {
    styleSignInBackground(this);

    assemblingAuthDefaultViews();
    connect(closeButton(), &QPushButton::clicked, this, [this]() { closeButtonTapped(); });
    // Composed from the account as it is at loading; setAccount() merely stores its text, so a
    // later call leaves the title alone.
    setTitleText(m_isChangePasword ? localizable(QStringLiteral("Change Password")) + QLatin1Char('\n') + m_account
                                   : localizable(QStringLiteral("Verification code sent to"), m_account));
    errorTipLabel()->hide();

    // The text handlers capture this guarded pointer, which turns null once the screen is
    // destroyed, so a late call returns instead of touching freed memory.
    QPointer<RegisterViewController> weak(this);
    m_codeInput->setObjectName(QStringLiteral("codeInput"));
    m_codeInput->setPlaceholderString(localizable(QStringLiteral("Verification code")));
    // Unlike limitPassword, this filter returns a value for every text, even when nothing was
    // removed.
    m_codeInput->limitText = [](const QString& text) -> std::optional<QString> { return limitCode(text); };
    m_codeInput->textChanged = [weak](const QString&) {
        if (!weak) return;
        // Editing the code clears whichever error is shown, a server error included. It has to
        // happen before the next call, because an error that is still set keeps Confirm disabled.
        weak->showError(std::nullopt);
        weak->updateLoginStateOnInputContent();
    };

    m_resentButton->setObjectName(QStringLiteral("resentButton"));
    setUnderlinedTitle(m_resentButton, localizable(QStringLiteral("Send")), NSColor::_F1F1F1());
    connect(m_resentButton, &QPushButton::clicked, this, [this]() { resentButtonTapped(); });

    m_passwordInput->setObjectName(QStringLiteral("passwordInput"));
    m_passwordInput->textChanged = [weak](const QString&) {
        if (!weak) return;
        const auto& error = weak->authError();
        // Clears just the two errors that a new password can settle; a server error survives edits
        // of the password.
        if (error && (*error == ErrorCase::passwordFormatError || *error == ErrorCase::passwordNotMatch)) weak->showError(std::nullopt);
        weak->updateLoginStateOnInputContent();
    };
    m_passwordInput->setTextType(TextInputView::TextType::password);
    m_passwordInput->setIsSecureInput(true);
    m_passwordInput->setPlaceholderString(localizable(QStringLiteral("Password")));
    m_passwordInput->limitText = limitPassword;

    m_secureButton->setObjectName(QStringLiteral("secureButton"));
    m_secureButton->resize(18, 18);
    m_secureButton->setImageName(QStringLiteral("password_no"));
    m_secureButton->setAlternateImageName(QStringLiteral("password_yes"));
    connect(m_secureButton, &QPushButton::clicked, this, [this]() { secureButtonTapped(); });

    m_rePasswordInput->setObjectName(QStringLiteral("rePasswordInput"));
    m_rePasswordInput->textChanged = [weak](const QString&) {
        if (!weak) return;
        const auto& error = weak->authError();
        // The format error is about the first password field, so typing in this one leaves it
        // standing.
        if (error && *error == ErrorCase::passwordNotMatch) weak->showError(std::nullopt);
        weak->updateLoginStateOnInputContent();
    };
    m_rePasswordInput->setTextType(TextInputView::TextType::password);
    m_rePasswordInput->setIsSecureInput(true);
    m_rePasswordInput->setPlaceholderString(localizable(QStringLiteral("Please re-enter your password")));
    m_rePasswordInput->limitText = limitPassword;

    m_reSecureButton->setObjectName(QStringLiteral("reSecureButton"));
    m_reSecureButton->resize(18, 18);
    m_reSecureButton->setImageName(QStringLiteral("password_no"));
    m_reSecureButton->setAlternateImageName(QStringLiteral("password_yes"));
    connect(m_reSecureButton, &QPushButton::clicked, this, [this]() { reSecureButtonTapped(); });
    nameRevealButtons();

    m_ruleLabel->setObjectName(QStringLiteral("ruleLabel"));
    m_ruleLabel->setWordWrap(true);
    m_ruleLabel->setAlignment(Qt::AlignCenter);
    styleSignInLabel(m_ruleLabel, NSFont::systemFont(12), NSColor::_BABABA());

    m_backButton->setObjectName(QStringLiteral("backButton"));
    styleSignInActionButton(m_backButton, localizable(QStringLiteral("Back")));
    m_backButton->setButtonState(ButtonState::normal);
    connect(m_backButton, &QPushButton::clicked, this, [this]() { backButtonTapped(); });

    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    styleSignInActionButton(m_confirmButton, localizable(QStringLiteral("Confirm")));
    // The three fields start empty, so Confirm starts disabled until
    // updateLoginStateOnInputContent() finds them all filled.
    m_confirmButton->setButtonState(ButtonState::disable);
    connect(m_confirmButton, &QPushButton::clicked, this, [this]() { confirmButtonTapped(); });
    m_confirmButton->setDefault(true);
}

// Places everything by hand in a column 360 wide: the fields at 0, 64 and 128, the rule text at
// 190 and the buttons 21 below it. A rule text 30 high puts the buttons at 241, and their widths
// of 175 leave a gap of 10 between them.
void RegisterViewController::applyConstraints() {
    const int w = 360;
    m_codeInput->setGeometry(0, 0, w, 48);
    // The width follows the button's current title, so the layout must run again whenever that
    // title changes, as the count-down callbacks do.
    m_codeInput->addRightView(m_resentButton, QSize(m_resentButton->sizeHint().width(), 20), 16);
    m_passwordInput->setGeometry(0, 48 + 16, w, 48);
    m_passwordInput->addRightView(m_secureButton, QSize(18, 18), 16);
    m_rePasswordInput->setGeometry(0, 128, w, 48);
    m_rePasswordInput->addRightView(m_reSecureButton, QSize(18, 18), 16);
    const int ruleH = m_ruleLabel->heightForWidth(w);
    m_ruleLabel->setGeometry(0, 176 + 14, w, ruleH);
    const int buttonsTop = 176 + 14 + ruleH + 21;
    m_backButton->setGeometry(0, buttonsTop, 175, 42);
    m_confirmButton->setGeometry(w - 175, buttonsTop, 175, 42);
}

void RegisterViewController::setupTimer() {
    // Each mode counts under its own key, so the wait after a sign-up code is not taken up by a
    // password change.
    m_timer = std::make_unique<CountdownService>(m_isChangePasword ? CountdownService::changePasswordKey : CountdownService::registerKey);
    QPointer<RegisterViewController> weak(this);
    m_timer->countdownUpdateCallback = [weak](int left) {
        if (!weak) return;
        setCountdownTitle(weak->m_resentButton, left);
        weak->applyConstraints();
    };
    m_timer->countdownEndedCallback = [weak]() {
        if (!weak) return;
        // The first title is "Send"; once a count-down has ended the button offers "Resend"
        // instead.
        setUnderlinedTitle(weak->m_resentButton, localizable(QStringLiteral("Resend")), NSColor::_F1F1F1());
        weak->applyConstraints();
    };
}

void RegisterViewController::updateLoginStateOnInputContent() {
    // Tests for emptiness alone; format and equality wait for confirmButtonTapped(), so a
    // half-typed password raises no error.
    const bool ready = !authError() && !m_codeInput->text().isEmpty() && !m_passwordInput->text().isEmpty() &&
                       !m_rePasswordInput->text().isEmpty();
    m_confirmButton->setButtonState(ready ? ButtonState::clickable : ButtonState::disable);
}

void RegisterViewController::resentButtonTapped() {
    if (!isSendButtonWaiting(m_resentButton)) networkForSendCode();
}

void RegisterViewController::networkForSendCode() {
    // The password change passes just the account type, while the sign-up also names the account
    // that is to receive the code.
    const Route route = m_isChangePasword ? Route::sendUpdatePassCode(m_accountType) : Route::sendRegCode(m_accountType, m_account);
    // One request at a time: the Send button waits for its answer.
    setSendButtonWaiting(m_resentButton, true, nullptr);
    QPointer<RegisterViewController> weak(this);
    Network().route<APIRetStruct<SendCode>>(
        route,
        [weak](const APIRetStruct<SendCode>& reply) {
            // The answer can arrive after the screen was closed or destroyed; it is then ignored.
            if (!weak || weak->isAuthClosed()) return;
            setSendButtonWaiting(weak->m_resentButton, false, weak->m_codeInput->textField());
            // The count-down runs from the time the server gives. A reply without a result starts
            // none, and the button is already released for another try.
            if (reply.result) weak->m_timer->resetAndStart(reply.result->time);
        },
        [weak](const NetworkError&) {
            if (!weak || weak->isAuthClosed()) return;
            setSendButtonWaiting(weak->m_resentButton, false, nullptr);
        });
}

// A checkable button toggles before it emits `clicked`, so isChecked() is the new state: checked
// reveals the text, unchecked masks it.
void RegisterViewController::secureButtonTapped() { m_passwordInput->setIsSecureInput(!m_secureButton->isChecked()); }

void RegisterViewController::reSecureButtonTapped() { m_rePasswordInput->setIsSecureInput(!m_reSecureButton->isChecked()); }

void RegisterViewController::confirmButtonTapped() {
    if (m_confirmButton->buttonState() != ButtonState::clickable) return;
    // Checking the first field is enough, because the comparison below forces the second to be
    // equal. "abcd1234" with "abcd1235" gets past this test and stops at the next, which marks
    // both fields.
    if (!isValidPassword(m_passwordInput->text())) {
        showError(ErrorCase::passwordFormatError);
        m_passwordInput->setState(InputState::error);
        return;
    }
    if (m_passwordInput->text() != m_rePasswordInput->text()) {
        showError(ErrorCase::passwordNotMatch);
        m_passwordInput->setState(InputState::error);
        m_rePasswordInput->setState(InputState::error);
        return;
    }
    if (m_isChangePasword) networkForChangePassword();
    else networkForRegister();
}

void RegisterViewController::networkForRegister() {
    // Having no selected region is allowed: its value and name are then sent as empty strings.
    const std::optional<OVRegionModel> region = GlobalVar::shareInstance().selectedRegion();
    m_confirmButton->setWaiting(true);
    QPointer<RegisterViewController> weak(this);
    Network().route<APIRetStruct<User>>(
        Route::register_(m_accountType, m_account, m_passwordInput->text(), m_codeInput->text(),
                         region ? region->value : QString(), region ? region->name : QString(), m_subscribe),
        [weak](const APIRetStruct<User>& reply) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_confirmButton->setWaiting(false);
            // The count-down is lent as a plain pointer; this screen keeps owning it.
            weak->completeAuthentication(reply, weak->m_timer.get());
        },
        [weak](const NetworkError& error) {
            if (weak && !weak->isAuthClosed()) weak->finalRequestFailed(error);
        });
}

void RegisterViewController::networkForChangePassword() {
    m_confirmButton->setWaiting(true);
    QPointer<RegisterViewController> weak(this);
    // The account itself is not passed, just its type, the new password and the code.
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::updatePass(m_accountType, m_passwordInput->text(), m_codeInput->text()),
        [weak](const APIRetStruct<EmptyEntity>&) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_confirmButton->setWaiting(false);
            // The code has been used, so its count-down is ended before the popup closes.
            weak->m_timer->stop();
            weak->closeAuthPopup();
        },
        [weak](const NetworkError& error) {
            if (weak && !weak->isAuthClosed()) weak->finalRequestFailed(error);
        });
}

void RegisterViewController::finalRequestFailed(const NetworkError& error) {
    // Releases Confirm before the error is shown, as the waiting state was set when the request
    // was sent.
    m_confirmButton->setWaiting(false);
    showError(UserAuthenticationError::serverError(failureText(error)));
}

void RegisterViewController::closeButtonTapped() { closeAuthPopup(); }

// In a sign-up the account screen was left open when this one was presented, so closing is all
// that going back takes.
void RegisterViewController::backButtonTapped() { closeAuthPopup(); }

void RegisterViewController::nameRevealButtons() {
    // The two eyes are told apart by the field each one shows: "Show password: Password".
    const QString show = localizable(QStringLiteral("Show password"));
    m_secureButton->setAccessibleName(captioned(show, localizable(QStringLiteral("Password"))));
    m_reSecureButton->setAccessibleName(captioned(show, localizable(QStringLiteral("Please re-enter your password"))));
}

void RegisterViewController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    // These names are joined from two translated texts, so they are composed again in the new
    // language after the general refresh.
    nameRevealButtons();
}

/*
 * Signs a user in with an account and a password. The selected region decides whether the account
 * is a phone number or an e-mail address, and choosing another region runs through setAccountType,
 * which resets the form. A login passes the account check and the agreement box before
 * networkForLogin sends it; the reply goes to completeAuthentication or marks the inputs. Other
 * links lead to the code sign-in, to registration and to the two legal texts.
 */
#include "Controller/AccountAuthenticate/LoginViewController.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/CursorTextView.h"
#include "Components/HandCursorButton.h"
#include "Controller/AccountAuthenticate/LoginForCodeViewController.h"
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/StringLocalizable.h"
#include "Network/NetworkManager.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/View/SheetKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;

LoginViewController::LoginViewController(QWidget* parent)
    : QWidget(parent),
      UserAuthentication(this),
      m_accountInput(new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, contentView())),
      m_passwordInput(new TextInputView(TextInputView::TextInputViewMode::secureSingleline, contentView())),
      m_agreementButton(new ImageToggleButton(contentView())),
      m_agreementTextView(new ClickableTextView(contentView())),
      m_secureButton(new ImageToggleButton(this)),
      m_forgetPasswordButton(new HandCursorButton(contentView())),
      m_loginButton(new AuthEntureButton(contentView())),
      m_signUpTextView(new ClickableTextView(contentView())),
      m_areaLabel(new QLabel(contentView())),
      m_areaButton(new QPushButton(contentView())),
      m_areaRow(new QWidget(contentView())) {
    setObjectName(QStringLiteral("LoginViewController"));
    viewDidLoad();
}

void LoginViewController::viewDidLoad() {
    addLanguageChangeHandler(this);
    NetworkStatusHandling::setupNetworkStatusHandling(this);
    // The logger's level is left as it is: a verbose level would put the typed account into the
    // run logs, which travel with feedback.
    setFixedSize(912, 696);
    // The views need their texts and images before applyConstraints measures them; setAccountType
    // comes last because it writes to the finished inputs and the agreement box.
    assemblingView();
    applyConstraints();
    setAccountType(accountTypeOfSelectedRegion());
    observeAuthenticationSucceed();
}

// Both inputs are emptied when the type really changes, since a phone number is no use as an
// e-mail address. Going from 1 to 2 clears them; choosing another region of the same type keeps
// what was typed. The rest of the form is reset in both cases.
void LoginViewController::setAccountType(int type) {
    if (type != m_accountType) {
        m_accountInput->setText(QString());
        m_passwordInput->setText(QString());
    }
    m_accountType = type;
    updateUIOnAccountType();
}

// Type 1 sets the account input up for a phone number, another value for an e-mail address. Errors
// are withdrawn and the agreement box is unticked, so the user has to agree again after choosing a
// region.
void LoginViewController::updateUIOnAccountType() {
    if (m_accountType == 1) {
        m_accountInput->setPlaceholderString(localizable(QStringLiteral("Phone number")));
        m_accountInput->setTextType(TextInputView::TextType::phone);
    } else {
        m_accountInput->setPlaceholderString(localizable(QStringLiteral("Email address")));
        m_accountInput->setTextType(TextInputView::TextType::email);
    }
    m_accountInput->setState(InputState::normal);
    m_passwordInput->setState(InputState::normal);
    showError(std::nullopt);
    m_agreementButton->setChecked(false);
    // A login refused for want of agreement swaps the unticked image for agreement_tip, so the
    // normal one is put back here. setChecked doesn't emit clicked, so agreementButtonTapped isn't
    // run by this reset.
    m_agreementButton->setImageName(QStringLiteral("radio_default"));
}

void LoginViewController::assemblingView() {
    styleSignInBackground(this);

    assemblingAuthDefaultViews();
    connect(closeButton(), &QPushButton::clicked, this, [this]() { closeButtonTapped(); });
    setTitleText(localizable(QStringLiteral("Log in")));
    errorTipLabel()->hide();

    QPointer<LoginViewController> weak(this);
    m_accountInput->setObjectName(QStringLiteral("accountInput"));
    m_accountInput->textChanged = [weak](const QString&) {
        if (weak) weak->updateLoginStateOnInputContent();
    };

    m_passwordInput->setObjectName(QStringLiteral("passwordInput"));
    m_passwordInput->textChanged = [weak](const QString&) {
        if (weak) weak->updateLoginStateOnInputContent();
    };
    m_passwordInput->setTextType(TextInputView::TextType::password);
    // The password starts hidden, which matches the unticked m_secureButton; secureButtonTapped
    // relies on the two agreeing from the start.
    m_passwordInput->setIsSecureInput(true);
    m_passwordInput->setPlaceholderString(localizable(QStringLiteral("Password")));

    m_secureButton->setObjectName(QStringLiteral("secureButton"));
    LocalizedKey::setAccessibleNameLocalizedKey(m_secureButton, QStringLiteral("Show password"));
    m_secureButton->resize(18, 18);
    m_secureButton->setImageName(QStringLiteral("password_no"));
    m_secureButton->setAlternateImageName(QStringLiteral("password_yes"));
    connect(m_secureButton, &QPushButton::clicked, this, [this]() { secureButtonTapped(); });

    m_forgetPasswordButton->setObjectName(QStringLiteral("forgetPasswordButton"));
    setUnderlinedTitle(m_forgetPasswordButton, localizable(QStringLiteral("Forgot password")), NSColor::_BABABA());
    connect(m_forgetPasswordButton, &QPushButton::clicked, this, [this]() { forgetButtonTapped(); });

    m_agreementButton->setObjectName(QStringLiteral("agreementButton"));
    // This call takes the untranslated key, while setText further down takes the translated
    // sentence.
    nameAgreementButton(m_agreementButton, m_agreementTextView, QStringLiteral("Read and agree to the Tarvo privacy policy and user agreement."));
    m_agreementButton->resize(16, 16);
    m_agreementButton->setImageName(QStringLiteral("radio_default"));
    m_agreementButton->setAlternateImageName(QStringLiteral("radio_select"));
    connect(m_agreementButton, &QPushButton::clicked, this, [this]() { agreementButtonTapped(); });

    m_agreementTextView->setObjectName(QStringLiteral("agreementTextView"));
    m_agreementTextView->setDelegate(this, this);
    // The listed phrases become the links. Each translation has to occur in the translated
    // sentence word for word, and textView compares the clicked link with the same translations.
    m_agreementTextView->setText(localizable(QStringLiteral("Read and agree to the Tarvo privacy policy and user agreement.")),
                                 {localizable(QStringLiteral("privacy policy")), localizable(QStringLiteral("user agreement"))});

    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    styleSignInActionButton(m_loginButton, localizable(QStringLiteral("Log in")));
    connect(m_loginButton, &QPushButton::clicked, this, [this]() { loginButtonTapped(); });
    m_loginButton->setDefault(true);
    // Unfilled inputs give the normal state on this screen, here and in
    // updateLoginStateOnInputContent, where the code sign-in uses disable.
    m_loginButton->setButtonState(ButtonState::normal);

    m_signUpTextView->setObjectName(QStringLiteral("signUpTextView"));
    m_signUpTextView->setDelegate(this, this);
    m_signUpTextView->textView()->setAlignment(Qt::AlignCenter);
    const QString signUp = localizable(QStringLiteral("Sign up"));
    m_signUpTextView->setText(localizable(QStringLiteral("Don't have an account?")) + QLatin1Char(' ') + signUp, {signUp});
    m_signUpTextView->textView()->setAlignment(Qt::AlignCenter);

    assembleRegionRow(m_areaRow, m_areaLabel, m_areaButton);
    connect(m_areaButton, &QPushButton::clicked, this, [this]() { areaButtonTapped(); });
}

// Lays the views out from top to bottom, each position following from the measured height of the
// texts above it. It must run again when one of those sizes changes, as refreshAreaButton does
// after a new region name.
void LoginViewController::applyConstraints() {
    const int w = 360;
    m_accountInput->setGeometry(0, 0, w, 48);
    m_passwordInput->setGeometry(0, 68, w, 48);
    m_passwordInput->addRightView(m_secureButton, QSize(18, 18), 16);
    m_forgetPasswordButton->adjustSize();
    // The link is sized to its title first, so that its right edge can be aligned with the inputs.
    m_forgetPasswordButton->move(w - m_forgetPasswordButton->width(), 116 + 10);
    m_agreementButton->setGeometry(16, 116 + 38, 16, 16);
    const int textX = 16 + 16 + 5;
    const int textH = m_agreementTextView->heightForWidth(w - textX);
    // The text is centred on the middle of the 16-high box, y = 162. A text 32 high starts at 146;
    // one of a single line, 16 high, starts at 154, level with the box.
    m_agreementTextView->setGeometry(textX, 116 + 38 + 8 - textH / 2, w - textX, textH);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A text from 146 with a
    // height of 32 has its bottom at 177, so the login button starts at 178 + 24 = 202.
    const int buttonTop = m_agreementTextView->geometry().bottom() + 1 + 24;
    m_loginButton->setGeometry(0, buttonTop, w, 40);
    const int signUpH = std::max(14, m_signUpTextView->heightForWidth(w));
    m_signUpTextView->setGeometry(0, buttonTop + 40 + 12, w, signUpH);
    m_areaRow->adjustSize();
    const int rowW = m_areaRow->sizeHint().width();
    m_areaRow->setGeometry((w - rowW) / 2, buttonTop + 40 + 12 + signUpH + 51, rowW, 20);
}

void LoginViewController::refreshAreaButton() {
    refreshRegionButton(m_areaButton);
    applyConstraints();
}

void LoginViewController::updateLoginStateOnInputContent() {
    const bool filled = !m_accountInput->text().isEmpty() && !m_passwordInput->text().isEmpty();
    m_loginButton->setButtonState(filled ? ButtonState::clickable : ButtonState::normal);
}

void LoginViewController::closeButtonTapped() { closeAuthPopup(); }

// The account is checked before the agreement, so a user with both wrong sees the account marked
// first. Nothing is sent until both checks pass.
void LoginViewController::loginButtonTapped() {
    if (!accountValidation(m_accountType, m_accountInput->text())) {
        m_accountInput->setState(InputState::error);
        return;
    }
    if (!m_agreementButton->isChecked()) {
        m_agreementButton->setImageName(QStringLiteral("agreement_tip"));
        showError(UserAuthenticationError::Case::agreementError);
        return;
    }
    networkForLogin();
}

void LoginViewController::networkForLogin() {
    const RegionFields region = selectedRegionFields();
    m_loginButton->setWaiting(true);
    QPointer<LoginViewController> weak(this);
    Network().route<APIRetStruct<User>>(
        Route::loginByPassword(m_accountType, m_accountInput->text(), m_passwordInput->text(), region.regionId, region.regionName),
        [weak](const APIRetStruct<User>& reply) {
            // The popup may have been closed while the object still exists, so both the pointer
            // and isAuthClosed() are tested before a view is touched.
            if (!weak || weak->isAuthClosed()) return;
            weak->m_loginButton->setWaiting(false);
            // There is no count-down on this screen, so no timer is passed.
            weak->completeAuthentication(reply, nullptr);
        },
        [weak](const NetworkError& error) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_loginButton->setWaiting(false);
            weak->showError(UserAuthenticationError::serverError(failureText(error)));
            // Both inputs are marked whatever the failure was; the text from failureText tells the
            // user the reason.
            weak->m_accountInput->setState(InputState::error);
            weak->m_passwordInput->setState(InputState::error);
        });
}

// A ticked button means that the password is shown, so the secure mode is its opposite.
void LoginViewController::secureButtonTapped() { m_passwordInput->setIsSecureInput(!m_secureButton->isChecked()); }

void LoginViewController::agreementButtonTapped() {
    // Ticking the box withdraws the shown error, whichever it is; unticking leaves the error area
    // as it was.
    if (m_agreementButton->isChecked()) showError(std::nullopt);
    updateLoginStateOnInputContent();
}

void LoginViewController::forgetButtonTapped() {
    // This popup isn't closed here, while the "Sign up" link closes it after opening the next one.
    presentOver(presenterOf(this), new LoginForCodeViewController());
}

void LoginViewController::areaButtonTapped() {
    const auto& chooser = regionChooser();
    // The chooser is a function set from elsewhere; while there is none, a tap on the region
    // button does nothing.
    if (!chooser) return;
    QPointer<LoginViewController> weak(this);
    chooser(presenterOf(this), [weak]() {
        if (!weak || weak->isAuthClosed()) return;
        // The account type has to follow the region just chosen, so it is read again here, and the
        // button is refreshed last because its new name changes the width of the centred row.
        weak->setAccountType(accountTypeOfSelectedRegion());
        weak->updateUIOnAccountType();
        weak->refreshAreaButton();
    });
}

void LoginViewController::textView(ClickableTextView* view, const QString& link) {
    if (link == localizable(QStringLiteral("privacy policy"))) {
        Logger::verbose(link);
        openArticle(this, view, link, QStringLiteral("2"));
    } else if (link == localizable(QStringLiteral("user agreement"))) {
        Logger::verbose(link);
        openArticle(this, view, link, QStringLiteral("1"));
    } else if (link == localizable(QStringLiteral("Sign up"))) {
        Logger::verbose(link);
        // The new popup is opened while this screen can still be asked for its presenter; closing
        // comes last.
        presentOver(presenterOf(this), new VerifyAccountViewController());
        closeAuthPopup();
    }
}

void LoginViewController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    refreshRegionButton(m_areaButton);
}

/*
 * Takes the phone number or email address of a new account, has the server check that it is free
 * and opens the code and password screen for it. The selected region decides the account type,
 * which in turn sets the placeholder, the title, the layout and whether the subscription box is
 * shown. The Next button leads through two local checks, the account's format and the agreement,
 * before the request is sent. Links in the texts lead to the login screen or to the legal
 * articles. All answers and callbacks that arrive late are dropped once the screen is closed.
 */
#include "Controller/AccountAuthenticate/VerifyAccountViewController.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/CursorTextView.h"
#include "Controller/AccountAuthenticate/LoginViewController.h"
#include "Controller/AccountAuthenticate/RegisterViewController.h"
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/NetworkStatusHandling.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/View/SheetKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

using InputState = TextInputView::TextInputViewState;
using ButtonState = AuthEntureButton::ButtonState;

// Loads at once, unlike RegisterViewController, because nothing has to be set by the opener first.
VerifyAccountViewController::VerifyAccountViewController(QWidget* parent)
    : QWidget(parent),
      UserAuthentication(this),
      m_accountInput(new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, contentView())),
      m_agreementButton(new ImageToggleButton(contentView())),
      m_agreementTextView(new ClickableTextView(contentView())),
      m_subscribeButton(new ImageToggleButton(contentView())),
      m_subscribeLabel(new QLabel(localizable(QStringLiteral(
                                      "I’d like to receive messages from Tarvo about product, promotions and more. (You can unsubscribe from messages by the ways set forth in the Privacy Policy.)")),
                                  contentView())),
      m_nextButton(new AuthEntureButton(contentView())),
      m_loginTextView(new ClickableTextView(contentView())),
      m_areaLabel(new QLabel(contentView())),
      m_areaButton(new QPushButton(contentView())),
      m_areaRow(new QWidget(contentView())) {
    setObjectName(QStringLiteral("VerifyAccountViewController"));
    viewDidLoad();
}

void VerifyAccountViewController::viewDidLoad() {
    addLanguageChangeHandler(this);
    NetworkStatusHandling::setupNetworkStatusHandling(this);
    // The logger's level is left as it is, so the typed account does not reach the run logs.
    setFixedSize(912, 696);
    // The order matters: setAccountType() fills in the title and placeholder and lays the widgets
    // out again, so they must be assembled by then. It does this even when the type equals the
    // initial one.
    assemblingView();
    applyConstraints();
    setAccountType(accountTypeOfSelectedRegion());
    observeAuthenticationSucceed();
}

void VerifyAccountViewController::setAccountType(int type) {
    // Set in code: the input's change handler does not run, so Next keeps its look.
    if (type != m_accountType) m_accountInput->setText(QString());
    // Stored before the update, which reads it. The text above is cleared only when the type
    // changes, so moving between two regions of the same type keeps what was typed.
    m_accountType = type;
    updateUIOnAccountType();
}

// Type 1 means a phone number; any other value is treated as email, the one case that offers the
// subscription. Each run also withdraws the agreement, so the user has to tick it again after
// choosing a region.
void VerifyAccountViewController::updateUIOnAccountType() {
    const bool phone = m_accountType == 1;
    const QString title = localizable(phone ? QStringLiteral("Please enter your phone number") : QStringLiteral("Please enter your email address"));
    m_accountInput->setPlaceholderString(localizable(phone ? QStringLiteral("Phone number") : QStringLiteral("Email address")));
    // Only the screen's own title: the main window keeps its title bar text.
    setTitleText(title);
    m_accountInput->setTextType(phone ? TextInputView::TextType::phone : TextInputView::TextType::email);
    m_subscribeLabel->setVisible(!phone);
    m_subscribeButton->setVisible(!phone);
    showError(std::nullopt);
    m_agreementButton->setChecked(false);
    // loginButtonTapped() may have replaced this image with "agreement_tip"; the plain one is put
    // back here.
    m_agreementButton->setImageName(QStringLiteral("radio_default"));
    // Keeps a hidden box from carrying a tick over: networkForVerify() reads it for phone accounts
    // too and must find it unchecked there.
    m_subscribeButton->setChecked(false);
    // The distance from the agreement to Next depends on the type, so the layout has to follow.
    applyConstraints();
}

void VerifyAccountViewController::assemblingView() {
    styleSignInBackground(this);

    assemblingAuthDefaultViews();
    connect(closeButton(), &QPushButton::clicked, this, [this]() { closeButtonTapped(); });
    errorTipLabel()->hide();

    QPointer<VerifyAccountViewController> weak(this);
    m_accountInput->setObjectName(QStringLiteral("accountInput"));
    // Typing affects just the look of Next; the account's format is checked when Next is clicked.
    m_accountInput->textChanged = [weak](const QString&) {
        if (weak) weak->updateLoginStateOnInputContent();
    };

    m_agreementButton->setObjectName(QStringLiteral("agreementButton"));
    nameAgreementButton(m_agreementButton, m_agreementTextView, QStringLiteral("Read and agree to the Tarvo privacy policy and user agreement."));
    LocalizedKey::setAccessibleNameLocalizedKey(
        m_subscribeButton,
        QStringLiteral("I’d like to receive messages from Tarvo about product, promotions and more. (You can unsubscribe from messages by the ways set forth in the Privacy Policy.)"));
    m_agreementButton->resize(16, 16);
    m_agreementButton->setImageName(QStringLiteral("radio_default"));
    m_agreementButton->setAlternateImageName(QStringLiteral("radio_select"));
    connect(m_agreementButton, &QPushButton::clicked, this, [this]() { agreementButtonTapped(); });

    m_agreementTextView->setObjectName(QStringLiteral("agreementTextView"));
    m_agreementTextView->setDelegate(this, this);
    // The link texts are translated separately from the sentence and must occur in it word for
    // word. textView() later recognises a clicked link by the same translations.
    m_agreementTextView->setText(localizable(QStringLiteral("Read and agree to the Tarvo privacy policy and user agreement.")),
                                 {localizable(QStringLiteral("privacy policy")), localizable(QStringLiteral("user agreement"))});

    m_subscribeButton->setObjectName(QStringLiteral("subscribeButton"));
    m_subscribeButton->resize(16, 16);
    m_subscribeButton->setImageName(QStringLiteral("radio_default"));
    m_subscribeButton->setAlternateImageName(QStringLiteral("radio_select"));
    connect(m_subscribeButton, &QPushButton::clicked, this, [this]() { subscribeButtonTapped(); });
    // Hidden until updateUIOnAccountType() knows the type; the label below is treated alike.
    m_subscribeButton->hide();

    m_subscribeLabel->setObjectName(QStringLiteral("subscribeLabel"));
    // Read once, as the name of its box.
    ViewAccessibility::setCaption(m_subscribeLabel, m_subscribeButton);
    m_subscribeLabel->setWordWrap(true);
    // The light font is optional, so the label's own font steps in when it is not available.
    styleSignInLabel(m_subscribeLabel, NSFont::pingFangeScLight(10).value_or(m_subscribeLabel->font()), NSColor::_BABABA());
    m_subscribeLabel->hide();

    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    styleSignInActionButton(m_nextButton, localizable(QStringLiteral("Next")));
    m_nextButton->setButtonState(ButtonState::normal);
    connect(m_nextButton, &QPushButton::clicked, this, [this]() { loginButtonTapped(); });
    m_nextButton->setDefault(true);

    m_loginTextView->setObjectName(QStringLiteral("loginTextView"));
    m_loginTextView->setDelegate(this, this);
    const QString logIn = localizable(QStringLiteral("Log in"));
    m_loginTextView->setText(localizable(QStringLiteral("Already have an account?")) + QLatin1Char(' ') + logIn, {logIn});
    m_loginTextView->textView()->setAlignment(Qt::AlignCenter);

    assembleRegionRow(m_areaRow, m_areaLabel, m_areaButton);
    connect(m_areaButton, &QPushButton::clicked, this, [this]() { areaButtonTapped(); });
}

// Stacks the widgets by hand in a column 360 wide, from top to bottom, each place derived from the
// one above. It is run again when the account type or the region's name changes.
void VerifyAccountViewController::applyConstraints() {
    const int w = 360;
    m_accountInput->setGeometry(0, 0, w, 48);
    m_agreementButton->setGeometry(16, 48 + 16, 16, 16);
    const int textX = 16 + 16 + 5;
    const int textH = m_agreementTextView->heightForWidth(w - textX);
    // Centres the text on the middle of its box, at 48 + 16 + 8 = 72. A text 30 high starts at 57
    // and ends at 87.
    m_agreementTextView->setGeometry(textX, 48 + 16 + 8 - textH / 2, w - textX, textH);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the 1.
    const int agreementBottom = m_agreementTextView->geometry().bottom() + 1;
    // The two check boxes' texts start in one column (the agreement's text view draws its text from
    // its very edge, as the label does).
    const int labelX = textX;
    const int labelH = m_subscribeLabel->heightForWidth(w - labelX);
    m_subscribeLabel->setGeometry(labelX, agreementBottom + 10, w - labelX, labelH);
    m_subscribeButton->setGeometry(16, agreementBottom + 10 + labelH / 2 - 8, 16, 16);
    // Email accounts need the larger gap for the subscription text in between. With the agreement
    // ending at 87, Next starts at 140 for a phone number and at 163 for an email address.
    const int nextTop = agreementBottom + (m_accountType == 1 ? 53 : 76);
    m_nextButton->setGeometry(0, nextTop, w, 40);
    const int loginH = std::max(14, m_loginTextView->heightForWidth(w));
    m_loginTextView->setGeometry(0, nextTop + 40 + 30, w, loginH);
    // The row's width depends on the region's name, so it is measured afresh before being centred:
    // a row 120 wide starts at 120.
    m_areaRow->adjustSize();
    const int rowW = m_areaRow->sizeHint().width();
    m_areaRow->setGeometry((w - rowW) / 2, nextTop + 40 + 30 + loginH + 51, rowW, 20);
}

void VerifyAccountViewController::refreshAreaButton() {
    refreshRegionButton(m_areaButton);
    // A new region name changes the row's width, so it has to be centred again.
    applyConstraints();
}

void VerifyAccountViewController::updateLoginStateOnInputContent() {
    // This state is a visual hint: loginButtonTapped() does not consult it and validates the input
    // itself.
    m_nextButton->setButtonState(m_accountInput->text().isEmpty() ? ButtonState::normal : ButtonState::clickable);
}

void VerifyAccountViewController::agreementButtonTapped() {
    // A fresh tick clears the shown error; removing the tick leaves the error as it is.
    if (m_agreementButton->isChecked()) showError(std::nullopt);
    updateLoginStateOnInputContent();
}

// Nothing to do on a tap: the box keeps its own state, which networkForVerify() reads when the
// answer arrives.
void VerifyAccountViewController::subscribeButtonTapped() {}

void VerifyAccountViewController::closeButtonTapped() { closeAuthPopup(); }

void VerifyAccountViewController::loginButtonTapped() {
    // The account comes first, so with both an invalid account and a missing agreement just the
    // input is marked. No request leaves before both checks pass.
    if (!accountValidation(m_accountType, m_accountInput->text())) {
        m_accountInput->setState(InputState::error);
        return;
    }
    if (!m_agreementButton->isChecked()) {
        // Replaces the image of the unchecked state to draw attention to the box; a ticked box
        // shows its alternate image instead.
        m_agreementButton->setImageName(QStringLiteral("agreement_tip"));
        showError(UserAuthenticationError::Case::agreementError);
        return;
    }
    networkForVerify();
}

void VerifyAccountViewController::networkForVerify() {
    // Copied now and captured by the answer, so the next screen gets the account that was checked
    // even if the field is edited while the request runs.
    const QString account = m_accountInput->text();
    m_nextButton->setWaiting(true);
    QPointer<VerifyAccountViewController> weak(this);
    Network().route<APIRetStruct<EmptyEntity>>(
        Route::checkAccount(m_accountType, account),
        [weak, account](const APIRetStruct<EmptyEntity>&) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_nextButton->setWaiting(false);
            // The account is free: the second step opens over the same parent; this one stays.
            auto* next = new RegisterViewController();
            // Both values must be set before presentOver(): the new screen loads when first shown,
            // and loading puts the account in its title and may request a code for it at once. The
            // mode flag stays false, which means sign-up.
            next->setAccount(account);
            next->setSubscribe(weak->m_subscribeButton->isChecked());
            presentOver(presenterOf(weak), next);
        },
        [weak](const NetworkError& error) {
            if (!weak || weak->isAuthClosed()) return;
            weak->m_nextButton->setWaiting(false);
            // The server's own text is used when it reports that the account exists; other
            // failures get the general network text. Either way the input is marked.
            const QString text = accountCheckSaysExists(error) ? failureText(error) : networkErrorText();
            weak->showError(UserAuthenticationError::serverError(text));
            weak->m_accountInput->setState(InputState::error);
        });
}

void VerifyAccountViewController::areaButtonTapped() {
    const auto& chooser = regionChooser();
    // Without an installed chooser the button does nothing.
    if (!chooser) return;
    QPointer<VerifyAccountViewController> weak(this);
    chooser(presenterOf(this), [weak]() {
        if (!weak || weak->isAuthClosed()) return;
        // The type is applied before the row is refreshed, so the final layout uses both the new
        // type and the new region name.
        weak->setAccountType(accountTypeOfSelectedRegion());
        weak->updateUIOnAccountType();
        weak->refreshAreaButton();
    });
}

void VerifyAccountViewController::textView(ClickableTextView* view, const QString& link) {
    // The clicked link arrives as its displayed text, so it is compared with the translations in
    // the current language.
    if (link == localizable(QStringLiteral("Log in"))) {
        Logger::verbose(link);
        // The login screen is opened before this one closes, while this screen can still be used
        // to find the presenter.
        presentOver(presenterOf(this), new LoginViewController());
        closeAuthPopup();
    } else if (link == localizable(QStringLiteral("privacy policy"))) {
        Logger::verbose(link);
        openArticle(this, view, link, QStringLiteral("2"));
    } else if (link == localizable(QStringLiteral("user agreement"))) {
        Logger::verbose(link);
        openArticle(this, view, link, QStringLiteral("1"));
    }
}

void VerifyAccountViewController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    // The region button is filled by its own helper, so it is refreshed separately. The account
    // type is not applied again here, which would clear the agreement tick.
    refreshRegionButton(m_areaButton);
}

#pragma once
#include "Components/ClickableTextView.h"
#include "Components/Languageable.h"
#include "Controller/AccountAuthenticate/Model/SignInRecords.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"

#include <QWidget>
#include <functional>

class AuthEntureButton;
class HandCursorButton;
class ImageToggleButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class TextInputView;

// The password sign-in screen, shown as a popup over the main window. The account is a phone
// number or an e-mail address by the selected region. From here the user also reaches the
// verification-code sign-in ("Forgot password"), the sign-up account check and the region chooser.
class LoginViewController : public QWidget,
                            public UserAuthentication,
                            public Languageable,
                            public ClickableTextViewDelegate {
    Q_OBJECT
public:
    using SysArticle = ::SysArticle;

    explicit LoginViewController(QWidget* parent = nullptr);

    // 1 phone account, 2 e-mail account. A different value empties both inputs; every assignment
    // applies the account type's look.
    int accountType() const { return m_accountType; }
    void setAccountType(int type);

    TextInputView* accountInput() const { return m_accountInput; }
    TextInputView* passwordInput() const { return m_passwordInput; }
    ImageToggleButton* agreementButton() const { return m_agreementButton; }
    ClickableTextView* agreementTextView() const { return m_agreementTextView; }
    ImageToggleButton* secureButton() const { return m_secureButton; }
    HandCursorButton* forgetPasswordButton() const { return m_forgetPasswordButton; }
    AuthEntureButton* loginButton() const { return m_loginButton; }
    ClickableTextView* signUpTextView() const { return m_signUpTextView; }
    QLabel* areaLabel() const { return m_areaLabel; }
    QPushButton* areaButton() const { return m_areaButton; }

    void textView(ClickableTextView* view, const QString& clickedOnLink) override;
    void languageChanged(const LanguageType& type) override;

private:
    void viewDidLoad();
    void assemblingView();
    void applyConstraints();
    void refreshAreaButton();
    void updateUIOnAccountType();
    void updateLoginStateOnInputContent();
    void networkForLogin();

    void closeButtonTapped();
    void loginButtonTapped();
    void forgetButtonTapped();
    void secureButtonTapped();
    void agreementButtonTapped();
    void areaButtonTapped();

    int m_accountType = 1;
    TextInputView* m_accountInput;
    TextInputView* m_passwordInput;
    ImageToggleButton* m_agreementButton;
    ClickableTextView* m_agreementTextView;
    ImageToggleButton* m_secureButton;
    HandCursorButton* m_forgetPasswordButton;
    AuthEntureButton* m_loginButton;
    ClickableTextView* m_signUpTextView;
    QLabel* m_areaLabel;
    QPushButton* m_areaButton;
    QWidget* m_areaRow;
};

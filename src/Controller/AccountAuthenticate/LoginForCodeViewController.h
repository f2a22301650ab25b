#pragma once
#include "Components/ClickableTextView.h"
#include "Components/Languageable.h"
#include "Controller/AccountAuthenticate/Model/SignInRecords.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"

#include <QWidget>
#include <memory>

class AuthEntureButton;
class CountdownService;
class HandCursorButton;
class TextInputView;

// The verification-code sign-in ("Forgot password"): the backend sends a one-time code to the
// account's phone or e-mail address, and the user signs in with it instead of a password.
class LoginForCodeViewController : public QWidget,
                                   public UserAuthentication,
                                   public Languageable,
                                   public ClickableTextViewDelegate {
    Q_OBJECT
public:
    using SendCode = ::SendCode;

    explicit LoginForCodeViewController(QWidget* parent = nullptr);
    ~LoginForCodeViewController() override;

    int accountType() const { return m_accountType; }
    // Sets the account input's placeholder for the type.
    void setAccountType(int type);

    TextInputView* accountInput() const { return m_accountInput; }
    TextInputView* codeInput() const { return m_codeInput; }
    HandCursorButton* resentButton() const { return m_resentButton; }
    AuthEntureButton* loginButton() const { return m_loginButton; }
    ClickableTextView* signUpTextView() const { return m_signUpTextView; }
    // The count-down of the account a code was last requested for; none before the first request.
    CountdownService* timer() const { return m_timer.get(); }

    void textView(ClickableTextView* view, const QString& clickedOnLink) override;
    void languageChanged(const LanguageType& type) override;

private:
    void viewDidLoad();
    void assemblingView();
    void applyConstraints();
    void setupTimer();
    void updateLoginStateOnInputContent();
    void networkForVerify();
    void networkForSendCode(const QString& account);
    void networkForLoginWithCode();
    void setSendWaiting(bool waiting, bool codeSent = false);

    void closeButtonTapped();
    void resentButtonTapped();
    void loginButtonTapped();

    int m_accountType = 1;
    TextInputView* m_accountInput;
    TextInputView* m_codeInput;
    HandCursorButton* m_resentButton;
    AuthEntureButton* m_loginButton;
    ClickableTextView* m_signUpTextView;
    std::unique_ptr<CountdownService> m_timer;
};

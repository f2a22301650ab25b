#pragma once
#include "Components/Languageable.h"
#include "Controller/AccountAuthenticate/Model/SignInRecords.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"

#include <QWidget>
#include <memory>

class AuthEntureButton;
class CountdownService;
class HandCursorButton;
class ImageToggleButton;
class QLabel;
class TextInputView;

// The verification code and password screen, in two modes: the second step of a sign-up (a code is
// sent to the new account, the user sets a password and is registered and signed in) and Change
// Password for the signed-in user. The opener sets the mode, `account` and `subscribe` before the
// screen is first shown; the screen loads then.
class RegisterViewController : public QWidget, public UserAuthentication, public Languageable {
    Q_OBJECT
public:
    using SendCode = ::SendCode;

    explicit RegisterViewController(QWidget* parent = nullptr);
    ~RegisterViewController() override;

    QString code;       // not used by the screen
    QString regionId;   // not used by the screen
    QString regionName; // not used by the screen

    const QString& account() const { return m_account; }
    void setAccount(const QString& account) { m_account = account; }
    int accountType() const { return m_accountType; }
    bool isChangePasword() const { return m_isChangePasword; }
    void setIsChangePasword(bool on) { m_isChangePasword = on; }
    bool subscribe() const { return m_subscribe; }
    void setSubscribe(bool on) { m_subscribe = on; }

    TextInputView* codeInput() const { return m_codeInput; }
    HandCursorButton* resentButton() const { return m_resentButton; }
    TextInputView* passwordInput() const { return m_passwordInput; }
    ImageToggleButton* secureButton() const { return m_secureButton; }
    TextInputView* rePasswordInput() const { return m_rePasswordInput; }
    ImageToggleButton* reSecureButton() const { return m_reSecureButton; }
    QLabel* ruleLabel() const { return m_ruleLabel; }
    AuthEntureButton* backButton() const { return m_backButton; }
    AuthEntureButton* confirmButton() const { return m_confirmButton; }
    CountdownService* timer() const { return m_timer.get(); }

    // Builds the screen, resumes a stored count-down and, in the sign-up mode without one, asks for
    // the first code. Runs once, when the screen is first shown (or when called earlier).
    void viewDidLoad();
    void languageChanged(const LanguageType& type) override;

    // The rule of a new password: 8 to 20 ASCII letters and digits, with at least one of each.
    static bool isValidPassword(const QString& password);
    // The verification-code filter: ASCII digits only, at most 6.
    static QString limitCode(const QString& text);

    // Built as it is first shown, before the window shows it.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void nameRevealButtons();
    void assemblingView();
    void applyConstraints();
    void setupTimer();
    void updateLoginStateOnInputContent();
    void networkForSendCode();
    void networkForRegister();
    void networkForChangePassword();

    void closeButtonTapped();
    void backButtonTapped();
    void resentButtonTapped();
    void secureButtonTapped();
    void reSecureButtonTapped();
    void confirmButtonTapped();
    void finalRequestFailed(const NetworkError& error);

    QString m_account;
    int m_accountType = 1;
    bool m_isChangePasword = false;
    bool m_subscribe = false;
    bool m_loaded = false;
    TextInputView* m_codeInput;
    HandCursorButton* m_resentButton;
    TextInputView* m_passwordInput;
    ImageToggleButton* m_secureButton;
    TextInputView* m_rePasswordInput;
    ImageToggleButton* m_reSecureButton;
    QLabel* m_ruleLabel;
    AuthEntureButton* m_backButton;
    AuthEntureButton* m_confirmButton;
    std::unique_ptr<CountdownService> m_timer;
};

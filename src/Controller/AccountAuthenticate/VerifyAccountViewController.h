#pragma once
#include "Components/ClickableTextView.h"
#include "Components/Languageable.h"
#include "Controller/AccountAuthenticate/Model/SignInRecords.h"
#include "Controller/AccountAuthenticate/View/UserAuthentication.h"

#include <QWidget>
#include <functional>

class AuthEntureButton;
class ImageToggleButton;
class QLabel;
class QPushButton;
class TextInputView;

// The sign-up account check, shown as a popup over the main window: the user types the phone number
// or e-mail address of the new account, accepts the agreements, may ask for messages, and goes on
// to the code and password screen once the backend says the account is free. This screen stays
// open underneath and closes itself when the registration succeeds.
class VerifyAccountViewController : public QWidget,
                                    public UserAuthentication,
                                    public Languageable,
                                    public ClickableTextViewDelegate {
    Q_OBJECT
public:
    using SysArticle = ::SysArticle;

    explicit VerifyAccountViewController(QWidget* parent = nullptr);

    int accountType() const { return m_accountType; }
    // A different value empties the input; every assignment applies the account type's look.
    void setAccountType(int type);

    TextInputView* accountInput() const { return m_accountInput; }
    ImageToggleButton* agreementButton() const { return m_agreementButton; }
    ClickableTextView* agreementTextView() const { return m_agreementTextView; }
    ImageToggleButton* subscribeButton() const { return m_subscribeButton; }
    QLabel* subscribeLabel() const { return m_subscribeLabel; }
    AuthEntureButton* nextButton() const { return m_nextButton; }
    ClickableTextView* loginTextView() const { return m_loginTextView; }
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
    void networkForVerify();

    void closeButtonTapped();
    void loginButtonTapped();
    void agreementButtonTapped();
    void subscribeButtonTapped();
    void areaButtonTapped();

    int m_accountType = 1;
    TextInputView* m_accountInput;
    ImageToggleButton* m_agreementButton;
    ClickableTextView* m_agreementTextView;
    ImageToggleButton* m_subscribeButton;
    QLabel* m_subscribeLabel;
    AuthEntureButton* m_nextButton;
    ClickableTextView* m_loginTextView;
    QLabel* m_areaLabel;
    QPushButton* m_areaButton;
    QWidget* m_areaRow;
};

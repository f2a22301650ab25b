#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/Model/SerialNumber.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Device/Manager/Product.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ConfirmSheetView;
class FeedbackSending;
class QAbstractButton;
class CustomAlertViewController;
class FeedbackView;
class OtherView;
class QPushButton;
class QScrollArea;
class RegisterListView;
class RegisterProductView;
class UserInfoView;

// The account page, the last page of the sidebar: the signed-in user's card, the registered
// products and the other services, and every backend call behind them. Sheets open over the
// page's window. Answers that arrive after their sheet closed are dropped; those of a session that
// has ended never come (NetworkManager).
class AccountViewController : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit AccountViewController(QWidget* parent = nullptr);
    ~AccountViewController() override;

    // Run when a signed-out user asks to sign in from this page.
    std::function<void()> loginAction;
    // Opens the change-password screen for the signed-in account (its phone number for a phone
    // account, else its e-mail address; empty when the record has none).
    std::function<void(const QString& account)> changePasswordAction;

    QScrollArea* scrollView = nullptr;
    QWidget* documentView = nullptr;
    UserInfoView* infoView = nullptr;
    RegisterListView* registerView = nullptr;
    OtherView* otherView = nullptr;
    QPointer<RegisterProductView> registerProductView;
    QPointer<FeedbackView> feedbackView;
    QPointer<EditUserInfoView> editInfoView;
    QPushButton* changePasswordButton = nullptr;
    QPushButton* deleteAccountButton = nullptr;

    bool showSalesforce() const { return m_showSalesforce; }
    const QList<SerialNumber>& serialNumbers() const { return m_serialNumbers; }
    void setSerialNumbers(const QList<SerialNumber>& serialNumbers);

    // The heights the page gives its boxes now.
    int registerViewHeight() const;
    int otherViewHeight() const { return m_showSalesforce ? 242 : 184; }

    void loadDatas();
    void updateAccountEdit();
    void updateRegisterViewSize();
    void updateOtherViewSize(bool available);
    void checkSalesforceConnection(std::function<void(bool)> completion);
    void ChangePasswordButtonTapped();
    void deleteAccountButtonTapped();
    void showEditInfoView();
    void showRegisterView();
    void showFeedbackView();
    void languageChanged(const LanguageType& type) override;

    // The host of the page's sheets: its window while the page sits in one, else none.
    QWidget* sheetHost() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupNotifications();
    void setupViews();
    void layoutDocument();
    void scrollToTopLater();

    void networkForUserInfo();
    // `button` (the list's "Try Again") waits for the answer: one press, one request.
    void networkForSNList(QAbstractButton* button = nullptr);
    bool editConfirmed(const EditUserInfoView::Info& info);
    void networkForUpdateUserData(const EditUserInfoView::Info& info);
    // Each asks where to go and opens it, one request at a time for `button`, the link pressed.
    void networkForSalesforce(QAbstractButton* button);
    void networkForSruveysUrl(QAbstractButton* button);
    void networkDeleteAccount(const QPointer<ConfirmSheetView>& sheet);

    bool registerSN(const QString& serialNumber);
    void autoFill();
    void betchNetworkForRegisterSN(const QStringList& serialNumbers);
    void networkForFindSN(QAbstractButton* button);
    void confirmDeleteSN(const std::optional<SerialNumber>& serialNumber);
    void networkForDeleteSN(const SerialNumber& serialNumber, const QPointer<CustomAlertViewController>& question);
    void showRegisterSucceedTip();

    bool feedbackConfirmed(const QString& name, const QString& contact, const QString& content, AccountType accountType,
                           const QString& productName, const std::optional<QList<QUrl>>& screenshots, bool sendLog);
    void feedBackHandle(const QString& name, const QString& contact, const QString& content, AccountType accountType,
                        const QString& productName, const std::optional<QList<QUrl>>& screenshots, bool sendLog);
    void setFeedbackSending(bool sending);
    // The form's Cancel while its feedback is on its way: what the sending started ends.
    void cancelFeedback();
    void showFeedbackSucceedView();

    QList<SerialNumber> m_serialNumbers;
    bool m_showSalesforce = false;
    // From a feedback's Confirm until its outcome is shown or it is cancelled.
    std::shared_ptr<FeedbackSending> m_feedback;
    // A load was sent in this turn of the event loop: the page made and shown at once, or shown as
    // a sign-in or the network's return asks too, sends each request once.
    bool m_loadedThisTurn = false;
};

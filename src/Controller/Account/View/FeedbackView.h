#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/Account/View/FeedbackProductView.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class GQImagePickerView;
class QLabel;
class QPushButton;
class QScrollArea;
class StateButton;
class TextInputView;

// The feedback form (406 x 477): name, phone or e-mail, the text, up to five screenshots, the
// product and whether the logs go along. It checks the texts while the user types and hands the
// seven values to `confirmAction`, whose answer true closes it. Cancel closes it, also while its
// feedback is being sent, after `cancelAction`.
class FeedbackView : public AccountSheetView, public Languageable {
    Q_OBJECT
public:
    static constexpr int kContentHeight = 546;

    explicit FeedbackView(QWidget* parent = nullptr);
    ~FeedbackView() override;

    TextInputView* nameTextField = nullptr;
    TextInputView* contactInfoTextField = nullptr;
    TextInputView* contentTextView = nullptr;
    GQImagePickerView* imagePackerView = nullptr;
    QLabel* productNameImage = nullptr;
    QPushButton* productButton = nullptr;
    QPushButton* sendLogClickBox = nullptr;
    QScrollArea* scrollView = nullptr;
    QWidget* scrollContentView = nullptr;
    StateButton* confirmButton = nullptr;
    StateButton* cancelButton = nullptr;
    QLabel* nameErrorLabel = nullptr;
    QLabel* contactErrorLabel = nullptr;
    QLabel* contentErrorLabel = nullptr;

    using ConfirmAction = std::function<bool(const QString& name, const QString& contact, const QString& content,
                                             AccountType accountType, const QString& productName,
                                             const std::optional<QList<QUrl>>& screenshots, bool sendLog)>;
    ConfirmAction confirmAction;
    // Run by Cancel before the form closes: a feedback on its way goes no further.
    std::function<void()> cancelAction;

    // The answers to Confirm: a refusal with a text is spoken each time it is given, wherever the
    // keyboard is.
    const std::optional<QString>& nameError() const { return m_nameError; }
    void setNameError(const std::optional<QString>& error) { setNameError(error, true); }
    const std::optional<QString>& contactError() const { return m_contactError; }
    void setContactError(const std::optional<QString>& error) { setContactError(error, true); }
    const std::optional<QString>& contentError() const { return m_contentError; }
    void setContentError(const std::optional<QString>& error) { setContentError(error, true); }

    AccountType accountType() const { return m_accountType; }
    bool sendLog() const { return m_sendLog; }
    QString productName() const { return m_productName; }
    const std::optional<QList<QUrl>>& selectedImages() const { return m_selectedImages; }
    int contactBottom() const { return m_contactBottom; }
    int contentBottom() const { return m_contentBottom; }
    // The picker last opened, while it is up.
    FeedbackProductView* productView() const { return m_productView; }

    void resetState();
    void selectProductButtonTapped();
    void sendLogButtonTapped();
    void describeProduct();
    void confirmButtonTapped();
    void cancelButtonTapped();
    void languageChanged(const LanguageType& type) override;

private:
    // `again` false (a check while typing): a refusal is spoken as it appears or changes, not again
    // at each key.
    void setNameError(const std::optional<QString>& error, bool again);
    void setContactError(const std::optional<QString>& error, bool again);
    void setContentError(const std::optional<QString>& error, bool again);
    void showError(TextInputView* field, QLabel*& label, const std::optional<QString>& error, bool again);
    void updateConfirmButtonState();
    void resizeContentView();
    void relayout();
    AccountType m_accountType = AccountType::none;
    std::optional<QList<QUrl>> m_selectedImages;
    bool m_sendLog = false;
    QString m_productName = QStringLiteral("None");
    ProductDictionary m_selectedProduct;
    std::optional<QString> m_nameError = QString();
    std::optional<QString> m_contactError = QString();
    std::optional<QString> m_contentError = QString();
    int m_contactBottom = 16;
    int m_contentBottom = 24;
    QList<QLabel*> m_captions;
    QPointer<FeedbackProductView> m_productView;
};

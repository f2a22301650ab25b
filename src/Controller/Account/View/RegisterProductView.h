#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/Device/Manager/Product.h"

#include <QList>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class RecordListView;
class LoadingButton;
class QLabel;
class QPushButton;
class RegisterProductListModel;
class StateButton;
class TextInputView;

// The product-registration sheet (480 wide, at least 188 high): a serial number typed and checked
// against the accepted prefixes, or candidate products of the connected headsets to tick. It runs
// no request: its actions go to the account page, which writes errors and candidates back.
// However many candidates the backend offers, their list (Qt's list view over the products) draws
// only the rows in view; it is one Tab stop, its products walked by the arrows and ticked by Space,
// each read by its product and serial number as a checkable item, or with its status.
class RegisterProductView : public AccountSheetView, public Languageable {
    Q_OBJECT
public:
    enum class State { register_, selected };

    explicit RegisterProductView(QWidget* parent = nullptr);

    QLabel* titleLabel = nullptr;
    TextInputView* SNInputView = nullptr;
    LoadingButton* autoFillButton = nullptr;
    QLabel* errorLabel = nullptr;
    QWidget* boxView = nullptr;
    RecordListView* tableView = nullptr;
    QPushButton* findButton = nullptr;
    StateButton* cancelButton = nullptr;
    StateButton* registerButton = nullptr;

    std::function<bool(const QString&)> registerSNAction;
    std::function<void(const QList<std::shared_ptr<Product>>&)> registerProductsAction;
    std::function<void()> autoFillAction;
    std::function<void()> howToFindSNAction;

    State state() const { return m_state; }
    const std::optional<QString>& error() const { return m_error; }
    // The answer to a press: spoken each time it is given, wherever the keyboard is.
    void setError(const std::optional<QString>& error);
    const QList<std::shared_ptr<Product>>& products() const { return m_products; }
    void setProducts(const QList<std::shared_ptr<Product>>& products);
    int scrollViewHeight() const { return m_scrollViewHeight; }
    RegisterProductListModel* model() const { return m_model; }
    // Where the tick box of the product at `row` is painted, in the list's viewport (empty when the
    // product cannot be ticked).
    QRect selectButtonRect(int row) const;

    static QString titleText();
    static QString selectProductText();
    static QString registerButtonTitle();

    void updateRegisterButotnState(const std::shared_ptr<Product>& product);
    void autoFillButtonTapped();
    void findButtonTapped();
    void CancelTapped();
    void registerButtonTapped();
    void languageChanged(const LanguageType& type) override;

private:
    void snChanged(const QString& text);
    // `again`: spoken also when it already reads so.
    void showError(const std::optional<QString>& error, bool again);
    void updateUIForState();
    void retitle();
    State m_state = State::register_;
    std::optional<QString> m_error;
    QList<std::shared_ptr<Product>> m_products;
    RegisterProductListModel* m_model = nullptr;
    int m_scrollViewHeight = 75;
};

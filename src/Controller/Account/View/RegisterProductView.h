#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/Device/Manager/Product.h"

#include <QList>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class LoadingButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RegisterProductCellView;
class StateButton;
class TextInputView;

// The product-registration sheet (480 wide, at least 188 high): a serial number typed and checked
// against the accepted prefixes, or candidate products of the connected headsets to tick. It runs
// no request: its actions go to the account page, which writes errors and candidates back.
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
    QScrollArea* tableView = nullptr;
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
    QList<RegisterProductCellView*> rows() const { return m_rows; }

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
    void reloadData();
    void retitle();
    State m_state = State::register_;
    std::optional<QString> m_error;
    QList<std::shared_ptr<Product>> m_products;
    QList<RegisterProductCellView*> m_rows;
    QVBoxLayout* m_rowsLayout = nullptr;
    int m_scrollViewHeight = 75;
};

#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/View/AccountStyle.h"

#include <QList>
#include <QMap>
#include <functional>
#include <optional>

class ArrowKeyList;
class FeedbackProductViewItem;
class QGridLayout;
class QScrollArea;
class StateButton;

using ProductDictionary = QMap<QString, QString>;

// The product a feedback is about, chosen from a fixed grid of eight. Works on its own copy of the
// form's choice; Confirm hands the choice back, Cancel leaves the form's choice alone. The grid is
// one Tab stop, on the current choice: the arrows move among the tiles, Space or Return chooses.
class FeedbackProductView : public AccountSheetView, public Languageable {
    Q_OBJECT
public:
    explicit FeedbackProductView(QWidget* parent = nullptr);

    QScrollArea* scrollView = nullptr;
    StateButton* confirmButton = nullptr;
    StateButton* cancelButton = nullptr;
    std::optional<ProductDictionary> selectedProduct;
    std::function<void(const ProductDictionary&)> confirmAction;
    std::function<void()> cancelAction;

    static const QList<ProductDictionary>& productModels();
    // Rebuilds the grid's items from the table and the current choice.
    void reloadData();
    QList<FeedbackProductViewItem*> items() const { return m_items; }

    void confirmButtonTapped();
    void cancelButtonTapped();
    void languageChanged(const LanguageType& type) override;

private:
    void closePicker();
    QGridLayout* m_grid = nullptr;
    QList<FeedbackProductViewItem*> m_items;
    ArrowKeyList* m_keys = nullptr;
};

/*
 * Builds a two-column grid of tiles from a fixed product table and holds the choice in
 * selectedProduct until the sheet closes. A tile's click stores that tile's dictionary and runs
 * reloadData, which hands each tile its product, selected flag and click callback anew. An opener
 * that presets selectedProduct has to call reloadData afterwards, since the constructor's own call
 * runs while nothing is chosen. Confirm hands the choice to confirmAction, Cancel runs
 * cancelAction, and both then leave through closePicker.
 */
#include "Controller/Account/View/FeedbackProductView.h"

#include "Extensions/ViewAccessibility.h"

#include "Components/StateButton.h"
#include "Controller/Account/View/FeedbackProductViewItem.h"
#include "Extensions/ArrowKeyList.h"
#include "Extensions/ViewPopup.h"
#include "Extensions/StringLocalizable.h"
#include "common/View/SheetKeys.h"

#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// Built on the first call and kept from then on, so the returned reference stays valid. The two
// image keys are derived from the name: "None" gives nameImage "None_title" and productImage
// "None". Having no product is thus an entry like the others, not an unset choice.
const QList<ProductDictionary>& FeedbackProductView::productModels() {
    static const QList<ProductDictionary> models = [] {
        QList<ProductDictionary> list;
        for (const char* name : {"DIALON", "PARLON2 PLUS", "PARLON2", "KIVO480 USB-A", "KIVO480 USB-C", "KIVO470 USB-A",
                                 "KIVO470 USB-C", "None"}) {
            const QString n = QString::fromLatin1(name);
            list.append({{QStringLiteral("name"), n}, {QStringLiteral("nameImage"), n + QStringLiteral("_title")},
                         {QStringLiteral("productImage"), n}});
        }
        return list;
    }();
    return models;
}

FeedbackProductView::FeedbackProductView(QWidget* parent) : AccountSheetView(parent) {
    setObjectName(QStringLiteral("FeedbackProductView"));
    resize(406, 477);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 12, 1, 16);
    QLabel* title = AccountStyle::label(localizable(QStringLiteral("Select product")), QColor(0xFF, 0xFF, 0xFF), 14, this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    scrollView = new QScrollArea(this);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setWidgetResizable(true);
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("collectionView"));
    grid->setStyleSheet(QStringLiteral("#collectionView{background:#2F2F2F;}"));
    // A screen reader meets the products as one list, named by the sheet's title.
    ViewAccessibility::setRole(grid, QAccessible::List);
    ViewAccessibility::setContextLabel(grid, title);
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(17, 24, 17, 24);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(6);
    scrollView->setWidget(grid);
    AccountStyle::darkScrollArea(scrollView, QColor(0x2F, 0x2F, 0x2F));
    layout->addWidget(scrollView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 0);
    buttons->addStretch(1);
    cancelButton = new StateButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setText(localizable(QStringLiteral("Cancel")));
    cancelButton->setButtonState(StateButton::ButtonState::normal);
    confirmButton = new StateButton(this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setText(localizable(QStringLiteral("Confirm")));
    confirmButton->setButtonState(StateButton::ButtonState::clickable);
    for (StateButton* b : {cancelButton, confirmButton}) {
        b->setFixedSize(96, 30);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonTapped(); });
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirmButtonTapped(); });
    confirmButton->setDefault(true);
    SheetKeys::setCancelButton(cancelButton);
    // Tiles are created and appended in table order, because reloadData pairs m_items[i] with
    // productModels().at(i). Index 5 lands in row 5 / 2 = 2, column 5 % 2 = 1.
    for (int i = 0; i < productModels().size(); ++i) {
        auto* item = new FeedbackProductViewItem(grid);
        m_grid->addWidget(item, i / 2, i % 2);
        m_items.append(item);
    }
    m_keys = new ArrowKeyList(this);
    m_keys->inPlane = true;
    // Reads the name on each call, so it follows what retranslate last set on the tile.
    m_keys->rowText = [](const QWidget* tile) { return tile->accessibleName(); };
    m_keys->setRows(QList<QWidget*>(m_items.begin(), m_items.end()));
    reloadData();
    addLanguageChangeHandler(this);
}

void FeedbackProductView::reloadData() {
    QPointer<FeedbackProductView> self(this);
    // Tiles are matched by name alone. With no choice set this stays empty and no tile is marked.
    const std::optional<QString> current =
        selectedProduct ? std::optional<QString>(selectedProduct->value(QStringLiteral("name"))) : std::nullopt;
    for (int i = 0; i < m_items.size(); ++i) {
        const ProductDictionary product = productModels().at(i);
        const bool isSelected = current.has_value() && *current == product.value(QStringLiteral("name"));
        m_items[i]->configure(product, isSelected, [self, product] {
            if (!self) return;
            self->selectedProduct = product;
            self->reloadData();
        });
        // Tab enters the grid on the current choice.
        if (isSelected) m_keys->setCurrent(m_items[i]);
    }
}

void FeedbackProductView::languageChanged(const LanguageType&) {
    for (FeedbackProductViewItem* item : m_items) item->retranslate();
}

// Deletion is deferred because this runs inside a click signal of one of the sheet's own buttons,
// which a direct delete would destroy while it is still emitting.
void FeedbackProductView::closePicker() {
    ViewPopup::replaceBack(this);
    deleteLater();
}

// Without a choice the sheet just closes and confirmAction is not called. Otherwise the callback
// runs before closePicker, so the form has taken the new product by the time this sheet gives way.
void FeedbackProductView::confirmButtonTapped() {
    if (confirmAction && selectedProduct) confirmAction(*selectedProduct);
    closePicker();
}

void FeedbackProductView::cancelButtonTapped() {
    if (cancelAction) cancelAction();
    closePicker();
}

/*
 * Lets the user register products in one of two ways: by typing a serial number, or by ticking
 * candidates in a list. Which one is shown depends on whether setProducts last received any
 * products. The Register button follows the text in the first state and the ticks in the second,
 * and a press hands the text or the ticked records to the matching action. Ticks travel from the
 * list's action into the model, whose change signal then brings the button up to date.
 */
#include "Controller/Account/View/RegisterProductView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/LoadingButton.h"
#include "Components/StateButton.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterProductCellView.h"
#include "Controller/Account/View/RegisterProductListModel.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/TabOrder.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "common/View/SheetKeys.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

RegisterProductView::RegisterProductView(QWidget* parent) : AccountSheetView(parent) {
    setObjectName(QStringLiteral("RegisterProductView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    titleLabel = AccountStyle::label(titleText(), NSColor::_FFFFFF(), 14, this);
    ViewAccessibility::setTitleLabel(this, titleLabel);
    layout->addWidget(titleLabel);

    SNInputView = new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, this);
    SNInputView->setObjectName(QStringLiteral("SNInputView"));
    SNInputView->setFixedHeight(36);
    SNInputView->setPlaceholderString(localizable(QStringLiteral("Please enter the serial number")));
    // Counts whole graphemes, so a combined character is never cut in half: 15 or more are cut to
    // the first 14, and 14 or fewer give no replacement.
    SNInputView->limitText = [](const QString& text) -> std::optional<QString> {
        const QStringList characters = TextInputView::graphemes(text);
        if (characters.size() >= 15) return characters.mid(0, 14).join(QString());
        return std::nullopt;
    };
    SNInputView->textChanged = [this](const QString& text) { snChanged(text); };
    layout->addWidget(SNInputView);

    autoFillButton = new LoadingButton;
    autoFillButton->setObjectName(QStringLiteral("autoFillButton"));
    autoFillButton->defaultImage = ImageAssets::image(QStringLiteral("area_arrow"));
    autoFillButton->imageAfterTitle = true;
    autoFillButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(autoFillButton, &QPushButton::clicked, this, [this] { autoFillButtonTapped(); });
    // Needs the field and the autofill button, which was made without a parent and is placed in
    // the field here. The find link does not exist yet, so this call skips it and a second call
    // below gives it its text.
    retitle();

    errorLabel = AccountStyle::label(QString(), NSColor::_FF3D3D(), 12, this);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    errorLabel->setWordWrap(true);
    errorLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    errorLabel->hide();
    layout->addWidget(errorLabel);

    boxView = new QWidget(this);
    boxView->setObjectName(QStringLiteral("boxView"));
    auto* boxLayout = new QVBoxLayout(boxView);
    // Leaves room for the 1-pixel border that updateUIForState() draws around the list.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    m_model = new RegisterProductListModel(this);
    tableView = new RecordListView(RegisterProductCellView::kHeight, boxView);
    tableView->setObjectName(QStringLiteral("productsList"));
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setItemDelegate(new RegisterProductCellView(tableView));
    tableView->setModel(m_model);
    tableView->setGround(NSColor::_2F2F2F());
    // Return is the sheet's: only Space ticks the product the keyboard is on.
    tableView->setPicks(false);
    tableView->setOutOfViewEntry(RecordListView::OutOfViewEntry::firstInView);
    // The list keeps the function below, so it holds a guarded pointer: once the sheet is being
    // destroyed the pointer is null and no action is offered.
    QPointer<RegisterProductView> self(this);
    // A product that can be registered is ticked by Space on it or a click on its box.
    tableView->actionsOf = [self](const QModelIndex& index) -> QList<RecordListView::Action> {
        // A product that is already registered or has no serial number offers no action, so
        // neither Space nor a click can tick it.
        if (!self || !(index.flags() & Qt::ItemIsUserCheckable)) return {};
        const QString name = index.data(Qt::DisplayRole).toString();
        // Only the size of the row is passed, so the rectangle is relative to the row, unlike the
        // one selectButtonRect(int) returns.
        return {RecordListView::Action{QAccessibleActionInterface::toggleAction(), name,
                                       RegisterProductCellView::selectButtonRect(self->tableView->visualRect(index).size()), Qt::Key_Space, name}};
    };
    connect(tableView, &RecordListView::actionTriggered, this, [this](const QModelIndex& index, const QString&) {
        if (!index.isValid()) return;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Writes the opposite of the present tick. The button is not touched here: the model's
        // signal, connected below, does that, so a tick set in another way through the model
        // counts too.
        m_model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
        // Null means that no record is to be matched and the ticks are only counted. The model's
        // refresh() names no roles and so does not get here, which keeps
        // updateRegisterButotnState() from being entered again by its own refresh.
        if (roles.contains(Qt::CheckStateRole)) updateRegisterButotnState(nullptr);
    });
    tableView->setFixedHeight(m_scrollViewHeight);
    boxLayout->addWidget(tableView);
    layout->addWidget(boxView);

    findButton = new QPushButton(this);
    findButton->setObjectName(QStringLiteral("findButton"));
    connect(findButton, &QPushButton::clicked, this, [this] { findButtonTapped(); });
    retitle();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(findButton);
    buttons->addStretch(1);
    cancelButton = new StateButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setText(localizable(QStringLiteral("Cancel")));
    cancelButton->setButtonState(StateButton::ButtonState::normal);
    registerButton = new StateButton(this);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    registerButton->setText(registerButtonTitle());
    // The field starts empty, so there is nothing to register until snChanged() or a tick enables
    // the button.
    registerButton->setButtonState(StateButton::ButtonState::disabled);
    for (StateButton* b : {cancelButton, registerButton}) {
        b->setFixedSize(96, 30);
        buttons->addWidget(b);
    }
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, [this] { CancelTapped(); });
    connect(registerButton, &QPushButton::clicked, this, [this] { registerButtonTapped(); });
    registerButton->setDefault(true);
    SheetKeys::setCancelButton(cancelButton);
    // Comes after both the field and the box are made, since it shows one and hides the other.
    updateUIForState();
    addLanguageChangeHandler(this);
}

QString RegisterProductView::titleText() {
    return AccountRules::regionText(QStringLiteral("Bind new product"), QStringLiteral("Register new product"));
}
QString RegisterProductView::selectProductText() {
    return AccountRules::regionText(QStringLiteral("Select the product to bind"), QStringLiteral("Select the product you want to register"));
}
QString RegisterProductView::registerButtonTitle() {
    return AccountRules::regionText(QStringLiteral("Bind"), QStringLiteral("Register"));
}

// Runs twice while the sheet is built and again at each change of language, so it must stand being
// repeated. The field and the autofill button have to exist before it is called; the find link may
// be null.
void RegisterProductView::retitle() {
    autoFillButton->defaultAttributedTitle =
        AttributedTitle{localizable(QStringLiteral("Autofill")), NSColor::_BABABA(), NSFont::systemFont(12), false};
    // The button draws its title itself: a screen reader is told it.
    autoFillButton->setAccessibleName(localizable(QStringLiteral("Autofill")));
    // Given its present value, so a new title neither starts nor ends the loading.
    autoFillButton->setIsLoading(autoFillButton->isLoading());
    // The button never gives up width: it takes what its title in this language needs.
    SNInputView->addRightView(autoFillButton, QSize(std::max(72, autoFillButton->faceWidth()), 20), 16);
    if (findButton) AccountStyle::styleLink(findButton, localizable(QStringLiteral("How To Find Your SN")), 10);
}

// The button follows each change, but the message waits for four characters: three that are not
// valid only disable Register, and the fourth brings the refusal. Emptied text passes an empty
// message, while short or valid text passes none.
void RegisterProductView::snChanged(const QString& text) {
    // Typed: a refusal is spoken as it appears or changes, not again at each key.
    std::optional<QString> error;
    const bool valid = !text.isEmpty() && AccountRules::isValidSN(text);
    registerButton->setButtonState(valid ? StateButton::ButtonState::clickable : StateButton::ButtonState::disabled);
    if (text.isEmpty()) error = QString();
    else if (!valid && AccountRules::characterCount(text) >= 4)
        error = localizable(QStringLiteral("This product is not supported or was entered incorrectly"));
    showError(error, false);
}

void RegisterProductView::setError(const std::optional<QString>& error) { showError(error, true); }

void RegisterProductView::showError(const std::optional<QString>& error, bool again) {
    m_error = error;
    ViewAccessibility::showAlertText(errorLabel, error, again);
}

// Switches between the two states: any products show the list, an empty list brings the field
// back. The records are shared with the model and the caller, so ticks made here are seen by both.
void RegisterProductView::setProducts(const QList<std::shared_ptr<Product>>& products) {
    m_products = products;
    if (!products.isEmpty()) {
        setError(QString());
        m_state = State::selected;
        // One product gets its 75-point row, two get 151 points, and three or more get 226. Beyond
        // three the height no longer grows and the list scrolls.
        m_scrollViewHeight = products.size() == 1 ? 75 : products.size() == 2 ? 151 : 226;
        titleLabel->setText(selectProductText());
        tableView->setAccessibleName(selectProductText());
    } else {
        m_state = State::register_;
        m_scrollViewHeight = 75;
    }
    tableView->setFixedHeight(m_scrollViewHeight);
    m_model->setProducts(products);
    updateUIForState();
    // Records can arrive already ticked, in which case Register is clickable at once.
    updateRegisterButotnState(nullptr);
    // Must follow the change of state, since a hidden field or list takes no room in the layout.
    adjustSize();
    // Tab follows the reading order, from the products to "How To Find Your SN", Cancel and Register.
    if (layout()) layout()->activate();
    // The stops are gathered last, because the change of state decides whether the field or the
    // list is among them, and reading order needs positions that are up to date.
    TabOrder::chain(TabOrder::inReadingOrder(TabOrder::stopsIn(this, false)));
}

// A row outside the list has an invalid index, which carries no flags, so it gives the same empty
// rectangle as a product that cannot be ticked.
QRect RegisterProductView::selectButtonRect(int row) const {
    const QModelIndex index = m_model->index(row);
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return QRect();
    const QRect item = tableView->visualRect(index);
    return RegisterProductCellView::selectButtonRect(item.size()).translated(item.topLeft());
}

void RegisterProductView::updateUIForState() {
    const bool list = m_state == State::selected;
    boxView->setVisible(list);
    SNInputView->setVisible(!list);
    // The rule names the box by its object name, so the border does not spread to the widgets
    // inside it.
    boxView->setStyleSheet(list ? QStringLiteral("#boxView{background:#2F2F2F;border:1px solid #4A4A4A;border-radius:4px;}")
                                : QString());
}

void RegisterProductView::updateRegisterButotnState(const std::shared_ptr<Product>& product) {
    if (product) {
        for (const auto& p : m_products) {
            // Matched by serial number, not by pointer, so the caller may pass a separate record
            // of the same product, and duplicates in the list take the same tick.
            if (p->serialNum == product->serialNum) p->selected = product->selected;
        }
        m_model->refresh();
    }
    // While a serial number is being typed the button belongs to snChanged(), and counting ticks
    // would disable it wrongly.
    if (m_state != State::selected) return;
    const bool any = std::any_of(m_products.begin(), m_products.end(), [](const auto& p) { return p->selected; });
    registerButton->setButtonState(any ? StateButton::ButtonState::clickable : StateButton::ButtonState::disabled);
}

void RegisterProductView::autoFillButtonTapped() {
    // Set before the action runs, so an action that ends the loading at once is not overruled
    // afterwards.
    autoFillButton->setIsLoading(true);
    if (autoFillAction) autoFillAction();
}

void RegisterProductView::findButtonTapped() {
    if (howToFindSNAction) howToFindSNAction();
}

void RegisterProductView::CancelTapped() {
    SNInputView->setText(QString());
    close();
}

void RegisterProductView::registerButtonTapped() {
    // Tested here as well because the method is public and can be called without a press on the
    // button.
    if (registerButton->buttonState() != StateButton::ButtonState::clickable) return;
    if (m_state == State::selected) {
        // The action gets the sheet's own records, not copies. This path leaves the sheet open,
        // whatever the action does with them.
        QList<std::shared_ptr<Product>> chosen;
        for (const auto& p : m_products) {
            if (p->selected) chosen.append(p);
        }
        if (registerProductsAction) registerProductsAction(chosen);
        return;
    }
    // Closes only when the action accepts the text by returning true. On false, or with no action
    // set, the sheet stays open with the text as typed.
    if (registerSNAction && registerSNAction(SNInputView->text())) close();
}

void RegisterProductView::languageChanged(const LanguageType&) {
    retitle();
    titleLabel->setText(m_state == State::selected ? selectProductText() : titleText());
    tableView->setAccessibleName(selectProductText());
    registerButton->setText(registerButtonTitle());
    cancelButton->setText(localizable(QStringLiteral("Cancel")));
    // Status texts and readings are made when the model is asked, so the rows have only to be
    // asked again to appear in the new language.
    m_model->refresh();
}

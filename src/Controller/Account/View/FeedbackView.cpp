/*
 * Collects a feedback report in a scrolling form and hands it to confirmAction, closing only if
 * that returns true. Each text field's change callback judges the text and passes the result to
 * its error setter, which stores it and lets showError update the message, the Confirm button, the
 * form's height and the positions. An error has three states: nullopt is accepted, an empty string
 * is refused without a message, and other text is refused and shown. The product is chosen in a
 * separate picker sheet that reports back through a callback. Rows are placed by hand in relayout,
 * so whatever changes a gap has to run it again.
 */
#include "Controller/Account/View/FeedbackView.h"

#include "AppStyle/NSColor.h"
#include "Components/GQImagePickerView.h"
#include "Components/StateButton.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewPopup.h"
#include "common/View/SheetKeys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Margin left and right of the column: with the content 390 wide, the fields get 390 - 2 * 32 =
// 326.
constexpr int kSide = 32;
constexpr int kCaption = 20;
constexpr int kField = 36;
constexpr int kContentField = 120;
constexpr int kPicker = 70;
} // namespace

FeedbackView::FeedbackView(QWidget* parent) : AccountSheetView(parent) {
    setObjectName(QStringLiteral("FeedbackView"));
    resize(406, 477);
    // Read once here, so the length check, the field's text type and the type sent with the report
    // all rest on the same value.
    m_accountType = static_cast<AccountType>(User::accountType());
    // The same three keys as an entry of FeedbackProductView's table, so the picker opens with its
    // "None" tile marked.
    m_selectedProduct = {{QStringLiteral("name"), QStringLiteral("None")},
                         {QStringLiteral("nameImage"), QStringLiteral("None_title")},
                         {QStringLiteral("productImage"), QStringLiteral("None")}};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 14, 1, 16);
    layout->setSpacing(8);
    auto* title = AccountStyle::label(QString(), NSColor::_FFFFFF(), 14, this);
    LocalizedKey::setLocalizedKey(title, QStringLiteral("Feedback"));
    ViewAccessibility::setTitleLabel(this, title);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("feedbackScrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollContentView = new QWidget;
    scrollContentView->setObjectName(QStringLiteral("scrollContentView"));
    scrollContentView->setAutoFillBackground(true);
    QPalette palette = scrollContentView->palette();
    palette.setColor(QPalette::Window, NSColor::_2F2F2F());
    scrollContentView->setPalette(palette);
    // Sized by hand because the scroll area is not set to resize its widget; resizeContentView
    // later changes the height, and with it the scroll range.
    scrollContentView->resize(390, kContentHeight);
    scrollView->setWidget(scrollContentView);
    AccountStyle::darkScrollArea(scrollView, NSColor::_2F2F2F());
    layout->addWidget(scrollView, 1);

    // Captions are appended in the order of the calls below, and relayout finds them by index 0 to
    // 4. Adding or moving a call therefore means changing relayout too. The text is set through a
    // key so that languageChanged can refresh it.
    auto caption = [this](const QString& key) {
        auto* label = AccountStyle::label(QString(), NSColor::_BABABA(), 12, scrollContentView);
        LocalizedKey::setLocalizedKey(label, key);
        m_captions.append(label);
        return label;
    };
    // Each field is named by its caption, read once with it; its placeholder describes it.
    QLabel* nameCaption = caption(QStringLiteral("Name"));
    nameTextField = new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, scrollContentView);
    nameTextField->setObjectName(QStringLiteral("nameTextField"));
    nameTextField->setCaption(nameCaption);
    QLabel* contactCaption = caption(QStringLiteral("Contact information"));
    contactInfoTextField = new TextInputView(TextInputView::TextInputViewMode::defaultSingleline, scrollContentView);
    contactInfoTextField->setObjectName(QStringLiteral("contactInfoTextField"));
    contactInfoTextField->setCaption(contactCaption);
    QLabel* contentCaption = caption(QStringLiteral("Feedback content"));
    contentTextView = new TextInputView(TextInputView::TextInputViewMode::multiline, scrollContentView);
    contentTextView->setObjectName(QStringLiteral("contentTextView"));
    contentTextView->setCaption(contentCaption);
    caption(QStringLiteral("Screenshots (up to 5)"));
    imagePackerView = new GQImagePickerView(scrollContentView);
    imagePackerView->setObjectName(QStringLiteral("imagePackerView"));
    QLabel* productCaption = caption(QStringLiteral("Product"));
    productButton = new QPushButton(scrollContentView);
    // The picker shows the product as a picture: it is read by its caption, which is not read
    // again as a text of its own.
    ViewAccessibility::setContextLabel(productButton, productCaption);
    ViewAccessibility::setDecorative(productCaption);
    productButton->setObjectName(QStringLiteral("productButton"));
    productButton->setCursor(Qt::PointingHandCursor);
    // Drawn as the text fields above it are: their ground, their border and corners, inset as
    // their frame is inside the control.
    productButton->setStyleSheet(QStringLiteral("QPushButton{margin:3px;background:transparent;border:1px solid #4A4A4A;border-radius:4px;}"));
    auto* productRow = new QHBoxLayout(productButton);
    // The product name starts where the fields' texts do.
    productRow->setContentsMargins(16, 0, 16, 0);
    productNameImage = new QLabel(productButton);
    // The labels lie on top of the button; without this they, not the button, would be the target
    // of the mouse there.
    productNameImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    productNameImage->setPixmap(ImageAssets::image(QStringLiteral("None_title"), QSize(120, 20)));
    auto* arrow = new QLabel(productButton);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setPixmap(ImageAssets::image(QStringLiteral("area_arrow")));
    // The product's name is read as the row's description; the pictures only show it.
    ViewAccessibility::setDecorative(productNameImage);
    ViewAccessibility::setDecorative(arrow);
    productRow->addWidget(productNameImage);
    productRow->addStretch(1);
    productRow->addWidget(arrow);
    sendLogClickBox = new QPushButton(scrollContentView);
    sendLogClickBox->setObjectName(QStringLiteral("sendLogClickBox"));
    sendLogClickBox->setCursor(Qt::PointingHandCursor);
    sendLogClickBox->setIcon(QIcon(ImageAssets::image(QStringLiteral("check_normal"), QSize(14, 14))));
    sendLogClickBox->setIconSize(QSize(14, 14));
    LocalizedKey::setLocalizedKey(sendLogClickBox, QStringLiteral("Send the application logs"));
    // The button is not checkable as far as Qt knows, so its role and checked state are given to
    // screen readers by hand and have to follow m_sendLog.
    ViewAccessibility::setRole(sendLogClickBox, QAccessible::CheckBox);
    ViewAccessibility::setChecked(sendLogClickBox, m_sendLog);
    sendLogClickBox->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#BABABA;font-size:12px;text-align:left;}"));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kSide, 0, kSide, 0);
    buttons->addStretch(1);
    cancelButton = new StateButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setButtonState(StateButton::ButtonState::normal);
    confirmButton = new StateButton(this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    for (StateButton* b : {cancelButton, confirmButton}) {
        b->setFixedSize(96, 30);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    nameTextField->setPlaceholderString(localizable(QStringLiteral("Please enter your name")));
    // The callbacks hold a weak pointer and return at once if the form is gone.
    QPointer<FeedbackView> self(this);
    nameTextField->textChanged = [self](const QString& text) {
        if (!self) return;
        // An empty name blocks Confirm but shows no message, since nothing wrong has been typed.
        // 20 characters pass, 21 bring up the message.
        if (text.isEmpty()) {
            self->setNameError(QString(), false);
        } else if (AccountRules::characterCount(text) > 20) {
            self->setNameError(localizable(QStringLiteral("Enter no more than 20 characters")), false);
        } else {
            self->setNameError(std::nullopt, false);
        }
    };
    contactInfoTextField->textChanged = [self](const QString& text) {
        if (!self) return;
        const int count = AccountRules::characterCount(text);
        std::optional<QString> error;
        // Only the length is judged while typing, with a limit that depends on the account type:
        // an email address may have 64 characters and is refused at 65, a phone number may have 11
        // and is refused at 12.
        if (text.isEmpty()) {
            error = QString();
        } else if (self->m_accountType == AccountType::email && count > 64) {
            error = localizable(QStringLiteral("Incorrect email format"));
        } else if (self->m_accountType == AccountType::phone && count >= 12) {
            error = localizable(QStringLiteral("Incorrect phone number format"));
        }
        self->setContactError(error, false);
    };
    contentTextView->textChanged = [self](const QString& text) {
        if (!self) return;
        std::optional<QString> error;
        // Same scheme as the name: empty is refused silently, 500 characters pass and 501 are
        // refused with a message.
        if (text.isEmpty()) {
            error = QString();
        } else if (AccountRules::characterCount(text) > 500) {
            error = localizable(QStringLiteral("Enter no more than 500 characters"));
        }
        self->setContentError(error, false);
    };
    imagePackerView->selectedImageChanged = [self](const QList<QUrl>& urls) {
        // The picker reports its whole list each time, so the stored one is replaced, not added
        // to.
        if (self) self->m_selectedImages = urls;
    };
    connect(productButton, &QPushButton::clicked, this, [this] { selectProductButtonTapped(); });
    connect(sendLogClickBox, &QPushButton::clicked, this, [this] { sendLogButtonTapped(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonTapped(); });
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirmButtonTapped(); });
    confirmButton->setDefault(true);
    SheetKeys::setCancelButton(cancelButton);
    describeProduct();
    // The control the keyboard moves to in the form (also one that takes it without a Tab, as a
    // screenshot just added does) is scrolled into the form's view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application, so focus moving to the sheet's buttons or to
        // another window is filtered out here. A null widget means that nothing has the focus.
        if (now && scrollContentView->isAncestorOf(now)) scrollView->ensureWidgetVisible(now, 0, 0);
    });
    resetState();
    relayout();
    addLanguageChangeHandler(this);
}

FeedbackView::~FeedbackView() = default;

// Sets the texts and input types that depend on the account type and starts with Confirm disabled.
// From then on updateConfirmButtonState decides, each time an error setter runs.
void FeedbackView::resetState() {
    contactInfoTextField->setPlaceholderString(
        localizable(m_accountType == AccountType::phone ? QStringLiteral("Phone number") : QStringLiteral("Email address")));
    contentTextView->setPlaceholderString(
        localizable(QStringLiteral("Please submit your comments or suggestions (no less than 5 words).")));
    cancelButton->setText(localizable(QStringLiteral("Cancel")));
    confirmButton->setText(localizable(QStringLiteral("Confirm")));
    confirmButton->setButtonState(StateButton::ButtonState::disabled);
    nameTextField->setTextType(TextInputView::TextType::nick);
    contactInfoTextField->setTextType(m_accountType == AccountType::phone ? TextInputView::TextType::phone
                                                                          : TextInputView::TextType::email);
}

// Stacks the rows from the top, with y carrying the running position. The name caption takes 16 to
// 36 and its field 36 to 72; a gap of 16 then puts the contact caption at 88. The gaps below the
// contact and content fields vary, since showError widens them to make room for a message.
void FeedbackView::relayout() {
    const int width = scrollContentView->width() - 2 * kSide;
    int y = 16;
    auto place = [&](QWidget* caption, QWidget* field, int height, int bottom) {
        caption->setGeometry(kSide, y, width, kCaption);
        y += kCaption;
        field->setGeometry(kSide, y, width, height);
        y += height + bottom;
    };
    place(m_captions[0], nameTextField, kField, 16);
    place(m_captions[1], contactInfoTextField, kField, m_contactBottom);
    place(m_captions[2], contentTextView, kContentField, m_contentBottom);
    place(m_captions[3], imagePackerView, kPicker, 12);
    // Its tiles in the column, the room for their keyboard ring round them.
    const int ringRoom = GQImagePickerView::kRingRoom;
    // Widened after place has advanced y, so the extra room below comes out of the 12-pixel gap
    // and the product row does not move.
    imagePackerView->setGeometry(imagePackerView->geometry().adjusted(-ringRoom, 0, ringRoom, ringRoom));
    place(m_captions[4], productButton, 40, 12);
    sendLogClickBox->setGeometry(kSide, y, width, 24);
    auto placeLabel = [width](QLabel* label, QWidget* field) {
        // A label without a parent is one that showError has taken off the form, so it needs no
        // position.
        if (!label || !label->parentWidget()) return;
        // QRect's bottom() is the last row inside, hence the + 1 before the 8-pixel gap: the name
        // field at 36 with height 36 has bottom() 71, and its label starts at 80.
        label->setGeometry(kSide, field->geometry().bottom() + 1 + 8, width, label->heightForWidth(width));
    };
    placeLabel(nameErrorLabel, nameTextField);
    placeLabel(contactErrorLabel, contactInfoTextField);
    placeLabel(contentErrorLabel, contentTextView);
}

// The label is passed by reference because the first call for a field creates it and fills in the
// member. It has no parent until there is a message to show, and having one is what marks it as
// being on the form. The setters store their error before calling this, as the Confirm state and
// the height are worked out from the stored values.
void FeedbackView::showError(TextInputView* field, QLabel*& label, const std::optional<QString>& error, bool again) {
    if (!label) {
        label = AccountStyle::label(QString(), NSColor::_FF3D3D(), 12, nullptr);
        label->setWordWrap(true);
    }
    const bool message = error && !error->isEmpty();
    if (message) {
        if (!label->parentWidget()) label->setParent(scrollContentView);
        // Read and spoken as an alert, wherever the keyboard is.
        ViewAccessibility::showAlertText(label, error, again);
    } else if (label->parentWidget()) {
        // Accepted, or refused with the error look only: no text under the field.
        label->hide();
        label->setParent(nullptr);
    }
    // An empty error string also gives the field the error look, though no text appears under it.
    if (error) field->setState(TextInputView::TextInputViewState::error);
    // The growth of each gap, 32 - 16 = 16 and 44 - 24 = 20, has to match what resizeContentView
    // adds to the height; otherwise the last rows would be cut off or leave a blank strip.
    if (field == contactInfoTextField) m_contactBottom = message ? 32 : 16;
    if (field == contentTextView) m_contentBottom = message ? 44 : 24;
    updateConfirmButtonState();
    resizeContentView();
    relayout();
}

void FeedbackView::setNameError(const std::optional<QString>& error, bool again) {
    m_nameError = error;
    showError(nameTextField, nameErrorLabel, error, again);
}
void FeedbackView::setContactError(const std::optional<QString>& error, bool again) {
    m_contactError = error;
    showError(contactInfoTextField, contactErrorLabel, error, again);
}
void FeedbackView::setContentError(const std::optional<QString>& error, bool again) {
    m_contentError = error;
    showError(contentTextView, contentErrorLabel, error, again);
}

void FeedbackView::updateConfirmButtonState() {
    // Tests whether an error is set, not whether it has text, so a field that was emptied keeps
    // Confirm disabled as well.
    const bool clean = !m_nameError && !m_contactError && !m_contentError;
    confirmButton->setButtonState(clean ? StateButton::ButtonState::clickable : StateButton::ButtonState::disabled);
}

void FeedbackView::resizeContentView() {
    // Starts from the base height on each call, so repeated calls do not add up. With messages
    // under both the contact and the content field the form is 36 taller.
    int height = kContentHeight;
    if (m_contactError && !m_contactError->isEmpty()) height += 16;
    if (m_contentError && !m_contentError->isEmpty()) height += 20;
    scrollContentView->resize(scrollContentView->width(), height);
}

// The picker works on a copy of the current choice, and reloadData has to follow the assignment
// for the matching tile to be marked. The form changes only if confirmAction is called, so
// cancelling needs no undo.
void FeedbackView::selectProductButtonTapped() {
    auto* picker = new FeedbackProductView;
    picker->selectedProduct = m_selectedProduct;
    picker->reloadData();
    m_productView = picker;
    if (parentWidget()) ViewPopup::replaceShow(picker, this);
    QPointer<FeedbackView> self(this);
    picker->confirmAction = [self](const ProductDictionary& product) {
        if (!self) return;
        self->m_selectedProduct = product;
        // The name that is sent and the picture that is shown change together or not at all, so
        // they cannot disagree.
        if (product.contains(QStringLiteral("name")) && product.contains(QStringLiteral("nameImage"))) {
            self->m_productName = product.value(QStringLiteral("name"));
            self->productNameImage->setPixmap(ImageAssets::image(product.value(QStringLiteral("nameImage")), QSize(120, 20)));
            self->describeProduct();
        }
    };
}

void FeedbackView::describeProduct() {
    // The product is shown as a picture of its name: a screen reader reads the name as the row's
    // description, after the row's caption.
    productButton->setAccessibleDescription(localizable(m_productName));
}

void FeedbackView::sendLogButtonTapped() {
    // The icon, the checkImage property and the state told to screen readers are all derived from
    // this flag and have to be updated with it.
    m_sendLog = !m_sendLog;
    sendLogClickBox->setIcon(QIcon(
        ImageAssets::image(m_sendLog ? QStringLiteral("log_check_selected") : QStringLiteral("check_normal"), QSize(14, 14))));
    sendLogClickBox->setProperty("checkImage", m_sendLog ? QStringLiteral("log_check_selected") : QStringLiteral("check_normal"));
    ViewAccessibility::setChecked(sendLogClickBox, m_sendLog);
}

void FeedbackView::confirmButtonTapped() {
    // Checked here as well, so that a call which does not come from a click cannot send a form
    // with a refused field.
    if (confirmButton->buttonState() == StateButton::ButtonState::disabled) return;
    if (!confirmAction) return;
    // A false result keeps the sheet open with everything the user entered.
    if (confirmAction(nameTextField->text(), contactInfoTextField->text(), contentTextView->text(), m_accountType,
                      m_productName, m_selectedImages, m_sendLog))
        close();
}

void FeedbackView::cancelButtonTapped() {
    if (cancelAction) cancelAction();
    close();
}

void FeedbackView::languageChanged(const LanguageType&) {
    // The product description and the contact placeholder were set as finished text, not through a
    // key, so they are looked up again here; refreshLocalization deals with the keyed texts.
    describeProduct();
    contactInfoTextField->setPlaceholderString(
        localizable(User::accountType() == 2 ? QStringLiteral("Email address") : QStringLiteral("Phone number")));
    LocalizedKey::refreshLocalization(this);
}

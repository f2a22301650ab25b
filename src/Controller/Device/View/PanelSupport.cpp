/*
 * Supplies the building blocks of device settings panels, along with the product rows whose
 * contents are fetched on demand. addProductRows creates the serial number row hidden and the
 * certification row with its link, and returns their pointers as a ProductRows record.
 * lookUpSerialNumber takes that record and shows the first row once a number is found. Widgets are
 * created with a parent that owns them, so the pointers handed out are valid as long as the panel
 * keeps its rows.
 */
#include "Controller/Device/View/PanelSupport.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/MacToggle.h"
#include "Components/StateButton.h"
#include "Controller/Device/Manager/ProductManager.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/UrlOpener.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Changes the text colour in a copy of the label's palette and leaves its other roles alone.
void paintText(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
}  // namespace

SettingsRow::SettingsRow(const QString& titleKey, QWidget* parent) : QFrame(parent), m_title(new QLabel(this)) {
    setFixedSize(PanelSupport::kPanelWidth, PanelSupport::kRowHeight);
    setObjectName(QStringLiteral("settingsRow"));
    // Styled by its kind, not its name: a panel names some rows after their setting.
    setStyleSheet(QStringLiteral("SettingsRow { background: #393939; border-radius: 6px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    m_title->setFont(NSFont::pingFangeScRegular(13).value_or(NSFont::systemFont(13)));
    paintText(m_title, Qt::white);
    // An empty key leaves the title blank and registers no translation for it.
    if (!titleKey.isEmpty()) LocalizedKey::setLocalizedKey(m_title, titleKey);
    // The stretch of 1 gives the title the spare width, which pushes a control added later to the
    // right edge.
    layout->addWidget(m_title, 1);
}

void SettingsRow::setControl(QWidget* control) {
    // The row's title names its control for assistive technologies, in the current language, and is
    // read once, with it; a value shown as text (the serial number) is read after the title.
    if (qobject_cast<QLabel*>(control)) m_title->setBuddy(control);
    else ViewAccessibility::setCaption(m_title, control);
    // The cast relies on the constructor having installed a QHBoxLayout; a row given another kind
    // of layout would break it. Adding the control also makes it a child of the row.
    static_cast<QHBoxLayout*>(layout())->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Counts as a click only if the left button is let go inside the row, so dragging off before
    // releasing cancels it. The position is relative to the row, as is rect().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

namespace PanelSupport {

QLabel* sectionTitle(const QString& key, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(NSFont::pingFangeScMedium(12).value_or(NSFont::systemFont(12, QFont::Medium)));
    paintText(label, NSColor::_BABABA());
    LocalizedKey::setLocalizedKey(label, key);
    label->setFixedHeight(28);
    return label;
}

QComboBox* makePopup(QWidget* parent) {
    auto* popup = new QComboBox(parent);
    popup->setFixedWidth(150);
    popup->setCursor(Qt::PointingHandCursor);
    popup->setStyleSheet(QStringLiteral(
        "QComboBox { color: #BABABA; background: transparent; border: none; padding-right: 18px; }"
        "QComboBox:disabled { color: #666666; }"
        "QComboBox::drop-down { border: none; width: 16px; }"
        "QComboBox QAbstractItemView { color: white; background: #2F2F2F; selection-background-color: #4A4A4A; }"));
    ViewAccessibility::exposeCurrentEntry(popup);
    return popup;
}

MacToggle* makeSwitch(QWidget* parent) {
    auto* toggle = new MacToggle(20.0, parent);
    toggle->setFillColor(NSColor::_FF7A3D());
    toggle->setOutlineColor(NSColor::_666666());
    // The switch is held at the size it asks for, so a row's layout cannot stretch it.
    toggle->setFixedSize(toggle->sizeHint());
    return toggle;
}

// An index outside the list clears the selection and does not fall back to an entry: with three
// entries, 2 selects the last, while 3 or -5 becomes -1 and shows none.
void select(QComboBox* popup, int index) { popup->setCurrentIndex(index >= 0 && index < popup->count() ? index : -1); }

void setSaveState(StateButton* saveButton, bool changed) {
    // A panel may have no Save button, or one that has been destroyed and reads as null from its
    // guarded pointer; both are accepted.
    if (saveButton) saveButton->setButtonState(changed ? StateButton::ButtonState::clickable : StateButton::ButtonState::disabled);
}

// The productType function is called at each press of the link and not here, so the rows can be
// built before the device is known.
ProductRows addProductRows(QWidget* panel, QVBoxLayout* layout, std::function<std::optional<int>()> productType) {
    ProductRows rows;
    layout->addWidget(sectionTitle(QStringLiteral("Product information"), panel));
    rows.serialNumberBox = new SettingsRow(QStringLiteral("Serial number"), panel);
    rows.serialNumberLabel = new QLabel(rows.serialNumberBox);
    rows.serialNumberLabel->setObjectName(QStringLiteral("serialNumberLabel"));
    rows.serialNumberLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paintText(rows.serialNumberLabel, NSColor::_BABABA());
    rows.serialNumberBox->setControl(rows.serialNumberLabel);
    // Stays hidden until lookUpSerialNumber has a number to show.
    rows.serialNumberBox->hide();
    layout->addWidget(rows.serialNumberBox);
    rows.certificationRow = new SettingsRow(QStringLiteral("Regulatory certification documents"), panel);
    rows.learnMoreButton = new QPushButton(rows.certificationRow);
    rows.learnMoreButton->setObjectName(QStringLiteral("learnMoreButton"));
    rows.learnMoreButton->setCursor(Qt::PointingHandCursor);
    rows.learnMoreButton->setFlat(true);
    rows.learnMoreButton->setStyleSheet(QStringLiteral("QPushButton { color: #FF7A3D; border: none; text-decoration: underline; }"));
    LocalizedKey::setLocalizedKey(rows.learnMoreButton, QStringLiteral("Learn more"));
    rows.certificationRow->setControl(rows.learnMoreButton);
    // The link's text is a bare "Learn more", so the row's title is attached as its context.
    ViewAccessibility::setContextLabel(rows.learnMoreButton, rows.certificationRow->titleLabel());
    layout->addWidget(rows.certificationRow);
    // With the panel as the context object, the connection ends when the panel is destroyed.
    QObject::connect(rows.learnMoreButton, &QPushButton::clicked, panel,
                     [productType = std::move(productType), button = QPointer<QPushButton>(rows.learnMoreButton)] {
                         // An empty function and an unknown type both end the press without a
                         // request. The type is tested before startWaiting, because a button put
                         // into waiting with no request under way would get no reply to release
                         // it.
                         const auto type = productType ? productType() : std::nullopt;
                         // One request at a time: a second press while the address is asked for sends nothing.
                         if (!type || !RefusingButton::startWaiting(button)) return;
                         ProductManager::getComplianceFile(*type, [button](const QString& url) {
                             // Released whatever the reply holds, so the link can be pressed again
                             // after an empty address, which openDocument ignores.
                             RefusingButton::setRefusing(button, false);
                             openDocument(url);
                         });
                     });
    return rows;
}

// The record is copied into the callback, but its pointers are plain ones to widgets of the panel,
// so the guard on the panel is what protects them. The result of the lookup is handed to after,
// which may be empty.
void lookUpSerialNumber(const ProductRows& rows, QWidget* panel, const QString& hexAddress, int productType,
                        std::function<void(bool known)> after) {
    QPointer<QWidget> view(panel);
    ProductManager::getProductInfo(toMacAdressformat(hexAddress), productType,
                                   [view, rows, after = std::move(after)](std::optional<Product> product) {
                                       if (!view) return;
                                       // Both a product and its serial number must be present; the
                                       // text is dereferenced only under this condition.
                                       const bool known = product && product->serialNum;
                                       // A lookup without a number also hides a row that an
                                       // earlier lookup had shown.
                                       rows.serialNumberBox->setVisible(known);
                                       if (known) rows.serialNumberLabel->setText(*product->serialNum);
                                       if (after) after(known);
                                   });
}

// Puts a colon before every even position but the first: "A1B2C3" gets one at 2 and one at 4,
// giving "A1:B2:C3". The digits are neither checked nor changed in case, and an empty text stays
// empty.
QString toMacAdressformat(const QString& address) {
    // An odd length cannot be split into pairs, so the text is returned as it came.
    if (address.size() % 2 != 0) return address;
    QString out;
    for (int i = 0; i < address.size(); ++i) {
        if (i != 0 && i % 2 == 0) out += u':';
        out += address.at(i);
    }
    return out;
}

void openDocument(const QString& text) {
    // An empty text stands for no document, and no browser is opened.
    if (text.isEmpty()) return;
    // The address comes from the backend: only a web page is opened, as for every such address.
    Platform::UrlOpener::openWebUrl(QUrl(text, QUrl::StrictMode));
}

}  // namespace PanelSupport

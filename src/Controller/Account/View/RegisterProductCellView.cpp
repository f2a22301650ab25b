#include "Controller/Account/View/RegisterProductCellView.h"

#include "AppStyle/NSColor.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RegisterProductCellView::RegisterProductCellView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterProductCellView"));
    setFixedHeight(75);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    coverImageView = new QLabel(this);
    coverImageView->setFixedSize(56, 56);
    nameImageView = new QLabel(this);
    nameImageView->setFixedSize(96, 20);
    snLabel = AccountStyle::label(QString(), NSColor::_BABABA(), 12, this);
    auto* texts = new QVBoxLayout;
    texts->addStretch(1);
    texts->addWidget(nameImageView);
    texts->addWidget(snLabel);
    texts->addStretch(1);
    // The pictures only show the product: it is read from the row's text or its box.
    ViewAccessibility::setDecorative(coverImageView);
    ViewAccessibility::setDecorative(nameImageView);
    statusLabel = AccountStyle::label(statusLabelText(), NSColor::_666666(), 12, this);
    selectButton = new QCheckBox(this);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    selectButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(coverImageView);
    row->addLayout(texts, 1);
    row->addWidget(statusLabel);
    row->addWidget(selectButton);
    outer->addLayout(row, 1);
    separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background:#4A4A4A;border:none;"));
    outer->addWidget(separator);
    connect(selectButton, &QCheckBox::clicked, this, [this] { selectButtonTapped(); });
}

QString RegisterProductCellView::statusLabelText() {
    return AccountRules::regionText(QStringLiteral("Bound"), QStringLiteral("Registered"));
}

bool RegisterProductCellView::isRegistrable(const Product& product) {
    return !product.registered && product.serialNum && !product.serialNum->isEmpty();
}

void RegisterProductCellView::setProduct(const std::shared_ptr<Product>& product) {
    m_product = product;
    snLabel->setText(product && product->serialNum ? *product->serialNum : QString());
    if (!product) return;
    setSelected(product->selected);
    const QString sn = product->serialNum.value_or(QString());
    m_coverName = QStringLiteral("device_img_parl2");
    m_nameImageName.clear();
    if (AccountRules::characterCount(sn) >= 4) {
        const QString lower = sn.toLower();
        if (lower.startsWith(QLatin1String("r83"))) {
            m_coverName = QStringLiteral("device_img_dlon");
            m_nameImageName = QStringLiteral("Dialon_name");
        } else if (lower.startsWith(QLatin1String("r48"))) {
            m_nameImageName = QStringLiteral("Parlon3_name");
        } else {
            m_nameImageName = QStringLiteral("Parlon2_name");
        }
    }
    coverImageView->setPixmap(ImageAssets::image(m_coverName, QSize(56, 56)));
    nameImageView->setPixmap(m_nameImageName.isEmpty() ? QPixmap() : ImageAssets::image(m_nameImageName, QSize(96, 20)));
    const bool registrable = isRegistrable(*product);
    statusLabel->setText(product->registered ? statusLabelText() : localizable(QStringLiteral("No serial number")));
    statusLabel->setVisible(!registrable);
    selectButton->setVisible(registrable);
    // The box shows no text: it is named by the product it chooses, and the row's text is then
    // not read again; a row without a box reads its product from its text.
    const QString reading = AccountStyle::productReading(m_nameImageName, snLabel->text());
    selectButton->setAccessibleName(reading);
    snLabel->setAccessibleName(reading);
    ViewAccessibility::setLeftOut(snLabel, registrable);
}

void RegisterProductCellView::setSelected(bool selected) {
    m_selected = selected;
    selectButton->setChecked(selected);
}

void RegisterProductCellView::selectButtonTapped() {
    if (m_product && !isRegistrable(*m_product)) {
        setSelected(false);
        return;
    }
    setSelected(!m_selected);
    if (m_product) m_product->selected = m_selected;
    if (selectedAction) selectedAction(m_product);
}

#include "Controller/Account/View/RegisterCellView.h"

#include "Extensions/LocalizedKey.h"
#include "AppStyle/NSColor.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RegisterCellView::RegisterCellView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterCellView"));
    setFixedHeight(75);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    iconImageView = new QLabel(this);
    iconImageView->setFixedSize(56, 56);
    iconImageView->setAlignment(Qt::AlignCenter);
    nameImageView = new QLabel(this);
    nameImageView->setFixedSize(96, 20);
    typeLabel = AccountStyle::label(QString(), NSColor::_BABABA(), 12, this);
    // The pictures only show the product: the serial number's text reads it, with the serial.
    ViewAccessibility::setDecorative(iconImageView);
    ViewAccessibility::setDecorative(nameImageView);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addStretch(1);
    texts->addWidget(nameImageView);
    texts->addWidget(typeLabel);
    texts->addStretch(1);
    deleteButton = new QPushButton(this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    LocalizedKey::setAccessibleNameLocalizedKey(deleteButton, QStringLiteral("Delete"));
    // Read with the product it deletes.
    ViewAccessibility::setContextLabel(deleteButton, typeLabel);
    deleteButton->setIcon(QIcon(ImageAssets::image(QStringLiteral("register_delete"))));
    deleteButton->setIconSize(QSize(16, 16));
    deleteButton->setFixedSize(28, 28);
    deleteButton->setCursor(Qt::PointingHandCursor);
    deleteButton->setToolTip(localizable(QStringLiteral("Delete")));
    deleteButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    row->addWidget(iconImageView);
    row->addLayout(texts, 1);
    row->addWidget(deleteButton);
    outer->addLayout(row, 1);
    separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background:#4A4A4A;border:none;"));
    outer->addWidget(separator);
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteButtonTapped(); });
}

void RegisterCellView::setSerialNumber(const std::optional<SerialNumber>& serialNumber) {
    m_serialNumber = serialNumber;
    if (!serialNumber) return;
    typeLabel->setText(serialNumber->sn);
    // A reused row must not keep the picture of the record it showed before.
    const auto pictures = AccountRules::registeredPictures(serialNumber->sn);
    m_iconName = pictures ? pictures->cover : QString();
    m_nameImageName = pictures ? pictures->name : QString();
    iconImageView->setPixmap(pictures ? ImageAssets::image(m_iconName, QSize(56, 56)) : QPixmap());
    nameImageView->setPixmap(pictures ? ImageAssets::image(m_nameImageName, QSize(96, 20)) : QPixmap());
    typeLabel->setAccessibleName(AccountStyle::productReading(m_nameImageName, serialNumber->sn));
}

void RegisterCellView::deleteButtonTapped() {
    if (deleteAction) deleteAction(m_serialNumber);
}

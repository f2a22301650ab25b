#include "Controller/Account/View/FeedbackProductViewItem.h"

#include "AppStyle/NSColor.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/ViewAccessibility.h"
#include "common/Helper/Throttler.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

FeedbackProductViewItem::FeedbackProductViewItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FeedbackProductViewItem"));
    setFixedSize(175, 171);
    setCursor(Qt::PointingHandCursor);
    // One product of the list to pick from, read by its name and whether it is the one chosen.
    ViewAccessibility::setRole(this, QAccessible::ListItem);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    productImageView = new QLabel(this);
    productImageView->setAlignment(Qt::AlignCenter);
    layout->addWidget(productImageView);
    QPointer<FeedbackProductViewItem> self(this);
    throttleAction = Throttler::throttle(1.0, [self] {
        if (self && self->clickAction) self->clickAction();
    });
}

void FeedbackProductViewItem::configure(const QMap<QString, QString>& product, bool isSelected, std::function<void()> action) {
    m_name = product.value(QStringLiteral("name"));
    if (product.contains(QStringLiteral("productImage")))
        productImageView->setPixmap(ImageAssets::image(product.value(QStringLiteral("productImage")), QSize(150, 150)));
    clickAction = std::move(action);
    m_selected = isSelected;
    setAccessibleName(m_name);
    ViewAccessibility::setSelected(this, isSelected);
    update();
}

void FeedbackProductViewItem::handleClick() {
    if (throttleAction) throttleAction();
}

void FeedbackProductViewItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) handleClick();
}

void FeedbackProductViewItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_selected ? NSColor::_FF7A3D() : NSColor::_4A4A4A(), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

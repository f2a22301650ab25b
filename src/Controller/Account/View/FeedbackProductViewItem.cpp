/*
 * Draws one selectable product tile and turns a left click or a plain Space, Return or Enter into
 * a call of clickAction. Both inputs meet in handleClick, which goes through the throttle made in
 * the constructor. The owner calls configure to set the product, the selected flag and the
 * callback; the tile does not mark itself as selected on a click but waits for the next configure.
 */
#include "Controller/Account/View/FeedbackProductViewItem.h"

#include "AppStyle/NSColor.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "common/Helper/Throttler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

FeedbackProductViewItem::FeedbackProductViewItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FeedbackProductViewItem"));
    setFixedSize(175, 171);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ViewAccessibility::setRole(this, QAccessible::ListItem);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    productImageView = new QLabel(this);
    productImageView->setAlignment(Qt::AlignCenter);
    // The tile is read by the product's name; its picture only shows it.
    ViewAccessibility::setDecorative(productImageView);
    layout->addWidget(productImageView);
    QPointer<FeedbackProductViewItem> self(this);
    // The closure looks up clickAction when it fires, so configure can swap the callback while the
    // same throttle stays in use. The weak pointer makes it do nothing once the tile is gone.
    throttleAction = Throttler::throttle(1.0, [self] {
        if (self && self->clickAction) self->clickAction();
    });
}

// The name is stored before retranslate, which reads it. A product without the productImage key
// leaves the previous picture in place.
void FeedbackProductViewItem::configure(const QMap<QString, QString>& product, bool isSelected, std::function<void()> action) {
    m_name = product.value(QStringLiteral("name"));
    retranslate();
    if (product.contains(QStringLiteral("productImage")))
        productImageView->setPixmap(ImageAssets::image(product.value(QStringLiteral("productImage")), QSize(150, 150)));
    clickAction = std::move(action);
    m_selected = isSelected;
    ViewAccessibility::setSelected(this, isSelected);
    update();
}

void FeedbackProductViewItem::retranslate() {
    // Read as the form's Product button shows the same choice ("None" in the user's language).
    setAccessibleName(localizable(m_name));
}

void FeedbackProductViewItem::handleClick() {
    if (throttleAction) throttleAction();
}

void FeedbackProductViewItem::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile does not choose it, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) handleClick();
}

void FeedbackProductViewItem::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad flag is masked out because the keypad's Enter carries it; with Shift, Ctrl or Alt
    // held the key goes to the base class instead.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // A held key chooses once; its repeats are swallowed.
        if (!event->isAutoRepeat()) handleClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackProductViewItem::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void FeedbackProductViewItem::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void FeedbackProductViewItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile the keyboard is on stands out from the grid's ground; the pointer lights nothing.
    if (hasFocus()) {
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.fillPath(ground, NSColor::_393939());
    }
    // Drawn after the focus ground so that the outline stays on top. The half-pixel inset centres
    // the one-pixel pen on the edge pixels: a width of 175 runs from 0.5 to 174.5.
    p.setPen(QPen(m_selected ? NSColor::_FF7A3D() : NSColor::_4A4A4A(), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

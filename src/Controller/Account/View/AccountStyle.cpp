/*
 * Gives the account sheets their look and their closing behaviour. The styling helpers change
 * widgets the caller owns, through a style sheet where a button needs its own box and through the
 * palette for labels and scroll areas. AccountSheetView paints its own frame and leaves fading and
 * deletion to ViewPopup, whose mask also tells whether the sheet is on its way out.
 */
#include "Controller/Account/View/AccountStyle.h"

#include "Controller/Pairing/PairingPicture.h"

#include "AppStyle/NSColor.h"
#include "Extensions/ViewPopup.h"
#include "common/View/MaskView.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

void AccountStyle::styleLink(QPushButton* button, const QString& text, int pixelSize, const QColor& color) {
    button->setText(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(pixelSize);
    font.setUnderline(true);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0px;}")
                              .arg(color.name()));
}

void AccountStyle::styleGreyButton(QPushButton* button, const QString& text, const QColor& titleColor) {
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{background:#4A4A4A;border:none;border-radius:3px;color:%1;font-size:11px;}")
                              .arg(titleColor.name()));
}

QLabel* AccountStyle::label(const QString& text, const QColor& color, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// Widgets read their text colour from different palette roles: a label from WindowText, an input
// from Text, a button from ButtonText. Setting all three lets one call serve each kind. A colour
// set by a style sheet still wins over the palette.
void AccountStyle::setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

AccountSheetView::AccountSheetView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

// A sheet without a mask counts as closing, so this is also true before the sheet is first shown
// in one. A mask that lacks the property reads as open.
bool AccountSheetView::isClosing() const {
    const MaskView* mask = ViewPopup::container(this);
    return !mask || mask->property("tarvoHiding").toBool();
}

void AccountSheetView::close() { ViewPopup::hide(this); }

void AccountSheetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-wide pen is centred on its path, so the half-pixel inset keeps the border inside the
    // widget: at a width of 238 the path runs from 0.5 to 237.5 and the line fills columns 0 and
    // 237 whole. Without it half the line would be clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, NSColor::_2F2F2F());
    painter.setPen(QPen(NSColor::_4A4A4A(), 1));
    painter.drawPath(path);
}

void AccountStyle::darkScrollArea(QScrollArea* area, const QColor& ground) {
    // The viewport and the content each have their own ground, so both are coloured with the area.
    // Call this after the content is set: a missing one is skipped.
    for (QWidget* w : {static_cast<QWidget*>(area), area->viewport(), area->widget()}) {
        if (!w) continue;
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, ground);
        palette.setColor(QPalette::Base, ground);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
}

QString AccountStyle::productReading(const QString& namePicture, const QString& serialNumber) {
    const QString product = PairingPicture::spelledProduct(namePicture);
    // No comma is left over when one part is missing, and two empty parts give an empty text.
    if (product.isEmpty()) return serialNumber;
    return serialNumber.isEmpty() ? product : product + QStringLiteral(", ") + serialNumber;
}

/*
 * Paints a fixed rounded outline just inside the widget's current bounds.
 */
#include "Components/ThinLineBorderView.h"

#include "AppStyle/NSColor.h"

#include <QPainter>

ThinLineBorderView::ThinLineBorderView(const QRect& frame, QWidget* parent) : QWidget(parent) { setGeometry(frame); }

void ThinLineBorderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NSColor::_4A4A4A(), 1));
    // The half-pixel inset centres the 1-wide pen so that its outer edge meets the bounds instead
    // of being clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

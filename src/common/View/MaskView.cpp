#include "common/View/MaskView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

MaskView::MaskView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MaskView"));
    setGeometry(frame);
    setAttribute(Qt::WA_NoMousePropagation, false);
    if (parent) parent->installEventFilter(this);
}

bool MaskView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void MaskView::setDimColor(const QColor& colour) {
    m_dimColor = colour;
    update();
}

void MaskView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_dimColor);
}

bool MaskView::admits(Qt::MouseButton button) const {
    if (button == Qt::LeftButton) return m_allowedEventMask & kLeftMouseDown;
    if (button == Qt::RightButton) return m_allowedEventMask & kRightMouseDown;
    return false;
}

void MaskView::mousePressEvent(QMouseEvent* event) {
    if (admits(event->button())) event->ignore();
    else event->accept();
}

void MaskView::mouseReleaseEvent(QMouseEvent* event) {
    if (admits(event->button())) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton && clicked) clicked(event->position().toPoint());
}

void MaskView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

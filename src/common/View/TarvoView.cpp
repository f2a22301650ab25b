#include "common/View/TarvoView.h"

#include <QCursor>

TarvoView::TarvoView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TarvoView::updateTrackingAreas() {
    // Without a window the pointer counts as lying at the window's origin.
    const QPoint local = window() && window()->isVisible() ? mapFromGlobal(QCursor::pos()) : mapFrom(window(), QPoint(0, 0));
    // The minimum edges count as inside, the maximum edges as outside; empty bounds never contain.
    const QRect bounds = rect();
    const bool inside = !bounds.isEmpty() && local.x() >= 0 && local.y() >= 0 && local.x() < bounds.width() &&
                        local.y() < bounds.height();
    if (inside) emit mouseEntered();
    else emit mouseExited();
}

void TarvoView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit mouseEntered();
}

void TarvoView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit mouseExited();
}

void TarvoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateTrackingAreas();
}

void TarvoView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateTrackingAreas();
}

void TarvoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTrackingAreas();
}

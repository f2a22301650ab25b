/*
 * Clips a full-height row to its shown fraction and shifts it sideways, recomputed on every change
 * or resize.
 */
#include "Components/RowPlace.h"

#include <cmath>

RowPlace::RowPlace(QWidget* view, int height, QWidget* parent) : QWidget(parent), m_view(view), m_height(std::max(0, height)) {
    view->setParent(this);
    setFixedHeight(m_height);
    place();
    // setParent() hid the view.
    view->show();
}

void RowPlace::setFullHeight(int height) {
    m_height = std::max(0, height);
    setShown(m_shown, m_side);
}

void RowPlace::setShown(double shown, int side) {
    m_shown = std::clamp(shown, 0.0, 1.0);
    m_side = side < 0 ? -1 : 1;
    setFixedHeight(int(std::lround(m_height * m_shown)));
    // An unchanged rounded height brings no resize event, yet the offset may differ.
    place();
}

void RowPlace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void RowPlace::place() {
    // Width 200, shown 0.25, side -1: offset -150.
    const int offset = m_side * int(std::lround(width() * (1.0 - m_shown)));
    if (m_view) m_view->setGeometry(offset, 0, width(), m_height);
}

/*
 * Paints a pill-shaped bar as two rounded rectangles, the track and over it the fill. The setters
 * store a value and ask for a repaint; setProgress() also passes the rounded percentage to
 * assistive technologies.
 */
#include "Components/ProgressView.h"

#include "AppStyle/NSColor.h"
#include "Extensions/ViewAccessibility.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
    m_progressColor = NSColor::_FF7A3D();
    m_backgroundColor = NSColor::_4A4A4A();
    // Read as a progress bar with its percentage.
    ViewAccessibility::setRole(this, QAccessible::ProgressBar);
    ViewAccessibility::setProgress(this, 0);
}

void ProgressView::setProgressColor(const QColor& c) {
    m_progressColor = c;
    update();
}

void ProgressView::setBackgroundColor(const QColor& c) {
    m_backgroundColor = c;
    update();
}

void ProgressView::setProgress(double progress) {
    // Not a number is tested first because clamp() would let it through. 1.7 becomes 1.0 and -0.2
    // becomes 0.0.
    m_progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    ViewAccessibility::setProgress(this, static_cast<int>(std::lround(m_progress * 100)));
    update();
}

QRectF ProgressView::trackRect() const { return QRectF(0, 0, width(), height()); }

QRectF ProgressView::fillRect() const { return QRectF(0, 0, width() * m_progress, height()); }

void ProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = cornerRadius();
    QPainterPath track;
    track.addRoundedRect(trackRect(), r, r);
    painter.fillPath(track, m_backgroundColor);
    if (m_progress > 0) {
        QPainterPath fill;
        // A short fill gets a smaller horizontal radius: at 100 by 20 and 0.1 it is 10 wide, so
        // its corners are 5 across and 10 down.
        fill.addRoundedRect(fillRect(), std::min(r, fillRect().width() / 2), r);
        painter.fillPath(fill, m_progressColor);
    }
}

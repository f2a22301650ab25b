/*
 * Draws a dark tip that takes its size from its text and can open as a popup under another widget.
 * The frame's width at the time of setText limits the line length, so the frame comes first, then
 * the text, then showRelativeTo, which centres by the final width.
 */
#include "Components/PopoverTipView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

PopoverTipView::PopoverTipView(const QRect& frame, QWidget* parent) : QWidget(parent), m_textLabel(new QLabel(this)) {
    setGeometry(frame);
    setupViews();
}

void PopoverTipView::setupViews() {
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    // Plain text keeps Qt from reading markup in the tip: a tag is shown as typed.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setFont(NSFont::systemFont(13));
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    m_textLabel->setPalette(palette);
    m_textLabel->setGeometry(rect().adjusted(10, 10, -10, -10));
}

void PopoverTipView::setText(const QString& text) {
    m_text = text;
    m_textLabel->setText(text);
    const QFont font = m_textLabel->font();
    const QFontMetricsF metrics(font);
    // The height of 1.0e7 leaves only the width to limit the text. In a view 200 wide the limit is
    // 180; a measured 120.4 x 15.2 gives a view of 151 x 36 and a label of 131 x 16, ten points
    // wider than the text needs.
    const qreal limit = std::max<qreal>(0, width() - 20);
    const QRectF measured = metrics.boundingRect(QRectF(0, 0, limit, 1.0e7), Qt::TextWordWrap | Qt::AlignCenter, text);
    const QSize size(static_cast<int>(std::ceil(measured.width()) + 30), static_cast<int>(std::ceil(measured.height()) + 20));
    setFixedSize(size);
    resize(size);
    // A hidden widget gets its resize event only when shown, so the label is placed here as well.
    m_textLabel->setGeometry(rect().adjusted(10, 10, -10, -10));
}

void PopoverTipView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_textLabel->setGeometry(rect().adjusted(10, 10, -10, -10));
}

void PopoverTipView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), NSColor::_2F2F2F());
}

void PopoverTipView::showRelativeTo(QWidget* anchor) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The view deletes itself when the popup closes, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    if (anchor) move(anchor->mapToGlobal(QPoint((anchor->width() - width()) / 2, anchor->height() + 4)));
    show();
}

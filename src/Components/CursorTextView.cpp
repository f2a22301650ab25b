/*
 * Sizes a text browser to its content, so that a layout can give it the full height and no scroll
 * bars are needed. The height is measured for a given width, and each resize asks the layout to
 * measure again.
 */
#include "Components/CursorTextView.h"

#include <QTextDocument>
#include <cmath>

CursorTextView::CursorTextView(QWidget* parent) : QTextBrowser(parent) {
    viewport()->setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int CursorTextView::heightForWidth(int width) const {
    // Measured on a copy, so trying a width does not lay out the displayed document anew.
    QTextDocument* doc = document()->clone();
    doc->setTextWidth(width);
    // Rounded up: 40.2 becomes 41, leaving room for the last line's fraction.
    const int h = static_cast<int>(std::ceil(doc->size().height()));
    delete doc;
    return h;
}

QSize CursorTextView::sizeHint() const { return QSize(width(), heightForWidth(width())); }

void CursorTextView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    updateGeometry();
}

void CursorTextView::mouseMoveEvent(QMouseEvent* event) {
    QTextBrowser::mouseMoveEvent(event);
    if (viewport()->cursor().shape() != Qt::PointingHandCursor) viewport()->setCursor(Qt::PointingHandCursor);
}

void CursorTextView::enterEvent(QEnterEvent* event) {
    QTextBrowser::enterEvent(event);
    if (viewport()->cursor().shape() != Qt::PointingHandCursor) viewport()->setCursor(Qt::PointingHandCursor);
}

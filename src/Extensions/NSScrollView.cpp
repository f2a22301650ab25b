#include "Extensions/NSScrollView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

void NSScrollView::scrollToTop(QScrollArea* scrollView) {
    if (!scrollView || !scrollView->widget()) return;
    QWidget* document = scrollView->widget();
    if (document->height() <= scrollView->viewport()->height()) {
        // A short document is pinned to the top, keeping its horizontal alignment.
        const Qt::Alignment horizontal = scrollView->alignment() & Qt::AlignHorizontal_Mask;
        scrollView->setAlignment(horizontal | Qt::AlignTop);
    }
    scrollView->verticalScrollBar()->setValue(scrollView->verticalScrollBar()->minimum());
    scrollView->horizontalScrollBar()->setValue(scrollView->horizontalScrollBar()->minimum());
    // Laid out at once, so a caller reading positions right after sees the top.
    QCoreApplication::sendPostedEvents(scrollView, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(document, QEvent::LayoutRequest);
}

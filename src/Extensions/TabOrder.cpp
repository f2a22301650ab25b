#include "Extensions/TabOrder.h"

#include <QWidget>
#include <QRect>
#include <algorithm>

namespace TabOrder {

QList<QWidget*> stopsIn(const QWidget* container, bool shownOnly) {
    QList<QWidget*> stops;
    if (!container) return stops;
    QWidget* top = container->window();
    int guard = 0;
    for (QWidget* w = top->nextInFocusChain(); w && w != top && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if (!container->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        if (shownOnly && (!w->isEnabled() || !w->isVisibleTo(top))) continue;
        stops << w;
    }
    return stops;
}

void chain(const QList<QWidget*>& stops) {
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

namespace {
// Sibling a reads before sibling b: wholly above it, or beside it and to its left.
bool readsBefore(const QWidget* a, const QWidget* b) {
    const QRect ra = a->geometry();
    const QRect rb = b->geometry();
    if (ra.bottom() < rb.top()) return true;
    if (rb.bottom() < ra.top()) return false;
    if (ra.left() != rb.left()) return ra.left() < rb.left();
    return ra.top() < rb.top();
}

QList<const QWidget*> pathOf(const QWidget* w) {
    QList<const QWidget*> path;
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) path.prepend(w);
    return path;
}
}  // namespace

QList<QWidget*> inReadingOrder(QList<QWidget*> stops) {
    // Compared where their branches part: the two sibling branches by where they lie in their
    // parent. Places in a scrolled part move together, so scrolling never changes the order.
    std::stable_sort(stops.begin(), stops.end(), [](const QWidget* a, const QWidget* b) {
        const QList<const QWidget*> pa = pathOf(a);
        const QList<const QWidget*> pb = pathOf(b);
        qsizetype i = 0;
        while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) ++i;
        if (i == pa.size()) return i < pb.size();  // a holds b
        if (i == pb.size()) return false;
        return readsBefore(pa[i], pb[i]);
    });
    return stops;
}

}  // namespace TabOrder

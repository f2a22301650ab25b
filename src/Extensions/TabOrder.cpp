#include "Extensions/TabOrder.h"

#include <QWidget>
#include <QRect>
#include <algorithm>

namespace TabOrder {

namespace {
const char* const kNeverHandedTo = "tarvoNeverHandedTo";

// A control of `container` Tab stops at (with `shownOnly`, only while shown and enabled).
bool stopsAt(const QWidget* w, const QWidget* container, const QWidget* top, bool shownOnly) {
    if (!container->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) return false;
    return !shownOnly || (w->isEnabled() && w->isVisibleTo(top));
}
}  // namespace

QList<QWidget*> stopsIn(const QWidget* container, bool shownOnly) {
    QList<QWidget*> stops;
    if (!container) return stops;
    QWidget* top = container->window();
    int guard = 0;
    for (QWidget* w = top->nextInFocusChain(); w && w != top && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        if (stopsAt(w, container, top, shownOnly)) stops << w;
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

QWidget* nearestStop(const QWidget* gone) {
    if (!gone || gone->isWindow()) return nullptr;
    const QWidget* top = gone->window();
    for (const QWidget* holder = gone->parentWidget(); holder; holder = holder->parentWidget()) {
        // The window's Tab order from just after `gone` round to just before it.
        QList<QWidget*> after;
        QList<QWidget*> before;
        bool past = false;
        int guard = 0;
        for (QWidget* w = top->nextInFocusChain(); w && w != top && guard < 100000; w = w->nextInFocusChain(), ++guard) {
            if (w == gone) {
                past = true;
                continue;
            }
            if (stopsAt(w, holder, top, true) && isHandedTo(w)) (past ? after : before) << w;
        }
        if (!after.isEmpty()) return after.first();
        if (!before.isEmpty()) return before.last();
        if (holder == top || holder->inherits("MaskView")) break;
    }
    return nullptr;
}

void setNeverHandedTo(QWidget* control) {
    if (control) control->setProperty(kNeverHandedTo, true);
}

bool isHandedTo(const QWidget* control) { return control && !control->property(kNeverHandedTo).toBool(); }

}  // namespace TabOrder

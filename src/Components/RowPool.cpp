#include "Components/RowPool.h"

#include "Components/ClockAnimation.h"
#include "Extensions/TabOrder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {
// Rows made at the least, laid out or not yet, so that a short list is whole at once.
constexpr int kLeastRows = 4;
}  // namespace

RowPool::RowPool(QScrollArea* area, int rowHeight) : m_area(area), m_rowHeight(std::max(1, rowHeight)) {
    setObjectName(QStringLiteral("RowPool"));
    area->setWidget(this);
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    // The keyboard gone from a row scrolled away: the row is free for the entries in view again,
    // once the focus change is over.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!rowHolding(old) || rowHolding(now)) return;
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    });
    setFixedHeight(0);
}

void RowPool::setEmptyView(QWidget* view) {
    m_emptyView = view;
    setCount(m_count);
}

void RowPool::setCount(int count, bool refillShown) {
    m_count = std::max(0, count);
    m_current = m_count == 0 ? -1 : std::clamp(m_current, 0, m_count - 1);
    const bool empty = m_count == 0 && m_emptyView;
    fitHeight();
    if (m_emptyView) m_emptyView->setVisible(empty);
    place(refillShown);
}

QList<QWidget*> RowPool::stopsOf(QWidget* row) const {
    if (!row) return {};
    if (keyStopsOf) return keyStopsOf(row);
    QWidget* stop = keyStopOf ? keyStopOf(row) : nullptr;
    return stop ? QList<QWidget*>{stop} : QList<QWidget*>{};
}

QList<QWidget*> RowPool::reachableStopsOf(QWidget* row) const {
    QList<QWidget*> out;
    for (QWidget* stop : stopsOf(row)) {
        if (stop->isVisibleTo(row) && stop->isEnabled() && stop->focusPolicy() != Qt::NoFocus) out << stop;
    }
    return out;
}

void RowPool::fitHeight() {
    const bool empty = m_count == 0 && m_emptyView;
    setFixedHeight(empty ? m_emptyView->height() : m_count * m_rowHeight + m_closeOffset);
}

void RowPool::setNextStop(QWidget* next) {
    m_nextStop = next;
    chainStops();
}

void RowPool::setOneTabStop(QWidget* next) {
    m_oneTabStop = true;
    m_nextStop = next;
    chainStops();
}

void RowPool::setCurrent(int entry) {
    if (entry == m_current) return;
    m_current = entry;
    applyStopPolicies();
}

void RowPool::applyStopPolicies() {
    if (!m_oneTabStop) return;
    for (const Row& row : m_rows) {
        for (QWidget* stop : stopsOf(row.view)) stop->setFocusPolicy(row.entry >= 0 && row.entry == m_current ? m_stopPolicy : Qt::NoFocus);
    }
}

void RowPool::slideIn(int index) {
    if (index < 0 || index >= m_count) return;
    if (m_slide) {
        m_slide->finish();
        delete m_slide.data();
    }
    m_slidingEntry = index;
    m_slide = new ClockAnimation(
        std::chrono::milliseconds(kSlideMs), QEasingCurve(QEasingCurve::InOutQuad), [this](double progress) { slideStep(progress); },
        [this] {
            m_slidingEntry = -1;
            m_slideOffset = 0;
        },
        this);
    m_slide->start();
}

void RowPool::slideStep(double progress) {
    m_slideOffset = int(width() * (1.0 - progress));
    if (QWidget* row = rowFor(m_slidingEntry)) row->move(m_slideOffset, m_slidingEntry * m_rowHeight);
}

bool RowPool::sliding() const { return (m_slide && m_slide->isRunning()) || (m_close && m_close->isRunning()); }

void RowPool::slideOut(int index) {
    if (index < 0 || index >= m_count) return;
    if (m_close) {
        m_close->finish();
        delete m_close.data();
    }
    if (m_slide) m_slide->finish();
    auto gone = std::find_if(m_rows.begin(), m_rows.end(), [index](const Row& row) { return row.entry == index; });
    if (gone != m_rows.end()) {
        m_leaving = gone->view;
        m_rows.erase(gone);
    }
    for (Row& row : m_rows) {
        if (row.entry > index) --row.entry;
    }
    if (m_current > index) --m_current;
    m_closingFrom = index;
    m_closeOffset = m_rowHeight;
    setCount(m_count - 1, false);
    chainStops();
    m_close = new ClockAnimation(
        std::chrono::milliseconds(kSlideMs), QEasingCurve(QEasingCurve::InOutQuad), [this](double progress) { closeStep(progress); },
        [this] {
            if (m_leaving) {
                m_leaving->hide();
                m_leaving->deleteLater();
            }
            m_closingFrom = -1;
            m_closeOffset = 0;
            fitHeight();
            place();
        },
        this);
    m_close->start();
}

void RowPool::closeStep(double progress) {
    m_closeOffset = int(m_rowHeight * (1.0 - progress));
    if (m_leaving) m_leaving->move(-int(width() * progress), m_closingFrom * m_rowHeight);
    fitHeight();
    for (const Row& row : m_rows) {
        if (row.entry >= m_closingFrom) row.view->move(row.view->x(), row.entry * m_rowHeight + m_closeOffset);
    }
}

void RowPool::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

QList<QWidget*> RowPool::rows() const {
    std::vector<const Row*> bound;
    for (const Row& row : m_rows) {
        if (row.entry >= 0) bound.push_back(&row);
    }
    std::sort(bound.begin(), bound.end(), [](const Row* a, const Row* b) { return a->entry < b->entry; });
    QList<QWidget*> out;
    for (const Row* row : bound) out << row->view;
    return out;
}

RowPool::Row* RowPool::rowHolding(const QWidget* w) {
    for (; w && w != this; w = w->parentWidget()) {
        for (Row& row : m_rows) {
            if (row.view == w) return &row;
        }
    }
    return nullptr;
}

int RowPool::entryOf(const QWidget* w) const {
    const Row* row = const_cast<RowPool*>(this)->rowHolding(w);
    return row ? row->entry : -1;
}

QWidget* RowPool::rowFor(int index) const {
    for (const Row& row : m_rows) {
        if (row.entry == index && index >= 0) return row.view;
    }
    return nullptr;
}

void RowPool::place(bool refill) {
    const int top = m_area->verticalScrollBar()->value();
    const int shown = std::max(1, m_area->viewport()->height());
    int first = 0;
    int last = -1;
    if (m_count > 0) {
        first = std::clamp(top / m_rowHeight, 0, m_count - 1);
        // The rows in view and the one below, the next that Tab or Down shows.
        last = std::min(m_count - 1, std::max((top + shown - 1) / m_rowHeight + 1, first + kLeastRows - 1));
    }
    // The row with the keyboard keeps its entry while there is one: its control must not start to
    // stand for another entry under the user's hand.
    // As one Tab stop, the current entry keeps a row too, for Tab to enter the list on.
    const Row* focused = rowHolding(window()->focusWidget());
    std::vector<bool> covered(std::size_t(std::max(0, last - first + 1)), false);
    std::vector<Row*> free;
    bool moved = false;
    bool currentCovered = !m_oneTabStop || m_current < 0;
    for (Row& row : m_rows) {
        const bool inView = row.entry >= first && row.entry <= last;
        const bool kept = row.entry >= 0 && row.entry < m_count &&
                          (&row == focused || (m_oneTabStop && row.entry == m_current) || (keepEntry && keepEntry(row.entry)));
        if (row.entry == m_current && (inView || kept)) currentCovered = true;
        if (inView || kept) {
            if (inView) covered[std::size_t(row.entry - first)] = true;
            if (refill && fillRow) fillRow(row.view, row.entry);
            continue;
        }
        if (row.entry >= 0) moved = true;
        row.entry = -1;
        free.push_back(&row);
    }
    std::vector<int> wanted;
    for (int entry = first; entry <= last; ++entry) {
        if (!covered[std::size_t(entry - first)]) wanted.push_back(entry);
    }
    if (!currentCovered && (m_current < first || m_current > last)) wanted.push_back(m_current);
    for (const int entry : wanted) {
        Row* row = nullptr;
        if (!free.empty()) {
            row = free.back();
            free.pop_back();
        } else {
            QWidget* view = makeRow ? makeRow(this) : nullptr;
            if (!view) return;
            const QList<QWidget*> stops = stopsOf(view);
            if (!stops.isEmpty() && stops.first()->focusPolicy() != Qt::NoFocus) m_stopPolicy = stops.first()->focusPolicy();
            for (QWidget* stop : stops) stop->installEventFilter(this);
            m_rows.push_back(Row{view, -1});
            row = &m_rows.back();
        }
        row->entry = entry;
        moved = true;
        if (fillRow) fillRow(row->view, entry);
    }
    if (m_emptyView) m_emptyView->setGeometry(0, 0, width(), m_emptyView->height());
    for (Row& row : m_rows) {
        if (row.entry < 0) {
            row.view->hide();
            continue;
        }
        const int below = m_closingFrom >= 0 && row.entry >= m_closingFrom ? m_closeOffset : 0;
        row.view->setGeometry(row.entry == m_slidingEntry ? m_slideOffset : 0, row.entry * m_rowHeight + below, width(), m_rowHeight);
        row.view->show();
    }
    if (moved) chainStops();
}

void RowPool::chainStops() {
    if (!keyStopOf && !keyStopsOf) return;
    std::vector<const Row*> order;
    for (const Row& row : m_rows) order.push_back(&row);
    // The entries' rows in their order, those without an entry (hidden) after them.
    std::stable_sort(order.begin(), order.end(), [](const Row* a, const Row* b) {
        return (a->entry < 0 ? INT_MAX : a->entry) < (b->entry < 0 ? INT_MAX : b->entry);
    });
    QList<QWidget*> stops;
    for (const Row* row : order) {
        // Qt leaves a control that takes no keyboard (a spinner not standing in) out of the chain
        // and keeps the control after it where it was: only those that take it are chained.
        for (QWidget* stop : stopsOf(row->view)) {
            if (stop->focusPolicy() != Qt::NoFocus) stops << stop;
        }
    }
    TabOrder::chain(stops);
    if (m_nextStop && !stops.isEmpty()) QWidget::setTabOrder(stops.last(), m_nextStop);
    applyStopPolicies();
}

void RowPool::scrollTo(int index) {
    if (index < 0 || index >= m_count) return;
    m_area->ensureVisible(0, index * m_rowHeight + m_rowHeight / 2, 0, (m_rowHeight + 1) / 2);
    place();
}

void RowPool::focusEntry(int index, Qt::FocusReason reason, bool lastStop) {
    scrollTo(index);
    QWidget* row = rowFor(index);
    if (!row) return;
    setCurrent(index);
    const QList<QWidget*> stops = reachableStopsOf(row);
    if (stops.isEmpty()) return;
    QWidget* stop = lastStop ? stops.last() : stops.first();
    stop->setFocus(reason);
    // A scrolled page holding the list shows it too.
    for (QWidget* holder = m_area->parentWidget(); holder; holder = holder->parentWidget()) {
        if (auto* page = qobject_cast<QScrollArea*>(holder)) page->ensureWidgetVisible(stop);
    }
}

bool RowPool::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    const Row* row = rowHolding(focus);
    // One Tab stop: Tab and Backtab leave the list from any of its rows.
    if (m_oneTabStop && row) return QWidget::focusNextPrevChild(next);
    if (row && row->entry >= 0) {
        // Within a row, its controls one after the other; on a row's text (where the keyboard landed
        // after a row went), the row's first control is next.
        const QList<QWidget*> stops = reachableStopsOf(row->view);
        const qsizetype at = stops.indexOf(focus);
        const qsizetype within = at < 0 ? (next ? 0 : -1) : at + (next ? 1 : -1);
        if (within >= 0 && within < stops.size()) {
            stops[within]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    const int to = row && row->entry >= 0 ? row->entry + (next ? 1 : -1) : -1;
    // Out of the list from its ends, wherever the rows stand in the window's order: to the stop
    // after the list, or before it, the rows' controls passed over.
    if (to < 0 || to >= m_count) {
        if (row && leave(next)) return true;
        return QWidget::focusNextPrevChild(next);
    }
    focusEntry(to, next ? Qt::TabFocusReason : Qt::BacktabFocusReason, !next);
    // A row whose controls are all out of reach now (busy, loading): the window's order goes on.
    if (!rowHolding(QApplication::focusWidget()) || entryOf(QApplication::focusWidget()) != to) return QWidget::focusNextPrevChild(next);
    return true;
}

bool RowPool::leave(bool next) {
    if (next && m_nextStop && m_nextStop->isVisible() && m_nextStop->isEnabled() && (m_nextStop->focusPolicy() & Qt::TabFocus)) {
        m_nextStop->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The list's own place in the window's order is before its rows: the stops are looked for
    // from there, any of the list's own controls passed over.
    QWidget* start = this;
    QWidget* w = start;
    for (int guard = 0; guard < 100000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) return false;
        if (isAncestorOf(w) || w->isWindow()) continue;
        if (w->window() != window() || !w->isVisibleTo(window()) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (w->focusProxy()) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool RowPool::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->viewport()) {
        if (event->type() == QEvent::Resize) place();
        return false;
    }
    auto* stop = qobject_cast<QWidget*>(watched);
    const int entry = stop ? entryOf(stop) : -1;
    if (entry < 0) return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        const int page = std::max(1, m_area->viewport()->height() / m_rowHeight);
        int to = -1;
        switch (key->key()) {
        case Qt::Key_Up: to = entry - 1; break;
        case Qt::Key_Down: to = entry + 1; break;
        case Qt::Key_PageUp: to = entry - page; break;
        case Qt::Key_PageDown: to = entry + page; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = m_count - 1; break;
        default: return false;
        }
        to = std::clamp(to, 0, m_count - 1);
        if (to != entry) focusEntry(to, Qt::TabFocusReason);
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        setCurrent(entry);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            // Reached from outside the list, perhaps on a row cut off at an edge: it is scrolled
            // into view once the focus change is over.
            QPointer<RowPool> self(this);
            QPointer<QWidget> reached(stop);
            QMetaObject::invokeMethod(
                this,
                [self, reached] {
                    if (self && reached && reached->hasFocus()) self->scrollTo(self->entryOf(reached));
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

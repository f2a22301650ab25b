#pragma once
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QString>
#include <algorithm>
#include <functional>
#include <utility>

// What the lists whose records have actions of their own share (RecordListView).

// Where the keyboard lands in an item view when the record it is on goes: on the record that took
// its place, after the last on the new last, scrolled into view, so it rests on a record read by
// its own name. The view tells it of each removal before the rows go (rowsAboutToBeRemoved) and
// again once they have gone (the model's rowsRemoved).
class RemovalLanding {
public:
    void aboutToRemove(const QAbstractItemView* view, const QModelIndex& parent, int start, int end) {
        const QModelIndex current = view->currentIndex();
        m_landing = current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end ? start : -1;
    }
    void land(QAbstractItemView* view) {
        const int landing = std::exchange(m_landing, -1);
        if (landing < 0 || !view->model() || !view->selectionModel()) return;
        const int count = view->model()->rowCount(view->rootIndex());
        if (count == 0) return;
        const QModelIndex to = view->model()->index(std::min(landing, count - 1), 0, view->rootIndex());
        const bool selects = view->selectionMode() != QAbstractItemView::NoSelection;
        view->selectionModel()->setCurrentIndex(to, selects ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
        view->scrollTo(to);
    }

private:
    int m_landing = -1;
};

// The action whose button (`Action::button`, in its record's rectangle) is at `pos` in `view`'s
// viewport, told by `key` (its name or id); empty when none. `index`: the record there.
template <class Action, class Key>
QString actionButtonAt(const QAbstractItemView* view, const std::function<QList<Action>(const QModelIndex&)>& actionsOf, const QPoint& pos,
                       QModelIndex* index, Key key) {
    const QModelIndex at = view->indexAt(pos);
    if (index) *index = at;
    if (!at.isValid() || !actionsOf) return QString();
    const QRect item = view->visualRect(at);
    for (const Action& a : actionsOf(at)) {
        if (!a.button.isEmpty() && a.button.translated(item.topLeft()).contains(pos)) return key(a);
    }
    return QString();
}

// After a walking key, also one at an end where the record does not change: the record the
// keyboard is on is brought into view (the wheel may have moved the list away).
inline void keepCurrentInView(QAbstractItemView* view, int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (view->currentIndex().isValid()) view->scrollTo(view->currentIndex());
        break;
    default: break;
    }
}

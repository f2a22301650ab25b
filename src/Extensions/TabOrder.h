#pragma once
#include <QList>

class QWidget;

// Where Tab goes in a window.
namespace TabOrder {
// The Tab stops inside `container` in the window's Tab order: the controls that take the focus from
// the keyboard, without a focus proxy; with `shownOnly`, only those shown and enabled now.
QList<QWidget*> stopsIn(const QWidget* container, bool shownOnly);
// Tab goes through `stops` one after the other; the first keeps its place in the window's order.
void chain(const QList<QWidget*>& stops);
// `stops` in the reading order of where they are laid out: at each level of the widget tree, the
// parts from the top, parts beside each other from the left.
QList<QWidget*> inReadingOrder(QList<QWidget*> stops);
}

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
// Where the keyboard goes when `gone` (hidden, disabled or about to go) leaves: the next shown stop
// after it in the window's Tab order within the smallest holder of it that has one (its row, its
// card, its page), else the last one before it there; never past a popup's mask nor out of its
// window, nor to a control marked below. Null when there is none.
QWidget* nearestStop(const QWidget* gone);
// A control the keyboard is never handed to when another control or a screen goes (a "Sign out"
// whose question a stray Return would open): Tab and the pointer still reach it.
void setNeverHandedTo(QWidget* control);
bool isHandedTo(const QWidget* control);
}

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
// Whether Return and Space on `w` start nothing: it is no button, drop-down, link, field, switch or
// other control a press acts on (a list, a text), or a place the keyboard was landed on (landingFor).
bool startsNothing(const QWidget* w);
// Where the keyboard goes when `gone` leaves under it (hidden or disabled, deleted with its row, its
// sheet or screen closed, its page replaced): a place where Return and Space start nothing, nearest
// it and not inside it. In the smallest holder of it that has one (its row, its card, its page): a
// Tab stop that starts nothing, the next after it in the window's Tab order, else the last before
// it; else that holder's title (its topmost text), which holds the keyboard without acting on any
// key but Tab. Never past a popup's mask nor out of its window. Null when there is none.
QWidget* landingFor(const QWidget* gone);
// The same for a window whose controls all went, or for a part of one taking a gone part's place (a
// row moving up into a deleted row's place): its first Tab stop that starts nothing, else the title
// of what it shows.
QWidget* landingIn(const QWidget* holder);
// A place landingFor chose: Return, Enter and Space on it are taken and do nothing.
bool isLanding(const QWidget* w);
// A control the keyboard is never handed to when another control or a screen goes (a "Sign out"
// whose question a stray Return would open): Tab and the pointer still reach it.
void setNeverHandedTo(QWidget* control);
bool isHandedTo(const QWidget* control);
}

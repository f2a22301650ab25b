#pragma once

class QAbstractButton;

// A button that waits (its request under way) or refuses (what it acts on is not acceptable yet).
// One rule for every such button: the keyboard on it stays on it, so the window never hands the
// keyboard on through other controls and a second Return meets the same button, never Close or
// Cancel, and nothing typed is lost; a press of it (a click, Space, Return, the sheet's Return, a
// screen reader's press) does nothing until it may act again; it looks and reads as unavailable
// meanwhile. A button the keyboard is not on is simply disabled: no Tab stop, no click. The
// keyboard leaving a refusing button disables it, once the move is done.
namespace RefusingButton {
void setRefusing(QAbstractButton* button, bool refusing);
bool isRefusing(const QAbstractButton* button);
// Whether a press of `button` acts now: enabled and not refusing.
bool takesPresses(const QAbstractButton* button);
// One request at a time for `button` (a link that asks where to go, then opens it): false when it
// waits already, so the press sends nothing; else it waits (refusing) until setRefusing(button,
// false) with the answer. No button: nothing waits, and the request goes.
bool startWaiting(QAbstractButton* button);
}  // namespace RefusingButton

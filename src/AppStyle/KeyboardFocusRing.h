#pragma once

class QWidget;

// Shows where the keyboard is: a control reached with Tab, Backtab, a shortcut or the arrow keys
// gets a light rounded ring just outside its edge, drawn over its neighbours, following the control
// while it moves and leaving with its focus. A click gives no ring. Tab or Backtab that leaves the
// keyboard where it is (the window's only stop) shows the ring round it all the same. Controls that draw their own
// ring (marked with markDrawsOwnRing) are left to it. One ring for the whole application. Scroll
// areas are no Tab stops.
struct KeyboardFocusRing {
    static void install();
    static void markDrawsOwnRing(QWidget* control);
    // The control the ring is drawn around now, if any (tests).
    static QWidget* ringedControl();
    // Whether the focus last went from one control to another by the keys (the focus going and
    // coming back with its window not counted).
    static bool lastMoveByKeyboard();
    // Whether the last press the user made was a key's rather than a mouse button's: what a press
    // opens takes the keyboard with its ring only when a key opened it.
    static bool lastPressByKeys();
    // `control`, which has the keyboard, was handed it as the keys hand it (a sheet opened from the
    // keyboard, on its first control): its ring shows without the focus being taken and given again.
    static void showAround(QWidget* control);
};

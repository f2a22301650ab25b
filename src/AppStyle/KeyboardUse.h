#pragma once

// How the keyboard behaves in every window of the application, as in the desktop's own programs:
// - Return, or Enter on the keypad, presses the control the keyboard is on wherever Space does
//   (buttons, links, switches, tabs); on a text field, a list or a chooser it keeps its own
//   meaning, and a popup's default action takes it where no control would be pressed.
// - A control the keys reach inside a scrolled page or form is scrolled into view, in every
//   scroll area round it.
// - A control that goes away while the keyboard is on it (hidden or disabled while it works)
//   hands the keyboard to the nearest control of its row, card or page (the next one in Tab
//   order there), and takes it back when it returns, unless the user has moved on meanwhile.
struct KeyboardUse {
    static void install();
};

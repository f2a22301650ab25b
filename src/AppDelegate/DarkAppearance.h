#pragma once
#include <QString>

// The application always shows its dark look, whatever the desktop's theme: the Fusion style with a
// dark palette built from the style sheet's colours, and one style sheet, set on the application's
// window, for the parts the palette does not reach (choosers' arrows, scroll bars, the calendar's
// month arrows): every screen, popup and sheet of the window follows it, and screens style their own
// controls on top of it.
struct DarkAppearance {
    static void apply();
    static QString styleSheet();
};

#pragma once

// The application always shows its dark look, whatever the desktop's theme: the Fusion style with a
// dark palette built from the style sheet's colours.
struct DarkAppearance {
    static void apply();
};

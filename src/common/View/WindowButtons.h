#pragma once
class QWidget;

// The window's close and minimise buttons, switched off while a popup is up. The window manager keeps
// drawing its decorations, so a disabled window refuses the user's close and minimise requests.
struct WindowButtons {
    static void setEnabled(QWidget* window, bool enabled);
    static bool isEnabled(const QWidget* window);
};

#pragma once
class QWidget;

// The window's close and minimise buttons, switched off while a popup or a sheet is up. The window
// manager keeps drawing its decorations, so a disabled window refuses the user's close and
// minimise requests.
struct WindowButtons {
    // Both buttons, as popups switch them.
    static void setEnabled(QWidget* window, bool enabled);
    // True when both buttons are enabled.
    static bool isEnabled(const QWidget* window);
    // The minimise button alone, as sheets switch it; it works only while neither a popup nor a
    // sheet has switched it off.
    static void setMinimiseEnabled(QWidget* window, bool enabled);
    static bool isMinimiseEnabled(const QWidget* window);
};

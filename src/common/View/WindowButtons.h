#pragma once
class QWidget;

class QObject;

// The window's close and minimise buttons, switched off while a popup or a sheet is up. The
// switches reach the window's flags, so the window manager stops offering the buttons (and draws
// the title bar without them) until they come back; a request that still arrives (a keyboard
// shortcut of the window manager) is refused.
struct WindowButtons {
    // Both buttons, switched as one.
    static void setEnabled(QWidget* window, bool enabled);
    // Both buttons off for as long as `owner` holds them (a popup while it is up): each popup
    // holds them for itself, and they come back only when the last hold is released or its owner
    // destroyed, whichever popup ends first. Holding again on the same window changes nothing.
    static void hold(QWidget* window, QObject* owner);
    static void release(QObject* owner);
    // True when both buttons are enabled.
    static bool isEnabled(const QWidget* window);
    // The minimise button alone, as sheets switch it; it works only while neither a popup nor a
    // sheet has switched it off.
    static void setMinimiseEnabled(QWidget* window, bool enabled);
    static bool isMinimiseEnabled(const QWidget* window);
    // The close button alone, as the sheets on the window itself switch it (a window-modal sheet
    // keeps its window from closing); it works only while neither a popup nor a sheet has switched
    // it off.
    static void setCloseEnabled(QWidget* window, bool enabled);
    static bool isCloseEnabled(const QWidget* window);
};

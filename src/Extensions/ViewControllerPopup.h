#pragma once
#include <QSize>
#include <Qt>
#include <optional>

class MaskView;
class QWidget;

// Full-page dialogs: a child screen centred over a fixed (not animated) black dimming mask at alpha
// 0.5 in the presenting screen. At most one popup of a class per presenter; window buttons, scrolling
// and outside clicks are left alone. A screen larger than the window it sits in scrolls inside a
// frame the window's size, so every one of its controls can be reached at the window's smallest size.
struct ViewControllerPopup {
    // Returns false when nothing new was presented (no window, or a popup of that class is up).
    // A size absent or of zero width and height keeps the child's own size.
    static bool presentAsPopupViewController(QWidget* presenter, QWidget* child, std::optional<QSize> size = std::nullopt);
    // A screen whose content follows its size in `directions` is made smaller than its own size
    // there where the window is smaller, so its frame never scrolls that way: a screen narrowed
    // scrolls only up and down, one shortened scrolls inside itself. Called before presenting it.
    static void fitsTheWindow(QWidget* child, Qt::Orientations directions);
    // A screen that fits the window up and down is never made lower than `height`, the foot of its
    // content: in a window lower still its frame scrolls up and down. Set again as the content moves;
    // the frame follows.
    static void setLeastHeight(QWidget* child, int height);
    // Removes the controller's mask and the controller (deleted later). Screens pass themselves.
    static void dismissPopupViewController(QWidget* controller);
    // The mask a presented controller sits on, and the screen that presented it; none when the
    // controller is not presented.
    static MaskView* maskOf(const QWidget* controller);
    static QWidget* presenterOf(const QWidget* controller);
};

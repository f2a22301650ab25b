#pragma once
#include <QSize>
#include <optional>

class QWidget;
class MaskView;

// Dialogs as views inside the window: a popup is centred on a full-size dimming MaskView over its
// host, fades in and out over 0.3 s, switches off the window's close and minimise buttons and
// swallows scrolling outside itself while it is up. The buttons come back when the last popup or
// sheet on the window ends, not while another is still up. The popup closes only when somebody
// calls hide() (or, with canClose, on a click on the dimmed area): the window being minimised and
// restored hides and shows it for a while but ends nothing. hide() deletes the popup and its mask
// once the fade has ended. A popup that comes up by itself, not in answer to a press, is a notice
// (NoticeKeys): the keys of a burst already on their way are not its.
struct ViewPopup {
    static constexpr int kFadeMs = 300;

    // Width = the size's width, height at least its height; without a size, the view's own size.
    static void show(QWidget* view, QWidget* host, std::optional<QSize> size = std::nullopt, bool canClose = false);
    static void hide(QWidget* view);
    // Puts `view` where `replaceView` is, in the same parent, and hides `replaceView`: centred in the
    // parent and kept centred while the parent changes size, as a popup on its mask is. The keyboard,
    // when it was in `replaceView`, goes onto `view`; scrolling over `view` is let through where
    // `replaceView`'s popup would swallow it.
    static void replaceShow(QWidget* view, QWidget* replaceView, std::optional<QSize> size = std::nullopt);
    // Shows the replaced view again with the keyboard back on the control it was on (the button
    // that opened `view`), and hides `view`.
    static void replaceBack(QWidget* view);
    // replaceBack(), then `view` is deleted.
    static void replaceHide(QWidget* view);

    // The mask made for `view` by show(), if any.
    static MaskView* container(const QWidget* view);
    // True while `view`'s scroll filter is installed.
    static bool isInterceptingScroll(const QWidget* view);
};

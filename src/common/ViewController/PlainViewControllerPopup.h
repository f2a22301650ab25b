#pragma once
#include <QSize>

class MaskView;
class QWidget;

// The plain popup presentation: a child screen over a black dimming mask at alpha 0.5, shown at
// once. The mask is laid over the presenting screen with the size of the window's content; the
// child sits on it centred on the window's frame, at the given size. Unlike ViewControllerPopup it
// keeps no one-per-class rule (presenting twice stacks two masks), never scrolls the child and
// leaves the window's buttons alone.
struct PlainViewControllerPopup {
    // Nothing happens when the presenter is in no shown window. A size of zero width and height
    // keeps the child's own size; any other size is used as given.
    static void presentAsPopupViewController(QWidget* presenter, QWidget* child, QSize size);
    // Removes `controller` (none: `receiver` itself) with its mask; both are deleted later. A
    // controller this presentation did not show is left alone.
    static void dismissPopupViewController(QWidget* receiver, QWidget* controller = nullptr);
    // The mask a presented child sits on; none when it is not presented this way.
    static MaskView* maskOf(const QWidget* controller);
};

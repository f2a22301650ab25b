/*
 * Shows a child widget on a dimming mask and takes both away again. Presenting reparents the child
 * to a freshly made, tagged MaskView; dismissing finds that mask through the child's parent and
 * the tag, so no list of open popups is kept. The mask owns the child, so deleting the mask
 * deletes both.
 */
#include "common/ViewController/PlainViewControllerPopup.h"

#include "common/View/MaskView.h"

#include <QMainWindow>
#include <QWidget>

namespace {
const char* const kPlainMask = "tarvoPlainPopupMask";

// The window's content: a main window's central widget, otherwise the window itself.
const QWidget* contentOf(const QWidget* window) {
    if (const auto* main = qobject_cast<const QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
    return window;
}
}

void PlainViewControllerPopup::presentAsPopupViewController(QWidget* presenter, QWidget* child, QSize size) {
    if (!presenter || !child) return;
    QWidget* window = presenter->window();
    if (!window || !window->isVisible()) return;
    auto* mask = new MaskView(contentOf(window)->rect(), presenter);
    mask->setProperty(kPlainMask, true);
    mask->setDimColor(QColor(0, 0, 0, 128));
    child->setParent(mask);
    const QSize wanted = size.width() == 0 && size.height() == 0 ? child->size() : size;
    // The window's frame, title bar included, is what the child is centred on.
    const QSize frame = window->frameGeometry().size();
    // An 800 x 640 frame and a 300 x 200 child give the position (250, 220).
    child->setGeometry(QRect(QPoint(int((frame.width() - wanted.width()) * 0.5), int((frame.height() - wanted.height()) * 0.5)), wanted));
    mask->raise();
    mask->show();
    // Changing its parent hid the child, so it needs a show of its own.
    child->show();
}

void PlainViewControllerPopup::dismissPopupViewController(QWidget* receiver, QWidget* controller) {
    QWidget* popup = controller ? controller : receiver;
    MaskView* mask = maskOf(popup);
    if (!mask) return;
    mask->hide();
    // Deferred, so that a button inside the child can dismiss the popup from its own click
    // handler.
    mask->deleteLater();
}

MaskView* PlainViewControllerPopup::maskOf(const QWidget* controller) {
    auto* mask = controller ? qobject_cast<MaskView*>(controller->parentWidget()) : nullptr;
    return mask && mask->property(kPlainMask).toBool() ? mask : nullptr;
}

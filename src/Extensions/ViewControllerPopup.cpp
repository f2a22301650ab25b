#include "Extensions/ViewControllerPopup.h"

#include "common/View/MaskView.h"

#include <QGridLayout>
#include <QWidget>

namespace {
const char* const kControllerMask = "tarvoControllerMask";
}

bool ViewControllerPopup::presentAsPopupViewController(QWidget* presenter, QWidget* child, std::optional<QSize> size) {
    if (!presenter || !child || !presenter->window() || !presenter->window()->isVisible()) return false;
    for (MaskView* mask : presenter->findChildren<MaskView*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!mask->property(kControllerMask).toBool()) continue;
        for (QWidget* shown : mask->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (shown->inherits(child->metaObject()->className())) {
                mask->raise();
                shown->activateWindow();
                return false;
            }
        }
    }
    QWidget* window = presenter->window();
    auto* mask = new MaskView(window->rect(), presenter);
    mask->setProperty(kControllerMask, true);
    mask->setDimColor(QColor(0, 0, 0, 128));
    QSize wanted = child->size();
    if (size && !(size->width() == 0 && size->height() == 0)) wanted = *size;
    auto* layout = new QGridLayout(mask);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(mask);
    child->setFixedSize(wanted);
    layout->addWidget(child, 0, 0, Qt::AlignCenter);
    mask->raise();
    mask->show();
    child->show();
    return true;
}

void ViewControllerPopup::dismissPopupViewController(QWidget* controller) {
    if (!controller) return;
    auto* mask = qobject_cast<MaskView*>(controller->parentWidget());
    if (mask && mask->property(kControllerMask).toBool()) {
        mask->hide();
        mask->deleteLater();
    } else {
        controller->hide();
        controller->deleteLater();
    }
}

/*
 * Hangs a popup frame on a button and toggles it at each click. The frame is kept as a dynamic
 * property of the button, which is also its parent, so it is deleted with the button.
 */
#include "Extensions/ButtonPopover.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const char* const kPopover = "popover";
}

QWidget* ButtonPopover::popover(const QAbstractButton* button) {
    return button ? qobject_cast<QWidget*>(button->property(kPopover).value<QObject*>()) : nullptr;
}

void ButtonPopover::addPopoverOnHover(QAbstractButton* button, QWidget* content) {
    if (!button || !content) return;
    if (popover(button)) {
        // Ownership passes to this call either way, so content that is not used is deleted here.
        content->deleteLater();
        return;
    }
    auto* frame = new QWidget(button, Qt::Popup | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    button->setProperty(kPopover, QVariant::fromValue<QObject*>(frame));
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { ButtonPopover::buttonClicked(button); });
}

void ButtonPopover::buttonClicked(QAbstractButton* button) {
    QWidget* frame = popover(button);
    if (!frame) return;
    if (frame->isVisible()) {
        frame->hide();
        return;
    }
    // The size is settled first because the position is worked out from it.
    frame->adjustSize();
    // Above the button, centred on it.
    const QPoint origin = button->mapToGlobal(QPoint((button->width() - frame->width()) / 2, -frame->height() - 4));
    frame->move(origin);
    frame->show();
}

/*
 * Plays eight spinner frames and holds the keyboard focus while the control it replaces is busy.
 * standIn makes the widget focusable and takes the focus, finish hands it on, and focusOutEvent
 * ends the arrangement early when the user moves elsewhere.
 */
#include "Components/ActivityIndicator.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/TabOrder.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/LocalizedKey.h"

#include <QApplication>
#include <QFocusEvent>

ActivityIndicator::ActivityIndicator(QWidget* parent) : AnimatedImageView(parent) {
    QList<QPixmap> frames;
    for (int i = 0; i < 8; ++i) frames << ImageAssets::image(QStringLiteral("spinner_%1").arg(i));
    setAnimationImages(frames);
    animationDuration = 0.8;
    setFixedSize(20, 20);
    setScaledContents(true);
    ViewAccessibility::setRole(this, QAccessible::Animation);
    // Read as loading unless its screen names what it waits for.
    LocalizedKey::setAccessibleNameLocalizedKey(this, QStringLiteral("Loading"));
}

bool ActivityIndicator::holdsKeyboard() const { return QApplication::focusWidget() == this; }

void ActivityIndicator::standIn(QWidget* control) {
    show();
    startAnimation();
    const QWidget* focus = QApplication::focusWidget();
    // The focus may sit on a child of `control`; if it is elsewhere or nowhere, the indicator only
    // spins.
    if (!control || !focus || (focus != control && !control->isAncestorOf(focus))) return;
    setFocusPolicy(Qt::TabFocus);
    setFocus(KeyboardFocusRing::lastMoveByKeyboard() ? Qt::TabFocusReason : Qt::PopupFocusReason);
}

void ActivityIndicator::finish(QWidget* control) {
    stopAnimation();
    if (holdsKeyboard()) {
        // Show and enable `control` before calling, or the focus goes to the landing widget
        // instead.
        const bool takes = control && control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus);
        QWidget* to = takes ? control : TabOrder::landingFor(this);
        if (to) to->setFocus(KeyboardFocusRing::lastMoveByKeyboard() ? Qt::TabFocusReason : Qt::PopupFocusReason);
    }
    // Comes after the focus has moved, because hiding a focused widget makes Qt pass the focus
    // along the Tab order.
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void ActivityIndicator::focusOutEvent(QFocusEvent* event) {
    AnimatedImageView::focusOutEvent(event);
    // Tabbed away from while it spins: it is no Tab stop of its own.
    const bool passing = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    // Leaving for another window or a popup is temporary, so the policy stays and the focus can
    // return.
    if (!passing && QApplication::focusWidget() != this) setFocusPolicy(Qt::NoFocus);
}

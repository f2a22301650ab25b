#pragma once
class QAbstractButton;
class QWidget;

// Attaches a popover to a button that a click toggles (despite the name, hovering does nothing).
// A button keeps toggling its first popover.
struct ButtonPopover {
    // Takes ownership of `content`.
    static void addPopoverOnHover(QAbstractButton* button, QWidget* content);
    static void buttonClicked(QAbstractButton* button);
    static QWidget* popover(const QAbstractButton* button);
};

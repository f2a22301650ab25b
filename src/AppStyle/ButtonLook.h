#pragma once
#include <QColor>
#include <QString>

class QAbstractButton;
class QPainter;
class QRectF;

// How the application's buttons show being pointed at, pressed and focused from the keyboard on the
// dark pages: a pointed-at button lightens a little, a pressed one darkens, and a button reached with
// Tab carries a light ring inside its edge. Buttons take focus from the keyboard only, so a click
// leaves no ring behind.
struct ButtonLook {
    enum class State { normal, hovered, pressed };

    static QColor hovered(const QColor& fill);
    static QColor pressed(const QColor& fill);
    static QColor focusRing();
    // The state an enabled button shows now (pressed wins over hovered); normal when disabled.
    static State stateOf(const QAbstractButton* button);
    static QColor fillFor(const QColor& fill, State state);
    // Fills a rounded button face in the colour of its state, then the focus ring when it has
    // keyboard focus.
    static void paintFace(QPainter& painter, const QAbstractButton* button, const QRectF& rect, double radius,
                          const QColor& fill);
    static void paintFocusRing(QPainter& painter, const QAbstractButton* button, const QRectF& rect, double radius);
    // The same look for a button styled by a style sheet.
    static QString styleSheet(const QColor& fill, const QColor& text, double radius);
    // Keyboard focus only (Tab), never from a click; the ring shows only for focus that came from
    // the keyboard.
    static void takeFocusFromKeyboardOnly(QAbstractButton* button);
    static bool hasKeyboardFocus(const QAbstractButton* button);
};

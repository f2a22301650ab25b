#include "AppStyle/ButtonLook.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {
QColor mix(const QColor& base, const QColor& over, double amount) {
    return QColor::fromRgbF(base.redF() * (1 - amount) + over.redF() * amount, base.greenF() * (1 - amount) + over.greenF() * amount,
                            base.blueF() * (1 - amount) + over.blueF() * amount, base.alphaF());
}

QString rgba(const QColor& c) { return c.name(QColor::HexArgb); }

const char* const kKeyboardFocus = "keyboardFocus";

// Marks how a button last took the focus: from the keyboard (Tab, Backtab, a shortcut) or not (a
// click, a program setting it, a window that activates and hands its first button the focus draw
// no ring). The mark is drawn only while the button has the focus, so it outlasts the focus going:
// the focus coming back with its window from the background or from under a popup, or handed back
// while the window was behind another (no focus event tells of that), finds it as it was.
class KeyboardFocusTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        if (button->property(kKeyboardFocus).toBool() != keyboard) {
            button->setProperty(kKeyboardFocus, keyboard);
            // Style sheets select on the property: have them look again.
            button->style()->unpolish(button);
            button->style()->polish(button);
            button->update();
        }
        return false;
    }
};

KeyboardFocusTracker& tracker() {
    static KeyboardFocusTracker instance;
    return instance;
}
}

QColor ButtonLook::hovered(const QColor& fill) { return mix(fill, Qt::white, 0.08); }

QColor ButtonLook::pressed(const QColor& fill) { return mix(fill, Qt::black, 0.23); }

QColor ButtonLook::focusRing() { return NSColor::withAlpha(NSColor::_F1F1F1(), 0.85); }

ButtonLook::State ButtonLook::stateOf(const QAbstractButton* button) {
    if (!button->isEnabled()) return State::normal;
    if (button->isDown()) return State::pressed;
    if (button->underMouse()) return State::hovered;
    return State::normal;
}

QColor ButtonLook::fillFor(const QColor& fill, State state) {
    switch (state) {
    case State::hovered: return hovered(fill);
    case State::pressed: return pressed(fill);
    case State::normal: break;
    }
    return fill;
}

void ButtonLook::paintFace(QPainter& painter, const QAbstractButton* button, const QRectF& rect, double radius, const QColor& fill) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fillFor(fill, stateOf(button)));
    paintFocusRing(painter, button, rect, radius);
}

void ButtonLook::paintFocusRing(QPainter& painter, const QAbstractButton* button, const QRectF& rect, double radius) {
    if (!hasKeyboardFocus(button)) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRing(), 1.5));
    const QRectF ring = rect.adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    painter.restore();
}

QString ButtonLook::styleSheet(const QColor& fill, const QColor& text, double radius) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }"
                          "QPushButton:hover { background: %4; }"
                          "QPushButton:pressed { background: %5; }"
                          "QPushButton[keyboardFocus=\"true\"]:focus { border: 1px solid %6; }")
        .arg(rgba(fill), rgba(text))
        .arg(radius)
        .arg(rgba(hovered(fill)), rgba(pressed(fill)), rgba(focusRing()));
}

void ButtonLook::takeFocusFromKeyboardOnly(QAbstractButton* button) {
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(&tracker());
    KeyboardFocusRing::markDrawsOwnRing(button);
}

bool ButtonLook::hasKeyboardFocus(const QAbstractButton* button) {
    return button->hasFocus() && button->isEnabled() && button->property(kKeyboardFocus).toBool();
}

/*
 * A push button that paints itself from a state and a separate waiting flag. Each setter ends in
 * updateButtonAppearance, which settles the colours and whether presses are refused; painting then
 * uses only those settled values. Waiting overrides the look without touching the state, so the
 * state's own look returns when the wait ends.
 */
#include "Components/StateButton.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/RefusingButton.h"
#include "common/View/NoticeKeys.h"

#include <QPainter>

// Strict, unlike setButtonStateInt: 3 or -1 gives no state here, whereas there it falls back to
// normal.
std::optional<StateButton::ButtonState> StateButton::fromRaw(int raw) {
    if (raw >= 0 && raw <= 2) return static_cast<ButtonState>(raw);
    return std::nullopt;
}

StateButton::StateButton(QWidget* parent) : QPushButton(parent) {
    // The colour maps are filled before updateButtonAppearance runs below, as it looks the shown
    // colours up in them.
    backgroundColors = {{ButtonState::normal, NSColor::_4A4A4A()},
                        {ButtonState::disabled, NSColor::withAlpha(NSColor::_4A4A4A(), 0.3)},
                        {ButtonState::clickable, NSColor::_FF7A3D()}};
    textColors = {{ButtonState::normal, NSColor::_F1F1F1()},
                  {ButtonState::disabled, NSColor::withAlpha(NSColor::_FFFFFF(), 0.3)},
                  {ButtonState::clickable, NSColor::_FFFFFF()}};
    m_appliedCornerRadius = cornerRadius;
    setFont(NSFont::systemFont(13));
    ButtonLook::takeFocusFromKeyboardOnly(this);
    updateButtonAppearance();
}

void StateButton::setButtonState(ButtonState state) {
    m_buttonState = state;
    updateButtonAppearance();
}

void StateButton::setButtonStateInt(qint64 value) {
    // The number is kept as given, even one that names no state: 7 stays 7 while the button turns
    // normal.
    m_buttonStateInt = value;
    setButtonState(value == 1 ? ButtonState::disabled : value == 2 ? ButtonState::clickable : ButtonState::normal);
}

void StateButton::setWaiting(bool waiting) {
    // Back from waiting: the keys pressed meanwhile (a stall's Returns) were not meant for it.
    if (m_waiting && !waiting) NoticeKeys::cameBack(this);
    m_waiting = waiting;
    updateButtonAppearance();
}

void StateButton::updateButtonAppearance() {
    // Waiting, it looks as unavailable as it reads, whatever its state.
    const ButtonState look = m_waiting ? ButtonState::disabled : m_buttonState;
    // A state without a background entry gets no face, only the focus ring; one without a text
    // entry gets black text.
    m_shownBackground = backgroundColors.contains(look) ? std::optional<QColor>(backgroundColors.value(look)) : std::nullopt;
    m_shownTitleColor = textColors.contains(look) ? textColors.value(look) : QColor(Qt::black);
    // Disabled or waiting, it takes no press; with the keyboard on it, the keyboard stays.
    RefusingButton::setRefusing(this, m_buttonState == ButtonState::disabled || m_waiting);
    update();
}

// The base class's painting is not called, so only what is drawn here appears; an icon set on the
// button would not show.
void StateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_shownBackground) ButtonLook::paintFace(painter, this, QRectF(rect()), m_appliedCornerRadius, *m_shownBackground);
    else ButtonLook::paintFocusRing(painter, this, QRectF(rect()), m_appliedCornerRadius);
    painter.setPen(m_shownTitleColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

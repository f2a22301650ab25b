/*
 * Paints a rounded button whose look comes from the shown colours and font, a copy of the set
 * belonging to the current state. Setters store a value for one look and touch the shown copy only
 * when that look is on screen; updateButtonAppearance copies the whole set again. Whether presses
 * are refused is worked out separately in applyEnabled, from the state and the waiting flag
 * together.
 */
#include "Controller/AccountAuthenticate/View/AuthEntureButton.h"

#include "AppStyle/NSFont.h"
#include "AppStyle/PlatformColors.h"
#include "Extensions/RefusingButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The platform's named blue.
const QColor kSystemBlue(0x0A, 0x84, 0xFF);
} // namespace

AuthEntureButton::AuthEntureButton(QWidget* parent)
    : QPushButton(parent),
      m_backgroundColorForNormal(PlatformColors::gray()),
      m_backgroundColorForClickable(kSystemBlue),
      m_titleColorForNormal(Qt::black),
      m_titleColorForClickable(Qt::white),
      m_fontForNormal(NSFont::systemFont(13)),
      m_fontForClickable(NSFont::systemFont(13)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The shown colours have no value until this first copy. The state is still `disable` here, so
    // a new button also starts out refusing presses.
    updateButtonAppearance();
}

void AuthEntureButton::setButtonState(ButtonState state) {
    m_buttonState = state;
    updateButtonAppearance();
}

void AuthEntureButton::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    updateButtonAppearance();
}

// While the button is clickable the colour is only stored; it appears when setButtonState next
// leaves that state.
void AuthEntureButton::setBackgroundColorForNormal(const QColor& colour) {
    m_backgroundColorForNormal = colour;
    if (isNormalLook()) updateButtonAppearance();
}

void AuthEntureButton::setBackgroundColorForClickable(const QColor& colour) {
    m_backgroundColorForClickable = colour;
    if (!isNormalLook()) updateButtonAppearance();
}

void AuthEntureButton::setTitleColorForNormal(const QColor& colour) {
    m_titleColorForNormal = colour;
    if (!isNormalLook()) return;
    // Only the colour is set again: the title shows in the button's own font until the next re-apply.
    m_shownTitleColor = colour;
    m_shownFont = font();
    update();
}

void AuthEntureButton::setTitleColorForClickable(const QColor& colour) {
    m_titleColorForClickable = colour;
    if (isNormalLook()) return;
    m_shownTitleColor = colour;
    m_shownFont = font();
    update();
}

void AuthEntureButton::setFontForNormal(const QFont& f) {
    m_fontForNormal = f;
    if (isNormalLook()) updateButtonAppearance();
}

void AuthEntureButton::setFontForClickable(const QFont& f) {
    m_fontForClickable = f;
    if (!isNormalLook()) updateButtonAppearance();
}

// The shown font becomes the widget's own font, not the one of the state. A later setButtonState,
// even with the same state, brings the state's font back.
void AuthEntureButton::setTitle(const QString& title) {
    setText(title);
    m_shownFont = font();
    update();
}

// Waiting and state are kept apart, so neither undoes the other: a change to `clickable` during a
// request still leaves presses refused, and the end of the wait leaves a `disable` button
// refusing.
void AuthEntureButton::setWaiting(bool waiting) {
    m_waiting = waiting;
    applyEnabled();
}

// Waiting or `disable`, it takes no press; with the keyboard on it, the keyboard stays.
void AuthEntureButton::applyEnabled() { RefusingButton::setRefusing(this, m_buttonState == ButtonState::disable || m_waiting); }

void AuthEntureButton::updateButtonAppearance() {
    const bool normal = isNormalLook();
    m_shownBackground = normal ? m_backgroundColorForNormal : m_backgroundColorForClickable;
    m_shownTitleColor = normal ? m_titleColorForNormal : m_titleColorForClickable;
    m_shownFont = normal ? m_fontForNormal : m_fontForClickable;
    applyEnabled();
    update();
}

// The base class is not called, so the style's own frame, hover and pressed looks do not appear.
// What is drawn is the rounded ground and the centred title, both from the shown values.
void AuthEntureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    p.fillPath(path, m_shownBackground);
    p.setPen(m_shownTitleColor);
    p.setFont(m_shownFont);
    p.drawText(rect(), Qt::AlignCenter, text());
}

/*
 * Keeps an on/off state and shows the opposite action as its caption. A click marks the coming
 * change as the user's, then flips the state directly or once the confirmation block answers.
 * setIsOn() uses up that mark, which decides whether the callback runs.
 */
#include "Components/ConnectButton.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/StringLocalizable.h"

#include <QPainter>

ConnectButton::ConnectButton(QWidget* parent) : QPushButton(parent) { setupViews(); }

ConnectButton::~ConnectButton() { *m_alive = false; }

void ConnectButton::setupViews() {
    setFont(NSFont::systemFont(12));
    ButtonLook::takeFocusFromKeyboardOnly(this);
    connect(this, &QPushButton::clicked, this, [this] { buttonClicked(); });
    setText(localizable(QStringLiteral("Connect")));
}

void ConnectButton::buttonClicked() {
    m_isUserInteraction = true;
    if (!isNeedForSure) {
        // The flipped value always differs from the current one, so setIsOn() gets past its early
        // return and clears the mark.
        setIsOn(!m_isOn);
        return;
    }
    if (!needForSureBlock) {
        // Nothing will change for this click: do not let its mark report a later change by code.
        m_isUserInteraction = false;
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    needForSureBlock([this, alive](bool sure) {
        // The answer may come after the button is gone; the weak pointer expires with its member.
        if (alive.expired()) return;
        if (sure) setIsOn(!m_isOn);
        else m_isUserInteraction = false;  // a declined click must not report a later change by code
    });
}

void ConnectButton::setIsOn(bool on) {
    if (on == m_isOn) return;
    m_isOn = on;
    if (m_isUserInteraction) {
        // Cleared before the callback, so a setIsOn() made from inside it is not reported again.
        m_isUserInteraction = false;
        if (callback) callback(m_isOn);
    }
    // Reads the state after the callback, so a change made there still gets the right caption.
    setText(localizable(m_isOn ? QStringLiteral("Disconnect") : QStringLiteral("Connect")));
}

void ConnectButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ButtonLook::paintFace(painter, this, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, NSColor::_4A4A4A());
    painter.setPen(NSColor::_F1F1F1());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

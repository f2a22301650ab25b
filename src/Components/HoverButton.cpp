/*
 * Turns pointer enter and leave into callbacks while the button's window is active. Entering is
 * reported after a delay, leaving at once.
 */
#include "Components/HoverButton.h"

#include "Platform/Dispatch.h"

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent) {}

HoverButton::~HoverButton() { *m_alive = false; }

bool HoverButton::trackingActive() const { return window() && window()->isActiveWindow(); }

void HoverButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (trackingActive()) mouseEntered();
}

void HoverButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    if (trackingActive()) mouseExited();
}

void HoverButton::mouseEntered() {
    // A later enter replaces the stored item without cancelling the earlier one.
    std::weak_ptr<bool> alive = m_alive;
    m_hoverWorkItem = Platform::Dispatch::main().after(std::chrono::milliseconds(kHoverDelayMs), [this, alive] {
        // The delayed call can outlive the button, so this is checked before any member is
        // touched.
        if (alive.expired()) return;
        if (mouseEnter) mouseEnter();
    });
}

void HoverButton::mouseExited() {
    // Leaving before the delay is up cancels the stored call, so a brief pass reports only the
    // exit.
    if (m_hoverWorkItem) Platform::Scheduler::instance().cancel(*m_hoverWorkItem);
    m_hoverWorkItem.reset();
    if (mouseExit) mouseExit();
}

#pragma once
#include "Platform/Scheduler.h"

#include <QPushButton>
#include <functional>
#include <optional>

// A button that reports the pointer resting on it (after 0.1 s, and only if it has not left by then)
// and leaving it (at once). Only while its window is the active one. Subclasses that handle enter and
// leave themselves must call this class's handlers.
class HoverButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kHoverDelayMs = 100;
    explicit HoverButton(QWidget* parent = nullptr);
    ~HoverButton() override;

    std::function<void()> mouseEnter;
    std::function<void()> mouseExit;

    // Hover hooks for subclasses, driven by Qt's enter and leave events (and callable directly).
    virtual void mouseEntered();
    virtual void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool trackingActive() const;
    std::optional<Platform::Scheduler::TimerId> m_hoverWorkItem;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

#pragma once
#include "Platform/Scheduler.h"

#include <QEasingCurve>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

// A change drawn over a fixed time on the application's clock (the Scheduler, so a fake clock in
// tests moves it as it moves every timer): `step` is called with the eased progress, 0 at the start
// and then about every 16 ms, and once more with 1 at the end, after which `finished` runs once.
// Destroying it (with its parent) ends it where it stands, without `finished`. Main thread.
class ClockAnimation : public QObject {
public:
    // The pace at which the steps are drawn.
    static constexpr std::chrono::milliseconds kFrame{16};

    ClockAnimation(std::chrono::milliseconds duration, const QEasingCurve& easing, std::function<void(double)> step,
                   std::function<void()> finished, QObject* parent);
    ~ClockAnimation() override;

    // Draws the first step at once; nothing when it has already started.
    void start();
    bool isRunning() const { return m_started && !m_ended; }
    // Ends at once where it was going: the last step, then `finished`.
    void finish();

    // The platform's ease-in-ease-out timing: slow at both ends (the cubic curve through 0.42, 0
    // and 0.58, 1).
    static QEasingCurve easeInEaseOut();

private:
    void frame();

    std::chrono::milliseconds m_duration;
    QEasingCurve m_easing;
    std::function<void(double)> m_step;
    std::function<void()> m_finished;
    std::chrono::milliseconds m_start{0};
    std::optional<Platform::Scheduler::TimerId> m_frame;
    bool m_started = false;
    bool m_ended = false;
};

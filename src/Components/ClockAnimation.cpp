/*
 * Runs a timed change by rescheduling one frame after another. Progress comes from the clock's
 * elapsed time, not from a count of frames, so a late frame jumps ahead instead of stretching the
 * animation. Both the natural end and an early finish() go through the same closing step.
 */
#include "Components/ClockAnimation.h"

#include <QPointer>
#include <QPointF>

namespace {
Platform::Scheduler& scheduler() { return Platform::Scheduler::instance(); }
} // namespace

ClockAnimation::ClockAnimation(std::chrono::milliseconds duration, const QEasingCurve& easing, std::function<void(double)> step,
                               std::function<void()> finished, QObject* parent)
    : QObject(parent), m_duration(duration), m_easing(easing), m_step(std::move(step)), m_finished(std::move(finished)) {}

ClockAnimation::~ClockAnimation() {
    if (m_frame) scheduler().cancel(*m_frame);
}

void ClockAnimation::start() {
    if (m_started) return;
    m_started = true;
    m_start = scheduler().now();
    frame();
}

void ClockAnimation::finish() {
    if (!m_started || m_ended) return;
    if (m_frame) scheduler().cancel(*m_frame);
    m_frame.reset();
    // Set before the last step, so a finish() called from inside it returns at once.
    m_ended = true;
    QPointer<ClockAnimation> alive = this;
    if (m_step) m_step(1.0);
    // The last step may have ended the owner, and this with it.
    if (alive && m_finished) m_finished();
}

void ClockAnimation::frame() {
    m_frame.reset();
    const std::chrono::milliseconds elapsed = scheduler().now() - m_start;
    // A zero or negative duration ends here, which also keeps the division below from a zero
    // divisor.
    if (elapsed >= m_duration || m_duration.count() <= 0) {
        finish();
        return;
    }
    // 50 ms into 200 ms gives 0.25 before easing.
    const double progress = double(std::max<qint64>(0, elapsed.count())) / double(m_duration.count());
    QPointer<ClockAnimation> alive = this;
    if (m_step) m_step(m_easing.valueForProgress(progress));
    // The step may have destroyed this object or finished it; no further frame may be scheduled
    // then.
    if (!alive || m_ended) return;
    m_frame = scheduler().schedule(kFrame, [alive] {
        if (alive) alive->frame();
    });
}

QEasingCurve ClockAnimation::easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

#include "common/View/InputAwareApplication.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {
// What the code running now answers: nothing yet (outside any event), the user's input, or what
// the event loop started by itself. The innermost of these wins; other events (a show, a paint, a
// focus change) are sent inside their cause and keep its answer.
enum class Cause { none, input, loop };
thread_local Cause t_cause = Cause::none;

Cause causeOf(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return Cause::input;
    case QEvent::Timer:
    case QEvent::ZeroTimerEvent:
    case QEvent::MetaCall:
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::DeferredDelete:
        return Cause::loop;
    default:
        // The application's own posted events come from the loop too.
        return type >= QEvent::User && type <= QEvent::MaxUser ? Cause::loop : Cause::none;
    }
}

// How the window system's clock stands to the application's: for each recent key the window system
// delivered, the lag between its time and its delivery on our clock, as 32-bit differences (X's
// millisecond clock wraps; the differences do not mind). The smallest is the moment the window
// system sends a key at once; a key's lag beyond it is how long it waited to be delivered. Keys
// only: a window system stamps them all on one clock, while made-up pointer events (a test's
// clicks) may carry a clock of their own.
class EventClock {
public:
    void learn(std::uint32_t eventTime, std::int64_t nowMs) {
        const std::uint32_t sample = static_cast<std::uint32_t>(nowMs) - eventTime;
        // A lag far from what was learnt is another clock (the window system's restarted, another
        // source of keys): what was learnt goes.
        if (m_count > 0 && std::abs(static_cast<std::int64_t>(lagOf(sample))) > kOtherClockMs) {
            m_count = 0;
            m_next = 0;
        }
        m_samples[m_next] = sample;
        m_next = (m_next + 1) % m_samples.size();
        m_count = std::min<std::size_t>(m_count + 1, m_samples.size());
    }
    std::optional<std::int64_t> pressedAt(std::uint32_t eventTime, std::int64_t nowMs) const {
        if (m_count == 0) return std::nullopt;
        const std::int32_t lag = lagOf(static_cast<std::uint32_t>(nowMs) - eventTime);
        if (lag < 0 || lag > kOtherClockMs) return std::nullopt;
        return nowMs - lag;
    }

private:
    // Beyond this a lag is no key kept waiting but a clock of another base.
    static constexpr std::int32_t kOtherClockMs = 10'000;
    // How much later than the quickest of the recent ones `sample` arrived: its lag beyond the
    // smallest, the largest of its differences to them.
    std::int32_t lagOf(std::uint32_t sample) const {
        std::int32_t lag = 0;
        for (std::size_t i = 0; i < m_count; ++i) {
            const auto d = static_cast<std::int32_t>(sample - m_samples[i]);
            if (i == 0 || d > lag) lag = d;
        }
        return lag;
    }
    std::array<std::uint32_t, 32> m_samples{};
    std::size_t m_next = 0;
    std::size_t m_count = 0;
};
EventClock g_eventClock;

bool isKey(QEvent::Type type) { return type == QEvent::KeyPress || type == QEvent::KeyRelease; }
}  // namespace

bool InputAwareApplication::notify(QObject* receiver, QEvent* event) {
    const Cause cause = event ? causeOf(event->type()) : Cause::none;
    if (cause == Cause::none) return QApplication::notify(receiver, event);
    // Delivered by the window system, stamped on its clock: it tells how that clock stands to ours.
    if (isKey(event->type()) && event->spontaneous()) {
        const auto stamp = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
        if (stamp != 0) g_eventClock.learn(stamp, steadyNow().count());
    }
    const Cause outer = t_cause;
    t_cause = cause;
    const auto restore = qScopeGuard([outer] { t_cause = outer; });
    return QApplication::notify(receiver, event);
}

bool InputAwareApplication::answeringInput() {
    if (!dynamic_cast<InputAwareApplication*>(QCoreApplication::instance())) return true;
    return t_cause == Cause::input;
}

std::optional<std::chrono::milliseconds> InputAwareApplication::pressedAt(const QInputEvent* event) {
    if (!event || !dynamic_cast<InputAwareApplication*>(QCoreApplication::instance())) return std::nullopt;
    const auto stamp = static_cast<std::uint32_t>(event->timestamp());
    if (stamp == 0) return std::nullopt;
    const auto at = g_eventClock.pressedAt(stamp, steadyNow().count());
    if (!at) return std::nullopt;
    return std::chrono::milliseconds(*at);
}

std::chrono::milliseconds InputAwareApplication::steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

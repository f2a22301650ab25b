#include "common/View/InputAwareApplication.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QSet>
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
// system sends a key at once; a key's lag beyond it is how long it waited to be delivered, also
// when the application was stopped a while (a stall's keys come all at once, long after they were
// pressed). Keys only: a window system stamps them all on one clock, while made-up pointer events
// (a test's clicks) may carry a clock of their own.
class EventClock {
public:
    void learn(std::uint32_t eventTime, std::int64_t nowMs) {
        const std::uint32_t sample = static_cast<std::uint32_t>(nowMs) - eventTime;
        if (m_count > 0 && std::abs(static_cast<std::int64_t>(lagOf(sample))) > kOtherClockMs) {
            // Far from what was learnt: keys kept waiting by a stall, or another clock (the window
            // system's restarted, another source of keys). Another clock keeps its own lag key
            // after key, as they are typed; a stall's keys are delivered together, each lagging by
            // another amount. What was learnt goes only once the far keys say another clock.
            if (m_farCount > 0 && (std::abs(static_cast<std::int32_t>(sample - m_far)) > kSameClockMs)) m_farCount = 0;
            if (m_farCount == 0) {
                m_far = sample;
                m_farSince = nowMs;
            }
            ++m_farCount;
            if (m_farCount < kKeysOfAnotherClock || nowMs - m_farSince < kTypingMs) return;
            m_count = 0;
            m_next = 0;
        }
        m_farCount = 0;
        m_samples[m_next] = sample;
        m_next = (m_next + 1) % m_samples.size();
        m_count = std::min<std::size_t>(m_count + 1, m_samples.size());
    }
    std::optional<std::int64_t> keyPressedAt(std::uint32_t eventTime, std::int64_t nowMs) const {
        if (m_count == 0) return std::nullopt;
        const std::int32_t lag = lagOf(static_cast<std::uint32_t>(nowMs) - eventTime);
        if (lag < 0 || lag > kLongestWaitMs) return std::nullopt;
        return nowMs - lag;
    }

private:
    // Beyond this a lag may be a clock of another base rather than a key kept waiting.
    static constexpr std::int32_t kOtherClockMs = 10'000;
    // No key waits longer than this to be delivered: beyond it, the key's time is not read.
    static constexpr std::int32_t kLongestWaitMs = 600'000;
    // Far keys whose lags differ by no more than this keep one clock...
    static constexpr std::int32_t kSameClockMs = 100;
    // ...and this many of them, delivered over this long (typed, not a stall's backlog), say it is
    // another clock.
    static constexpr int kKeysOfAnotherClock = 3;
    static constexpr std::int64_t kTypingMs = 150;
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
    // The far keys seen in a row: the first one's lag, and when it came.
    std::uint32_t m_far = 0;
    std::int64_t m_farSince = 0;
    int m_farCount = 0;
};
EventClock g_eventClock;

bool isKey(QEvent::Type type) { return type == QEvent::KeyPress || type == QEvent::KeyRelease; }

// One physical key, by its scan code when the window system gives one (the same for its press, its
// repeats and its release, whatever the modifiers make of its Qt key), else by its Qt key.
std::int64_t keyId(const QKeyEvent* key) {
    if (key->nativeScanCode() != 0) return (std::int64_t(1) << 40) | key->nativeScanCode();
    return key->key();
}

// The keys down now (a press delivered, its release not yet), and those of them set aside: held
// from before a notice showed, they answer nothing, their repeats and release included, until
// released; a fresh press (no repeat) of one is a new press, also when its release never came here
// (it went to no window of ours). Main thread only, as keys are.
QSet<std::int64_t> g_keysDown;
QSet<std::int64_t> g_keysSetAside;

// Whether `event` is one of a key set aside, which then reaches nobody. Its release ends that.
bool takenAsSetAside(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        // The keys go to another application now: their releases will not come here.
        g_keysDown.clear();
        g_keysSetAside.clear();
        return false;
    }
    if (!isKey(type) && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const std::int64_t id = keyId(key);
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) g_keysDown.insert(id);
    const bool released = type == QEvent::KeyRelease && !key->isAutoRepeat();
    if (released) g_keysDown.remove(id);
    if (!g_keysSetAside.contains(id)) return false;
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
        g_keysSetAside.remove(id);
        return false;
    }
    if (released) g_keysSetAside.remove(id);
    // Taken here, so no shortcut answers it either.
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
}
}  // namespace

bool InputAwareApplication::notify(QObject* receiver, QEvent* event) {
    if (event && takenAsSetAside(event)) return true;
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

std::optional<std::chrono::milliseconds> InputAwareApplication::keyPressedAt(const QKeyEvent* key) {
    if (!key || !dynamic_cast<InputAwareApplication*>(QCoreApplication::instance())) return std::nullopt;
    const auto stamp = static_cast<std::uint32_t>(key->timestamp());
    if (stamp == 0) return std::nullopt;
    const auto at = g_eventClock.keyPressedAt(stamp, steadyNow().count());
    if (!at) return std::nullopt;
    return std::chrono::milliseconds(*at);
}

std::chrono::milliseconds InputAwareApplication::deliveryDelay(const QKeyEvent* key) {
    const auto pressed = keyPressedAt(key);
    return pressed ? std::max(std::chrono::milliseconds(0), steadyNow() - *pressed) : std::chrono::milliseconds(0);
}

bool InputAwareApplication::pressedBefore(const QKeyEvent* key, std::chrono::milliseconds moment) {
    const auto pressed = keyPressedAt(key);
    return pressed && *pressed < moment;
}

void InputAwareApplication::setAsideKeysDown() {
    if (!dynamic_cast<InputAwareApplication*>(QCoreApplication::instance())) return;
    g_keysSetAside.unite(g_keysDown);
}

void InputAwareApplication::setAside(const QKeyEvent* key) {
    if (!key || !dynamic_cast<InputAwareApplication*>(QCoreApplication::instance())) return;
    // Its release may be on its way already: then nothing is held.
    if (key->type() == QEvent::KeyPress && g_keysDown.contains(keyId(key))) g_keysSetAside.insert(keyId(key));
}

std::chrono::milliseconds InputAwareApplication::steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

#include "common/View/InputAwareApplication.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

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

// ------------------------------------------------------------------ the screen reader's key copies

// Qt's AT-SPI bridge, on while a screen reader listens, filters every key press and release the
// window system delivers (an application-wide event filter), asks the screen reader over D-Bus
// whether it takes the key and, when it does not, posts a copy in its place: the same key, text,
// modifiers, native codes and repeat mark, but no time and not spontaneous. The original is marked
// before any filter sees it, in bits of its native modifiers no window system uses (X's state is 16
// bits, and the bridge reads only its Caps Lock bit); the copy keeps the mark, by which it is given
// back the original's time and what was made of it. A key the bridge lets by loses its mark as it
// reaches the window's widgets, so no control ever reads it.
constexpr std::uint32_t kMarkShift = 16;
constexpr std::uint32_t kMarkMask = 0xFFFF0000u;

// The protected field of a key the mark is kept in.
struct KeyFields : QKeyEvent {
    static void setNativeModifiers(QKeyEvent* key, std::uint32_t value) { key->*(&KeyFields::m_nativeModifiers) = value; }
};

class KeyCopies {
public:
    struct Original {
        quint64 timestamp = 0;
        bool repeat = false;
    };
    // Marks `key` as an original; returns its mark, 0 when it cannot carry one.
    std::uint32_t mark(QKeyEvent* key, bool repeat) {
        if (key->nativeModifiers() & kMarkMask) return 0;
        m_next = m_next % 0xFFFFu + 1;
        m_originals.push_back({m_next, {key->timestamp(), repeat}});
        // The screen reader keeps some keys, whose copies never come.
        while (m_originals.size() > kKept) m_originals.pop_front();
        KeyFields::setNativeModifiers(key, key->nativeModifiers() | (m_next << kMarkShift));
        return m_next;
    }
    static void unmark(QKeyEvent* key) { KeyFields::setNativeModifiers(key, key->nativeModifiers() & ~kMarkMask); }
    static bool marked(const QKeyEvent* key) { return key->nativeModifiers() & kMarkMask; }
    // The original `copy` was made of, its mark taken off the copy; none when it was forgotten.
    std::optional<Original> originalOf(QKeyEvent* copy) {
        const std::uint32_t tag = copy->nativeModifiers() >> kMarkShift;
        unmark(copy);
        // Copies come in the order of their originals: those before it were kept by the screen reader.
        for (auto it = m_originals.begin(); it != m_originals.end(); ++it) {
            if (it->first != tag) continue;
            const Original original = it->second;
            m_originals.erase(m_originals.begin(), it + 1);
            return original;
        }
        return std::nullopt;
    }

private:
    // More originals than are ever waiting for the screen reader's answer, a stall's keys included.
    static constexpr std::size_t kKept = 4096;
    std::deque<std::pair<std::uint32_t, Original>> m_originals;
    std::uint32_t m_next = 0;
};
KeyCopies g_keyCopies;

// ------------------------------------------------------------------ repeats and held keys

// The key events being delivered now, innermost last, and whether each is a key's repeat.
struct Delivering {
    const QEvent* event;
    int key;
    QEvent::Type type;
    bool repeat;
};
thread_local std::vector<Delivering> t_delivering;

// What the application last had of each key from the window system: the X times of its last press
// and release, and whether that release ended a key set aside.
struct KeyState {
    std::uint32_t pressedAt = 0;
    std::uint32_t releasedAt = 0;
    bool released = false;
    bool releasedAside = false;
};
QHash<std::int64_t, KeyState> g_keyStates;

// Whether `key` is a repeat of a key held down. Qt marks the X server's repeats (a release and a
// press of one X time) by reading ahead for the press as it reads the release; when the press has
// not come yet, the two are delivered unmarked, as a release and a fresh press. Such a press is
// told by its time, that of the release just before it, which came a while after the key went down
// (a deliberate press always comes later than the release before it). Only keys with a scan code
// come from the window system; a shortcut's query is its key press's.
bool judgeRepeat(const QKeyEvent* key) {
    if (key->isAutoRepeat()) return true;
    if (key->type() == QEvent::ShortcutOverride && !t_delivering.empty()) {
        const Delivering& outer = t_delivering.back();
        if (outer.type == QEvent::KeyPress && outer.key == key->key()) return outer.repeat;
    }
    if (key->type() == QEvent::KeyRelease || key->nativeScanCode() == 0 || key->timestamp() == 0) return false;
    const auto it = g_keyStates.constFind(keyId(key));
    if (it == g_keyStates.cend() || !it->released) return false;
    const auto at = static_cast<std::uint32_t>(key->timestamp());
    return it->releasedAt == at && it->releasedAt != it->pressedAt;
}

// The keys down now (a press delivered, its release not yet), and those of them set aside: held
// from before a notice showed, they answer nothing, their repeats and release included, until
// released; a fresh press of one is a new press, also when its release never came here (it went to
// no window of ours). Main thread only, as keys are.
QSet<std::int64_t> g_keysDown;
QSet<std::int64_t> g_keysSetAside;

// Whether `event` (a repeat by judgeRepeat, or the bridge's copy of a key) is one of a key set aside,
// which then reaches nobody. Its release ends that, unless a press of the release's own time follows:
// the release was half of a repeat.
bool takenAsSetAside(QEvent* event, bool repeat, bool copy) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        // The keys go to another application now: their releases will not come here.
        g_keysDown.clear();
        g_keysSetAside.clear();
        g_keyStates.clear();
        return false;
    }
    if (!isKey(type) && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const std::int64_t id = keyId(key);
    bool taken = g_keysSetAside.contains(id);
    // A copy was judged as its original came: only a key set aside since (a notice showed while the
    // screen reader had it) is taken now.
    if (!copy && type == QEvent::ShortcutOverride) {
        taken = taken || (repeat && g_keyStates.value(id).releasedAside);
    } else if (!copy && type == QEvent::KeyPress) {
        KeyState& state = g_keyStates[id];
        g_keysDown.insert(id);
        if (!repeat) {
            g_keysSetAside.remove(id);
            taken = false;
        } else if (state.released && state.releasedAside) {
            g_keysSetAside.insert(id);
            taken = true;
        }
        state.pressedAt = static_cast<std::uint32_t>(key->timestamp());
        state.released = false;
        state.releasedAside = false;
    } else if (!copy && type == QEvent::KeyRelease && !key->isAutoRepeat()) {
        KeyState& state = g_keyStates[id];
        g_keysDown.remove(id);
        g_keysSetAside.remove(id);
        state.releasedAt = static_cast<std::uint32_t>(key->timestamp());
        state.released = true;
        state.releasedAside = taken;
    }
    // Taken here, so no shortcut answers it either.
    if (taken && type == QEvent::ShortcutOverride) event->accept();
    return taken;
}

bool beingDelivered(const QEvent* event) {
    return std::any_of(t_delivering.cbegin(), t_delivering.cend(), [event](const Delivering& d) { return d.event == event; });
}
}  // namespace

bool InputAwareApplication::notify(QObject* receiver, QEvent* event) {
    if (!event) return QApplication::notify(receiver, event);
    const QEvent::Type type = event->type();
    if (isKey(type) || type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (beingDelivered(event)) {
            // Passed on from the window to its widget: past every application-wide filter, the
            // bridge's too, so no copy of it will come.
            if (isKey(type) && event->spontaneous() && KeyCopies::marked(key)) KeyCopies::unmark(key);
            return deliver(receiver, event);
        }
        bool copy = false;
        bool repeat = key->isAutoRepeat();
        if (isKey(type) && !event->spontaneous() && KeyCopies::marked(key)) {
            copy = true;
            const auto original = g_keyCopies.originalOf(key);
            if (original) {
                key->setTimestamp(original->timestamp);
                repeat = repeat || original->repeat;
            }
        } else {
            repeat = judgeRepeat(key);
        }
        if (takenAsSetAside(event, repeat, copy)) return true;
        const std::uint32_t mark = isKey(type) && event->spontaneous() ? g_keyCopies.mark(key, repeat) : 0;
        // Delivered by the window system, stamped on its clock: it tells how that clock stands to ours.
        if (isKey(type) && event->spontaneous() && key->timestamp() != 0) {
            g_eventClock.learn(static_cast<std::uint32_t>(key->timestamp()), steadyNow().count());
        }
        t_delivering.push_back({event, key->key(), type, repeat});
        const auto done = qScopeGuard([key, mark] {
            t_delivering.pop_back();
            if (mark != 0 && (key->nativeModifiers() >> kMarkShift) == mark) KeyCopies::unmark(key);
        });
        return deliver(receiver, event);
    }
    if (takenAsSetAside(event, false, false)) return true;
    return deliver(receiver, event);
}

bool InputAwareApplication::deliver(QObject* receiver, QEvent* event) {
    const Cause cause = event ? causeOf(event->type()) : Cause::none;
    if (cause == Cause::none) return QApplication::notify(receiver, event);
    const Cause outer = t_cause;
    t_cause = cause;
    const auto restore = qScopeGuard([outer] { t_cause = outer; });
    return QApplication::notify(receiver, event);
}

bool InputAwareApplication::isRepeat(const QKeyEvent* key) {
    if (!key) return false;
    if (key->isAutoRepeat()) return true;
    for (auto it = t_delivering.crbegin(); it != t_delivering.crend(); ++it) {
        if (it->event == key) return it->repeat;
    }
    return false;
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

#include "Controller/AccountAuthenticate/Model/CountdownService.h"

#include "Platform/UserDefaults.h"
#include "Platform/WallClock.h"
#include "Stability/Logger.h"

#include <QRegularExpression>
#include <cmath>

using Platform::UserDefaults;
using Platform::WallClock;

namespace {
// The whole seconds left, as the clock reads now, of a count-down of `length` seconds that started
// at `start`: the time left with the fraction dropped. A moment has always passed since the start
// was taken, one the calendar clock's millisecond cannot always tell apart, so a time left of exactly
// N seconds counts as N - 1 whole seconds. A start in the future (the calendar clock was set back)
// counts as a start now: a count-down never runs longer than its length. None when nothing is left.
std::optional<int> wholeSecondsLeft(const QDateTime& start, double length) {
    const qint64 elapsedMs = std::max<qint64>(start.msecsTo(WallClock::now()), 0);
    const double leftMs = length * 1000.0 - static_cast<double>(elapsedMs);
    if (leftMs <= 0) return std::nullopt;
    return static_cast<int>(std::ceil(leftMs / 1000.0)) - 1;
}
} // namespace

CountdownService::CountdownService(const QString& key)
    : m_lastTimeKey(key + QStringLiteral("lastTime")), m_lastCountdownKey(key + QStringLiteral("lastCountdown")) {}

CountdownService::~CountdownService() = default;

const QString CountdownService::registerKey = QStringLiteral("register");
const QString CountdownService::changePasswordKey = QStringLiteral("changePassword");
const QString CountdownService::loginForCodeKey = QStringLiteral("LoginForCodeViewController");

void CountdownService::removeAccountKeyedEntries() {
    static const QRegularExpression accountKeyed(
        QStringLiteral("^(register|changePassword|LoginForCodeViewController)\\.[0-9a-f]{16}(lastTime|lastCountdown)$"));
    UserDefaults& defaults = UserDefaults::standard();
    int removed = 0;
    for (const QString& key : defaults.allKeys()) {
        // Only a key of one of the three forms can match: the pattern (compiled at its first match,
        // a millisecond or two) is used only where one is stored.
        const bool candidate = key.startsWith(registerKey + QLatin1Char('.')) || key.startsWith(changePasswordKey + QLatin1Char('.')) ||
                               key.startsWith(loginForCodeKey + QLatin1Char('.'));
        if (!candidate || !accountKeyed.match(key).hasMatch()) continue;
        defaults.remove(key);
        ++removed;
    }
    if (removed > 0) Logger::info(QStringLiteral("Removed %1 stored count-down entries kept per account").arg(removed));
}

bool CountdownService::isCountdownRunning() const { return m_countdownTimer && m_countdownTimer->isRunning(); }

bool CountdownService::resumeCountdown() {
    UserDefaults& defaults = UserDefaults::standard();
    const QVariant storedStart = defaults.object(m_lastTimeKey);
    const QVariant storedLength = defaults.object(m_lastCountdownKey);
    if (!storedStart.isValid() || !storedLength.isValid()) return false;
    const QDateTime start = storedStart.toDateTime();
    if (!start.isValid()) return false;
    bool isNumber = false;
    const double length = storedLength.toDouble(&isNumber);
    if (!isNumber) return false;
    if (!std::isfinite(length) || length < 0 || length > kMaxCountdownSeconds) {
        // No count-down is started this long: the stored state is damaged. It goes, so it is read
        // (and logged) once only.
        Logger::error(QStringLiteral("Stored count-down length out of range, ignored: ") + m_lastCountdownKey);
        stop();
        return false;
    }
    m_startTime = start;
    const std::optional<int> left = wholeSecondsLeft(start, length);
    // Run out: the stored state stays until the next stop or start.
    if (!left) return false;
    if (*left < 1) {
        // Under a second left: nothing would be counted and the end never reported, so the
        // count-down is over now; its stored state goes.
        stop();
        return false;
    }
    setupCountdownTimer(*left);
    startTimer();
    return true;
}

void CountdownService::resetAndStart(double withDuration) {
    // A count-down replaced by one with nothing to count ends here, and says so: its owner's last
    // count would otherwise stand on the screen with no tick or end to come.
    const bool replacesRunning = isCountdownRunning();
    stop();
    const auto endReplaced = [this, replacesRunning] {
        if (replacesRunning && countdownEndedCallback) countdownEndedCallback();
    };
    if (!std::isfinite(withDuration) || withDuration < 1) {
        endReplaced();
        return;
    }
    if (withDuration > kMaxCountdownSeconds) {
        Logger::warning(QStringLiteral("Count-down of %1 s shortened to %2 s").arg(withDuration, 0, 'g', 12).arg(kMaxCountdownSeconds));
    }
    const double length = std::min(withDuration, kMaxCountdownSeconds);
    const QDateTime now = WallClock::now();
    const std::optional<int> left = wholeSecondsLeft(now, length);
    if (!left || *left < 1) {
        // Nothing would be counted and the end never reported: no count-down starts.
        Logger::info(QStringLiteral("Count-down of %1 s has no whole second to count, not started").arg(withDuration, 0, 'g', 12));
        endReplaced();
        return;
    }
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(m_lastCountdownKey, length);
    defaults.setValue(m_lastTimeKey, now);
    m_startTime = now;
    setupCountdownTimer(*left);
    startTimer();
}

void CountdownService::stop() {
    if (m_countdownTimer) m_countdownTimer->suspend();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.remove(m_lastTimeKey);
    defaults.remove(m_lastCountdownKey);
}

void CountdownService::setupCountdownTimer(int count) {
    std::weak_ptr<bool> alive = m_alive;
    m_countdownTimer = std::make_unique<ZQCountDownTimer>(
        std::chrono::milliseconds(1000), count, false, [this, alive](ZQCountDownTimer&, int left) {
            if (alive.expired()) return;
            if (left >= 1) {
                if (countdownUpdateCallback) countdownUpdateCallback(left);
                return;
            }
            const std::function<void()> ended = countdownEndedCallback;
            if (ended) ended();
            if (!alive.expired()) stop();
        });
}

void CountdownService::startTimer() {
    if (m_countdownTimer) m_countdownTimer->start();
}

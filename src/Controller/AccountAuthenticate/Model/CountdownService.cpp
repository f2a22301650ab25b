#include "Controller/AccountAuthenticate/Model/CountdownService.h"

#include "Platform/UserDefaults.h"
#include "Platform/WallClock.h"
#include "Stability/Logger.h"

#include <QRegularExpression>
#include <cmath>

using Platform::UserDefaults;
using Platform::WallClock;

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

    const qint64 elapsedMs = start.msecsTo(WallClock::now());
    const double lengthMs = std::floor(length) * 1000.0;
    // A start in the future (the clock was set back) counts as a start now: never longer than the length.
    const double leftMs = lengthMs - static_cast<double>(std::max<qint64>(elapsedMs, 0));
    if (leftMs <= 0) return false;
    const double wholeSeconds = std::floor(leftMs / 1000.0);
    if (wholeSeconds < 1) {
        stop();
        return false;
    }
    setupCountdownTimer(static_cast<int>(wholeSeconds));
    startTimer();
    return true;
}

void CountdownService::resetAndStart(double withDuration) {
    stop();
    if (!std::isfinite(withDuration) || withDuration < 1) return;
    if (withDuration > kMaxCountdownSeconds) {
        Logger::warning(QStringLiteral("Count-down of %1 s shortened to %2 s").arg(withDuration, 0, 'g', 12).arg(kMaxCountdownSeconds));
    }
    const double whole = std::min(std::floor(withDuration), kMaxCountdownSeconds);
    const QDateTime now = WallClock::now();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(m_lastCountdownKey, whole);
    defaults.setValue(m_lastTimeKey, now);
    m_startTime = now;
    setupCountdownTimer(static_cast<int>(whole));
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

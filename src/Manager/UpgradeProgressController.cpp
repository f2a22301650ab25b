/*
 * Keeps five weighted stages and turns progress in one of them into a total for the progress
 * callback. Entering a stage marks the earlier ones complete and stops the step timer; measured
 * stages then take the caller's value, while the others advance through steps that renew
 * themselves. A separate time-out timer runs beside them and compares its stage with the current
 * one when it fires. Both timers carry a generation number, so a callback from an invalidated
 * timer returns without touching the state.
 */
#include "Manager/UpgradeProgressController.h"

#include "Stability/Logger.h"

namespace {

// Seconds as the log lines show them: always with a fractional part ("10.0", "2.5").
QString secondsText(double seconds) {
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

} // namespace

UpgradeProgressController::UpgradeProgressController() { reset(); }

UpgradeProgressController::~UpgradeProgressController() {
    // Timers hold no reference to the controller: cancelling them is what keeps them from running.
    invalidateTimer();
    invalidateTimeoutTimer();
}

std::vector<Stage> UpgradeProgressController::initialStages() {
    // The order must follow UpdateStage, because stage() uses the raw value as the index, and the
    // proportions must add up to 100 (1 + 1 + 96 + 1 + 1) for a finished update to reach 100.
    return {
        Stage{QStringLiteral("Download"), 1, 0, true, std::nullopt},
        Stage{QStringLiteral("Prepare"), 1, 0, false, 60.0},
        Stage{QStringLiteral("SendData"), 96, 0, true, 10.0},
        Stage{QStringLiteral("Verify"), 1, 0, false, std::nullopt},
        Stage{QStringLiteral("Restart"), 1, 0, false, 60.0},
    };
}

void UpgradeProgressController::reset() {
    invalidateTimer();
    if (m_timeoutTimer) {
        invalidateTimeoutTimer();
        m_isTimeoutTimerRunning = false;
    }
    m_curStage = UpdateStage::download;
    m_tips.clear();
    m_totalProgress = 0;
    if (m_totalProgressChangeCallback) m_totalProgressChangeCallback(UpdateStage::download, 0, QString());
    m_lastProgress = 0;
    m_isTimeoutTimerRunning = false;
    m_stages = initialStages();
}

void UpgradeProgressController::updateRealProgress(UpdateStage s, float realProgress, const QString& tips) {
    m_curStage = s;
    m_tips = tips;
    // Stage s itself is set to 0 here too, so its new value has to be written afterwards.
    updateOtherStages(static_cast<int>(s));
    invalidateTimer();
    if (!stage(s).usesRealProgress) return;
    stage(s).updateProgress(realProgress);
    updateTotalProgress();
    if (s == UpdateStage::sendData) startTimeoutCheck(UpdateStage::sendData);
}

void UpgradeProgressController::startTimer(UpdateStage s, double timeInterval, float timerIncrement,
                                           const QString& tips) {
    m_curStage = s;
    m_tips = tips;
    updateOtherStages(static_cast<int>(s));
    invalidateTimer();
    if (stage(s).usesRealProgress) return;
    startTimeoutCheck(s);
    scheduleStep(++m_stepGeneration, Platform::seconds(timeInterval), s, timerIncrement, tips);
}

void UpgradeProgressController::scheduleStep(quint64 generation, std::chrono::milliseconds interval, UpdateStage s,
                                             float increment, QString tips) {
    m_timer = Platform::Scheduler::instance().schedule(interval, [this, generation, interval, s, increment, tips] {
        if (generation != m_stepGeneration) return;
        // The next step is booked before the progress callback can run, so a callback that calls
        // reset() or startTimer() finds it in m_timer and cancels it.
        scheduleStep(generation, interval, s, increment, tips);
        updateTimerProgress(s, increment, tips);
        // A changed generation means the callback has already stopped or replaced this timer;
        // invalidating now would kill the new one.
        if (generation == m_stepGeneration && stage(s).progress >= 100) invalidateTimer();
    });
}

void UpgradeProgressController::updateTimerProgress(UpdateStage s, float timerIncrement, const QString& tips) {
    m_curStage = s;
    m_tips = tips;
    if (stage(s).usesRealProgress) return;
    stage(s).updateIncrementProgress(timerIncrement);
    updateTotalProgress();
}

void UpgradeProgressController::updateOtherStages(int upTo) {
    for (int i = 0; i < static_cast<int>(m_stages.size()); ++i) {
        m_stages[static_cast<std::size_t>(i)].progress = i < upTo ? 100.0f : 0.0f;
    }
}

void UpgradeProgressController::updateTotalProgress() {
    float total = 0;
    // With Download and Prepare at 100 and SendData at 50 this gives 1 + 1 + 48 = 50.
    for (const Stage& s : m_stages) total += s.progress / 100.0f * s.proportion;
    m_totalProgress = total;
    if (m_totalProgressChangeCallback) m_totalProgressChangeCallback(m_curStage, m_totalProgress, m_tips);
}

void UpgradeProgressController::restartTimeout(UpdateStage s) {
    if (s != m_curStage || s == UpdateStage::sendData || !stage(s).timeout) return;
    startTimeoutCheck(s);
}

void UpgradeProgressController::startTimeoutCheck(UpdateStage s) {
    const std::optional<double> timeout = stage(s).timeout;
    if (!timeout) return;
    const bool watchdog = s == UpdateStage::sendData;
    if (watchdog) {
        // Each measured SendData value leads here; re-arming every time would let repeated
        // identical values keep putting off the stall check.
        if (m_isTimeoutTimerRunning) return;
        m_isTimeoutTimerRunning = true;
    }
    Logger::verbose(QStringLiteral("start timeoutTimer ") + updateStageName(s));
    invalidateTimeoutTimer();
    scheduleTimeout(++m_timeoutGeneration, s, *timeout, watchdog);
}

void UpgradeProgressController::scheduleTimeout(quint64 generation, UpdateStage s, double timeout, bool repeats) {
    m_timeoutTimer = Platform::Scheduler::instance().schedule(
        Platform::seconds(timeout), [this, generation, s, timeout, repeats] { timeoutFired(generation, s, timeout, repeats); });
}

void UpgradeProgressController::timeoutFired(quint64 generation, UpdateStage s, double timeout, bool repeats) {
    if (generation != m_timeoutGeneration) return;
    // This timer has fired, so its id is dropped before a later cancel can use it.
    m_timeoutTimer.reset();
    // Changing stage does not by itself cancel a pending time-out; it ends here when it finds
    // another stage current.
    if (m_curStage != s) {
        invalidateTimeoutTimer();
        return;
    }
    if (repeats) {
        const float progress = stage(s).progress;
        // Compares with the value at the previous check: 30 after 10 seconds is stored and the
        // wait renewed, still 30 after 20 seconds is a stall. A stop is therefore reported roughly
        // 10 to 20 seconds after the last change.
        if (progress != m_lastProgress) {
            m_lastProgress = progress;
            scheduleTimeout(generation, s, timeout, repeats);
            return;
        }
        const QString text = QStringLiteral("SendData stage timeout: progress not updated for ") + secondsText(timeout) +
                             QStringLiteral(" seconds");
        Logger::verbose(text);
        // Stopped before the callback, which may well start the next update's timers.
        invalidateTimeoutTimer();
        m_isTimeoutTimerRunning = false;
        if (m_timeoutCallback) m_timeoutCallback(s, text);
        return;
    }
    const QString text = updateStageName(s) + QStringLiteral(" stage timeout after ") + secondsText(timeout) +
                         QStringLiteral(" seconds");
    Logger::verbose(text);
    invalidateTimeoutTimer();
    // The step timer is not stopped by a time-out; reset() or entering another stage does that.
    if (m_timeoutCallback) m_timeoutCallback(s, text);
}

void UpgradeProgressController::invalidateTimer() {
    if (m_timer) Platform::Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
    ++m_stepGeneration;
}

void UpgradeProgressController::invalidateTimeoutTimer() {
    if (m_timeoutTimer) Platform::Scheduler::instance().cancel(*m_timeoutTimer);
    m_timeoutTimer.reset();
    ++m_timeoutGeneration;
}

#pragma once
#include "Manager/Stage.h"
#include "Manager/UpdateStage.h"
#include "Platform/Scheduler.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Turns the uneven phases of one update into a single total from 0 to 100 over five weighted stages:
// download and transfer are measured from outside, preparation, verification and restart advance in
// timed steps. It also watches time-outs: one-shot for preparation and restart, a stall watchdog for
// the transfer. Reports go through the two callbacks; all calls and timers are on the main thread, and
// the timers die with the controller.
class UpgradeProgressController {
public:
    using ProgressCallback = std::function<void(UpdateStage stage, float total, const QString& text)>;
    using TimeoutCallback = std::function<void(UpdateStage stage, const QString& text)>;

    UpgradeProgressController();
    ~UpgradeProgressController();
    UpgradeProgressController(const UpgradeProgressController&) = delete;
    UpgradeProgressController& operator=(const UpgradeProgressController&) = delete;

    const std::vector<Stage>& stages() const { return m_stages; }
    UpdateStage curStage() const { return m_curStage; }
    const QString& tips() const { return m_tips; }
    float totalProgress() const { return m_totalProgress; }
    float lastProgress() const { return m_lastProgress; }
    bool isTimeoutTimerRunning() const { return m_isTimeoutTimerRunning; }
    bool hasStepTimer() const { return m_timer.has_value(); }
    bool hasTimeoutTimer() const { return m_timeoutTimer.has_value(); }

    void setTotalProgressChangeCallback(ProgressCallback callback) { m_totalProgressChangeCallback = std::move(callback); }
    void setTimeoutCallback(TimeoutCallback callback) { m_timeoutCallback = std::move(callback); }

    // Back to the start: timers stopped, stage download, total 0, empty text (reported through the
    // progress callback as it stands before the stage list is reinstalled).
    void reset();
    // Starts the current stage's one-shot time-out afresh (a new phase of the same stage with a budget
    // of its own); nothing for another stage, or for the transfer watchdog.
    void restartTimeout(UpdateStage stage);
    // A measured value for a measured stage; a timer stage only becomes current, silently.
    void updateRealProgress(UpdateStage stage, float realProgress, const QString& tips);
    // Enters a timer stage: `timerIncrement` points every `timeInterval` seconds, the first report
    // after one interval. A measured stage only becomes current.
    void startTimer(UpdateStage stage, double timeInterval, float timerIncrement, const QString& tips);

private:
    void updateTimerProgress(UpdateStage stage, float timerIncrement, const QString& tips);
    void updateOtherStages(int upTo);
    void updateTotalProgress();
    void startTimeoutCheck(UpdateStage stage);
    void invalidateTimer();
    void invalidateTimeoutTimer();
    void scheduleStep(quint64 generation, std::chrono::milliseconds interval, UpdateStage stage, float increment,
                      QString tips);
    void scheduleTimeout(quint64 generation, UpdateStage stage, double timeout, bool repeats);
    void timeoutFired(quint64 generation, UpdateStage stage, double timeout, bool repeats);
    Stage& stage(UpdateStage s) { return m_stages[static_cast<std::size_t>(s)]; }
    static std::vector<Stage> initialStages();

    std::vector<Stage> m_stages;
    UpdateStage m_curStage = UpdateStage::download;
    QString m_tips;
    float m_totalProgress = 0;
    std::optional<Platform::Scheduler::TimerId> m_timer;
    std::optional<Platform::Scheduler::TimerId> m_timeoutTimer;
    float m_lastProgress = 0;
    bool m_isTimeoutTimerRunning = false;
    ProgressCallback m_totalProgressChangeCallback;
    TimeoutCallback m_timeoutCallback;
    // A timer whose generation is no longer current was invalidated and does nothing when it fires.
    quint64 m_stepGeneration = 0;
    quint64 m_timeoutGeneration = 0;
};

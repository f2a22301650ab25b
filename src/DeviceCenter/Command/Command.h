#pragma once
#include "DeviceCenter/Command/CommandProtocol.h"
#include "DeviceCenter/Command/CommandState.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One request to a dongle or a headset behind it. Always held by std::shared_ptr (create with
// std::make_shared): the caller, the manager's queue, the write step and pending blocks share it.
//
// Outcome: `completion` runs on the main queue for every matched reply (a listener: for every
// notification). `timeoutCompletion` runs on the main queue at most once, and never once a reply has
// been matched: from the command's own check `timeoutInterval` seconds after it was written, or from
// the manager's sweep of stale commands, whichever comes first. Commands waiting on an identical
// request share its outcome, time-out included.
//
// Fields are safe to reach from the caller's thread, the write queue and the handle queue at once.
class Command : public CommandProtocol, public std::enable_shared_from_this<Command> {
public:
    using TimePoint = std::chrono::milliseconds; // Platform::Scheduler time
    using Completion = std::function<void(const std::optional<QByteArray>& value)>;

    Command() = default;
    ~Command() override = default;

    std::optional<CommandState> state() const;
    // Every assignment runs the observer: `stateChange`, then, for `sendSuccess` with both closures
    // set, the time-out check.
    void setState(std::optional<CommandState> state);

    QByteArray originBin() const;
    void setOriginBin(const QByteArray& bytes);
    std::optional<TimePoint> originDate() const;
    void setOriginDate(std::optional<TimePoint> t);
    QByteArray resultBin() const;
    void setResultBin(const QByteArray& bytes);
    std::optional<TimePoint> resultDate() const;
    void setResultDate(std::optional<TimePoint> t);
    std::optional<TimePoint> prepareTime() const;
    void setPrepareTime(std::optional<TimePoint> t);
    std::optional<TimePoint> executeTime() const;
    void setExecuteTime(std::optional<TimePoint> t);

    double timeoutInterval() const;
    void setTimeoutInterval(double seconds);

    std::function<void()> timeoutCompletion() const;
    void setTimeoutCompletion(std::function<void()> fn);
    Completion completion() const;
    void setCompletion(Completion fn);
    // Owned by the command manager; callers leave it alone.
    std::function<void(CommandState)> stateChange() const;
    void setStateChange(std::function<void(CommandState)> fn);

    // True once more than `timeoutInterval` seconds have passed since the write step took it.
    bool isTimedOut() const;

    // CommandProtocol: the base gives empty bytes, an empty key, length 0, report 0, no listener.
    QByteArray bincode() const override { return {}; }
    QString uniqueId() const override { return {}; }
    int maxLength() const override { return 0; }
    int reportId() const override { return 0; }
    bool isSync() const override { return false; }
    void printSendData() const override {}

    // --- outcome bookkeeping (used by the command manager) ---
    // A command ends in a reply or in a time-out, never both: whichever claims the outcome first wins.
    // Claims the reply outcome; false when the time-out was reported first (the reply is then dropped).
    // A listener claims it again for every notification.
    bool markReplied();
    bool hasReply() const { return m_outcome.load() == OutcomeReplied; }
    // Reports the time-out once (posted to the main queue), unless a reply came first; passes it on
    // to the commands waiting on this one. True when this call reported it.
    bool fireTimeout();
    bool timeoutReported() const { return m_outcome.load() == OutcomeTimedOut; }
    // A command that waits on this one's reply (`waitCallback`).
    void addFollower(const std::shared_ptr<Command>& follower);

private:
    void scheduleTimeoutCheck(double seconds);
    void cancelTimeoutCheck();

    std::atomic<int> m_state{-1};
    enum Outcome { OutcomeNone, OutcomeReplied, OutcomeTimedOut };
    std::atomic<int> m_outcome{OutcomeNone};
    std::atomic<quint64> m_timeoutTimer{0}; // the pending time-out check, 0 when none
    mutable std::mutex m_mutex;
    QByteArray m_originBin;
    std::optional<TimePoint> m_originDate;
    QByteArray m_resultBin;
    std::optional<TimePoint> m_resultDate;
    std::optional<TimePoint> m_prepareTime;
    std::optional<TimePoint> m_executeTime;
    double m_timeoutInterval = 8.0;
    std::function<void()> m_timeoutCompletion;
    Completion m_completion;
    std::function<void(CommandState)> m_stateChange;
    std::vector<std::weak_ptr<Command>> m_followers;
};

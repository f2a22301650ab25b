#include "DeviceCenter/Command/Command.h"

#include "Platform/Dispatch.h"
#include "Platform/Scheduler.h"

QString commandStateName(CommandState state) {
    switch (state) {
    case CommandState::queued: return QStringLiteral("queued");
    case CommandState::preparing: return QStringLiteral("preparing");
    case CommandState::sending: return QStringLiteral("sending");
    case CommandState::sendSuccess: return QStringLiteral("sendSuccess");
    case CommandState::sendFailure: return QStringLiteral("sendFailure");
    case CommandState::responseSuccess: return QStringLiteral("responseSuccess");
    case CommandState::waitCallback: return QStringLiteral("waitCallback");
    }
    return QString();
}

std::optional<CommandState> Command::state() const {
    const int s = m_state.load();
    if (s < 0) return std::nullopt;
    return static_cast<CommandState>(s);
}

void Command::setState(std::optional<CommandState> state) {
    m_state.store(state ? static_cast<int>(*state) : -1);
    if (!state) return;
    std::function<void(CommandState)> observer;
    bool armTimeout = false;
    double interval = 0;
    {
        std::lock_guard lock(m_mutex);
        observer = m_stateChange;
        armTimeout = *state == CommandState::sendSuccess && m_completion && m_timeoutCompletion;
        interval = m_timeoutInterval;
    }
    if (observer) observer(*state);
    if (armTimeout) scheduleTimeoutCheck(interval);
}

void Command::scheduleTimeoutCheck(double seconds) {
    const auto timer = Platform::Dispatch::main().after(Platform::seconds(seconds), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->fireTimeout();
    });
    m_timeoutTimer.store(timer);
    // Answered while the check was being set up: it has nothing left to check.
    if (m_outcome.load() == OutcomeReplied) cancelTimeoutCheck();
}

void Command::cancelTimeoutCheck() {
    // A check that would only find the command answered is not left to wake the process.
    if (const auto timer = m_timeoutTimer.exchange(0)) Platform::Scheduler::instance().cancel(timer);
}

bool Command::fireTimeout() {
    std::vector<std::weak_ptr<Command>> followers;
    {
        // The outcome is claimed under the follower lock, so a follower added at this moment is
        // either passed on below or told at once by `addFollower`.
        std::lock_guard lock(m_mutex);
        int expected = OutcomeNone;
        if (!m_outcome.compare_exchange_strong(expected, OutcomeTimedOut)) return false;
        followers.swap(m_followers);
    }
    Platform::Dispatch::main().async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (auto fn = self->timeoutCompletion()) fn();
    });
    for (const auto& w : followers) {
        if (auto f = w.lock()) f->fireTimeout();
    }
    return true;
}

bool Command::markReplied() {
    int expected = OutcomeNone;
    if (m_outcome.compare_exchange_strong(expected, OutcomeReplied)) {
        cancelTimeoutCheck();
        return true;
    }
    return expected == OutcomeReplied;
}

void Command::addFollower(const std::shared_ptr<Command>& follower) {
    {
        std::lock_guard lock(m_mutex);
        if (m_outcome.load() != OutcomeTimedOut) {
            m_followers.push_back(follower);
            return;
        }
    }
    follower->fireTimeout();
}

// Counted on the Scheduler's monotonic clock. On the calendar's, a clock set forward would make
// every command under way count as timed out at once, its reply dropped; set back, a silent command
// would stay current for as long, and identical requests would keep waiting on it.
bool Command::isTimedOut() const {
    std::optional<TimePoint> executed;
    double interval;
    {
        std::lock_guard lock(m_mutex);
        executed = m_executeTime;
        interval = m_timeoutInterval;
    }
    if (!executed) return false;
    const auto elapsed = Platform::Scheduler::instance().now() - *executed;
    return static_cast<double>(elapsed.count()) / 1000.0 > interval;
}

#define TARVO_FIELD(Type, Getter, Setter, member)                 \
    Type Command::Getter() const {                                \
        std::lock_guard lock(m_mutex);                            \
        return member;                                            \
    }                                                             \
    void Command::Setter(Type v) {                                \
        std::lock_guard lock(m_mutex);                            \
        member = std::move(v);                                    \
    }
TARVO_FIELD(std::optional<Command::TimePoint>, originDate, setOriginDate, m_originDate)
TARVO_FIELD(std::optional<Command::TimePoint>, resultDate, setResultDate, m_resultDate)
TARVO_FIELD(std::optional<Command::TimePoint>, prepareTime, setPrepareTime, m_prepareTime)
TARVO_FIELD(std::optional<Command::TimePoint>, executeTime, setExecuteTime, m_executeTime)
TARVO_FIELD(double, timeoutInterval, setTimeoutInterval, m_timeoutInterval)
TARVO_FIELD(std::function<void()>, timeoutCompletion, setTimeoutCompletion, m_timeoutCompletion)
TARVO_FIELD(Command::Completion, completion, setCompletion, m_completion)
TARVO_FIELD(std::function<void(CommandState)>, stateChange, setStateChange, m_stateChange)
#undef TARVO_FIELD

QByteArray Command::originBin() const {
    std::lock_guard lock(m_mutex);
    return m_originBin;
}
void Command::setOriginBin(const QByteArray& bytes) {
    std::lock_guard lock(m_mutex);
    m_originBin = bytes;
}
QByteArray Command::resultBin() const {
    std::lock_guard lock(m_mutex);
    return m_resultBin;
}
void Command::setResultBin(const QByteArray& bytes) {
    std::lock_guard lock(m_mutex);
    m_resultBin = bytes;
}

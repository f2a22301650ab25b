#include "common/Helper/RetryHelper.h"

#include <chrono>

using std::chrono::milliseconds;

std::optional<RetryType> retryTypeFromRaw(int raw) {
    switch (raw) {
    case 0: return RetryType::auto_;
    case 1: return RetryType::control;
    default: return std::nullopt;
    }
}

namespace {

milliseconds now() { return Platform::Scheduler::instance().now(); }

// Runs `fn` on the main thread: in place when already there, queued otherwise.
void onMain(std::function<void()> fn) {
    if (Platform::Dispatch::isMainThread()) {
        fn();
    } else {
        Platform::Dispatch::main().async(std::move(fn));
    }
}

// The state of one retried operation. Confined to the main thread, so it needs no lock.
struct Operation : std::enable_shared_from_this<Operation> {
    int retries = 0;
    milliseconds delay{0};
    milliseconds deadline{0};
    milliseconds timeout{0};
    RetryHelper::Task task;
    RetryHelper::Completion completion;
    int attempts = 0;
    bool finished = false;

    // `auto` pacing: the repeating timer, kept in phase with the moment of creation.
    milliseconds origin{0};
    qint64 ticks = 0;
    Platform::Scheduler::TimerId timer = 0;
    bool timerArmed = false;

    // Reports the outcome once; everything after it is dropped.
    void report(bool success) {
        if (finished) return;
        finished = true;
        stopTimer();
        // Released before the call, so a completion that starts a new run does not keep this one.
        auto done = std::move(completion);
        task = nullptr;
        if (done) done(success, attempts);
    }

    void stopTimer() {
        if (timerArmed) Platform::Scheduler::instance().cancel(timer);
        timerArmed = false;
    }

    RetryHelper::AttemptCallback callback() {
        // The callback keeps the operation alive: an attempt in flight may still decide it.
        auto self = shared_from_this();
        return [self](bool success) {
            onMain([self, success] { self->attemptReported(success); });
        };
    }

    virtual void attemptReported(bool success) = 0;
    virtual ~Operation() = default;
};

struct AutoOperation final : Operation {
    void armNextTick() {
        ++ticks;
        const milliseconds due = origin + delay * ticks;
        const milliseconds wait = std::max(milliseconds(0), due - now());
        // The timer holds the operation until it is stopped, like a run loop holding its timer.
        auto self = std::static_pointer_cast<AutoOperation>(shared_from_this());
        timer = Platform::Scheduler::instance().schedule(wait, [self] { self->tick(); });
        timerArmed = true;
    }

    void startAttempt() {
        if (finished) return;
        ++attempts;
        if (now() < deadline) {
            if (task) task(callback());
        } else {
            report(false);
        }
    }

    void tick() {
        timerArmed = false;
        if (finished) return;
        if (attempts < retries) {
            startAttempt();
            if (!finished) armNextTick();
        } else {
            report(false);
        }
    }

    void attemptReported(bool success) override {
        // A failed attempt waits for the next tick; only success decides early.
        if (success) report(true);
    }
};

struct ControlOperation final : Operation {
    void startAttempt() {
        if (finished) return;
        ++attempts;
        auto self = std::static_pointer_cast<ControlOperation>(shared_from_this());
        // Each attempt's time-out stays armed after the outcome and then does nothing.
        Platform::Scheduler::instance().schedule(timeout, [self] { self->report(false); });
        if (task) task(callback());
    }

    void attemptReported(bool success) override {
        if (finished) return;
        if (success) {
            report(true);
            return;
        }
        if (now() >= deadline || attempts >= retries) {
            report(false);
            return;
        }
        auto self = std::static_pointer_cast<ControlOperation>(shared_from_this());
        Platform::Scheduler::instance().schedule(delay, [self] { self->startAttempt(); });
    }
};

template <typename Op>
std::shared_ptr<Op> makeOperation(int retries, double delay, double timeout, RetryHelper::Task task,
                                  RetryHelper::Completion completion) {
    auto op = std::make_shared<Op>();
    op->retries = retries;
    op->delay = std::max(milliseconds(0), Platform::seconds(delay));
    op->timeout = std::max(milliseconds(0), Platform::seconds(timeout));
    op->origin = now();
    op->deadline = op->origin + op->timeout;
    op->task = std::move(task);
    op->completion = std::move(completion);
    return op;
}

} // namespace

std::function<void()> RetryHelper::createAutoRetryableTask(int retries, double delay, double timeout, Task task,
                                                            Completion completion) {
    auto op = makeOperation<AutoOperation>(retries, delay, timeout, std::move(task), std::move(completion));
    op->armNextTick();
    return [op] { onMain([op] { op->startAttempt(); }); };
}

std::function<void()> RetryHelper::createRetryableTask(int retries, double delay, double timeout, Task task,
                                                       Completion completion) {
    auto op = makeOperation<ControlOperation>(retries, delay, timeout, std::move(task), std::move(completion));
    return [op] { onMain([op] { op->startAttempt(); }); };
}

void RetryHelper::performWithRetry(RetryType retryType, int retries, double delay, double timeout, Task task,
                                   Completion completion) {
    const auto start = retryType == RetryType::auto_
                           ? createAutoRetryableTask(retries, delay, timeout, std::move(task), std::move(completion))
                           : createRetryableTask(retries, delay, timeout, std::move(task), std::move(completion));
    start();
}

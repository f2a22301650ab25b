#pragma once
#include "Platform/Dispatch.h"
#include "Platform/Scheduler.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// How a retried operation paces its attempts. `auto` is a C++ keyword, hence `auto_`.
enum class RetryType : int {
    auto_ = 0,   // a repeating timer starts an attempt every `delay` seconds, answered or not
    control = 1, // the next attempt starts `delay` seconds after the previous one failed
};
std::optional<RetryType> retryTypeFromRaw(int raw);

// Runs an asynchronous attempt until it succeeds, `retries` attempts have been used or the
// overall deadline (`timeout` seconds from creation) has passed. The deadline is counted on the
// monotonic clock: a system clock set forward (a time sync after waking, say) would otherwise end
// a dongle's start-up attempts at once, and the headset behind it would not be opened.
//
// Contract for both pacings: `completion(success, attempts)` runs exactly once, on the main
// thread, with the number of attempts started by then; whatever an attempt reports after that
// is ignored. Attempts, timers and time-outs all run on the main thread, through the Scheduler.
// An attempt's callback may be called from any thread: it is moved onto the main thread first.
class RetryHelper {
public:
    using AttemptCallback = std::function<void(bool success)>;
    using Task = std::function<void(AttemptCallback)>;
    using Completion = std::function<void(bool success, int attempts)>;

    // `auto` pacing. The timer is armed now, before the starter is returned: attempt n starts
    // (n - 1) * delay after creation when the starter is called at once. Call on the main thread.
    static std::function<void()> createAutoRetryableTask(int retries, double delay, double timeout, Task task,
                                                         Completion completion);
    // `control` pacing. Every attempt also arms a failure report `timeout` seconds after it began.
    static std::function<void()> createRetryableTask(int retries, double delay, double timeout, Task task,
                                                     Completion completion);
    // Creates the operation of the given pacing and starts it at once.
    static void performWithRetry(RetryType retryType, int retries, double delay, double timeout, Task task,
                                 Completion completion);

    // Races `action` against a time-out. `completion(value, false)` when the action answers first,
    // `completion(nullopt, true)` when `timeout` seconds pass first; the later event is dropped.
    // `completion` always runs on the main queue, never inside this call.
    template <typename T>
    static void performWithTimeout(double timeout,
                                   std::function<void(std::function<void(std::optional<T>)>)> action,
                                   std::function<void(std::optional<T>, bool timedOut)> completion);
};

template <typename T>
void RetryHelper::performWithTimeout(double timeout,
                                     std::function<void(std::function<void(std::optional<T>)>)> action,
                                     std::function<void(std::optional<T>, bool)> completion) {
    struct Race {
        std::atomic<bool> finished{false};
        std::function<void(std::optional<T>, bool)> completion;
    };
    auto race = std::make_shared<Race>();
    race->completion = std::move(completion);
    Platform::Dispatch::main().after(Platform::seconds(timeout), [race] {
        if (race->finished.exchange(true)) return;
        Platform::Dispatch::main().async([race] {
            if (race->completion) race->completion(std::nullopt, true);
        });
    });
    if (!action) return;
    action([race](std::optional<T> value) {
        if (race->finished.exchange(true)) return;
        Platform::Dispatch::main().async([race, value = std::move(value)]() mutable {
            if (race->completion) race->completion(std::move(value), false);
        });
    });
}

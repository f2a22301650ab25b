#pragma once
#include "Platform/Scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Lets a call through at once and drops further calls for `delay` seconds after it (leading edge;
// dropped calls are not replayed). The action runs on the caller's thread. Each returned closure
// keeps its own time of the last run, on the monotonic clock, so setting the system clock back
// does not block the action.
class Throttler {
public:
    static std::function<void()> throttle(double delay, std::function<void()> action) {
        auto throttled = throttle<int>(delay, [action = std::move(action)](int) {
            if (action) action();
        });
        return [throttled] { throttled(0); };
    }

    template <typename T>
    static std::function<void(T)> throttle(double delay, std::function<void(T)> action) {
        struct State {
            std::mutex mutex;
            std::optional<std::chrono::milliseconds> lastRun;
        };
        auto state = std::make_shared<State>();
        const auto gap = Platform::seconds(delay);
        return [state, gap, action = std::move(action)](T value) {
            const auto now = Platform::Scheduler::instance().now();
            {
                std::lock_guard lock(state->mutex);
                if (state->lastRun && now - *state->lastRun < gap) return;
                state->lastRun = now;
            }
            if (action) action(std::move(value));
        };
    }
};

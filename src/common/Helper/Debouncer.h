#pragma once
#include "Platform/Scheduler.h"

#include <functional>
#include <memory>
#include <mutex>

// Turns a burst of calls into one call of `action`, made on the main thread `delay` seconds after
// the last call of the burst, with that call's argument (trailing edge). Each returned closure
// has its own pending run; releasing the closure does not cancel a run already scheduled.
class Debouncer {
public:
    static std::function<void()> debounce(double delay, std::function<void()> action) {
        auto debounced = debounce<int>(delay, [action = std::move(action)](int) {
            if (action) action();
        });
        return [debounced] { debounced(0); };
    }

    template <typename T>
    static std::function<void(T)> debounce(double delay, std::function<void(T)> action) {
        struct State {
            std::mutex mutex;
            Platform::Scheduler::TimerId pending = 0;
            bool hasPending = false;
        };
        auto state = std::make_shared<State>();
        auto shared = std::make_shared<std::function<void(T)>>(std::move(action));
        const auto wait = Platform::seconds(delay);
        return [state, shared, wait](T value) {
            Platform::Scheduler& scheduler = Platform::Scheduler::instance();
            std::lock_guard lock(state->mutex);
            if (state->hasPending) scheduler.cancel(state->pending);
            std::weak_ptr<State> weak = state;
            state->pending = scheduler.schedule(wait, [shared, weak, value = std::move(value)]() mutable {
                if (auto s = weak.lock()) {
                    std::lock_guard lock(s->mutex);
                    s->hasPending = false;
                }
                if (*shared) (*shared)(std::move(value));
            });
            state->hasPending = true;
        };
    }
};

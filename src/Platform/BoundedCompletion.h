#pragma once
#include "Platform/Scheduler.h"

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

// A completion that runs once on the main thread: when `finish` is called there, or when `bound` has
// passed, whichever comes first. Once it has run by `finish`, the bound's timer is cancelled, so a
// check that was answered in time leaves nothing to wake the process.
class BoundedCompletion {
public:
    static std::shared_ptr<BoundedCompletion> start(std::chrono::milliseconds bound, std::function<void()> completion);
    // Main thread. Runs the completion unless it has run already.
    void finish();

private:
    std::function<void()> m_completion;
    Scheduler::TimerId m_bound = 0;
};

} // namespace Platform

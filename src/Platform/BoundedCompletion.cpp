#include "Platform/BoundedCompletion.h"

#include "Platform/Dispatch.h"

#include <utility>

namespace Platform {

std::shared_ptr<BoundedCompletion> BoundedCompletion::start(std::chrono::milliseconds bound, std::function<void()> completion) {
    auto self = std::make_shared<BoundedCompletion>();
    self->m_completion = std::move(completion);
    // The timer keeps the completion alive until it fires or is cancelled.
    self->m_bound = Dispatch::main().after(bound, [self] {
        self->m_bound = 0;
        self->finish();
    });
    return self;
}

void BoundedCompletion::finish() {
    if (m_bound) Scheduler::instance().cancel(std::exchange(m_bound, 0));
    if (!m_completion) return;
    auto run = std::exchange(m_completion, nullptr);
    run();
}

} // namespace Platform

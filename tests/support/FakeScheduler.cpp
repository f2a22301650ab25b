#include "support/FakeScheduler.h"

#include "support/TestUtil.h"

#include <algorithm>

FakeScheduler::FakeScheduler() { Platform::Scheduler::setInstance(this); }

FakeScheduler::~FakeScheduler() { Platform::Scheduler::setInstance(nullptr); }

std::chrono::milliseconds FakeScheduler::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

Platform::Scheduler::TimerId FakeScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    const TimerId id = ++m_next;
    const qint64 due = m_now.count() + std::max<qint64>(0, delay.count());
    m_timers.emplace(std::make_pair(due, id), std::move(fn));
    return id;
}

void FakeScheduler::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void FakeScheduler::passWhileBusy(std::chrono::milliseconds by) {
    std::lock_guard lock(m_mutex);
    m_now += by;
}

void FakeScheduler::advance(std::chrono::milliseconds by) {
    qint64 target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now.count() + by.count();
    }
    // Time moves on only once the real work started so far has come (a reply on a real socket, a
    // task on a worker thread): however slowly the machine runs that work, it takes no fake time.
    // Within one call the timers then run back to back, as they fall due.
    if (by.count() > 0 && !m_realWorkGaveUp) m_realWorkGaveUp = !TestUtil::waitForRealWork();
    for (;;) {
        TestUtil::processEvents();
        std::function<void()> fn;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_timers.begin();
            if (it == m_timers.end() || it->first.first > target) break;
            // A timer run late (the clock passed while the thread was busy) leaves the clock where it is.
            m_now = std::max(m_now, std::chrono::milliseconds(it->first.first));
            fn = std::move(it->second);
            m_timers.erase(it);
        }
        fn();
    }
    {
        std::lock_guard lock(m_mutex);
        m_now = std::chrono::milliseconds(target);
    }
    TestUtil::processEvents();
}

void FakeScheduler::runPending() { advance(std::chrono::milliseconds(0)); }

std::size_t FakeScheduler::pendingTimers() const {
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

std::optional<std::chrono::milliseconds> FakeScheduler::untilNextTimer() const {
    std::lock_guard lock(m_mutex);
    if (m_timers.empty()) return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, m_timers.begin()->first.first - m_now.count()));
}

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

void FakeScheduler::advance(std::chrono::milliseconds by) {
    qint64 target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now.count() + by.count();
    }
    // Time moves on only once the real work started so far has come (a reply on a real socket, a
    // task on a worker thread): however slowly the machine runs that work, it takes no fake time.
    // Without a pending due date on the way it is waited for only when the clock actually moves.
    const auto moveTo = [this](qint64 when) {
        bool later;
        {
            std::lock_guard lock(m_mutex);
            later = when > m_now.count();
        }
        if (later && !m_realWorkGaveUp) m_realWorkGaveUp = !TestUtil::waitForRealWork();
        std::lock_guard lock(m_mutex);
        m_now = std::chrono::milliseconds(std::max<qint64>(when, m_now.count()));
    };
    for (;;) {
        TestUtil::processEvents();
        qint64 due;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_timers.begin();
            if (it == m_timers.end() || it->first.first > target) break;
            due = it->first.first;
        }
        moveTo(due);
        std::function<void()> fn;
        {
            // The earliest timer again: one may have been scheduled or cancelled meanwhile.
            std::lock_guard lock(m_mutex);
            auto it = m_timers.begin();
            if (it == m_timers.end() || it->first.first > m_now.count()) continue;
            fn = std::move(it->second);
            m_timers.erase(it);
        }
        fn();
    }
    moveTo(target);
    TestUtil::processEvents();
}

void FakeScheduler::runPending() { advance(std::chrono::milliseconds(0)); }

std::size_t FakeScheduler::pendingTimers() const {
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

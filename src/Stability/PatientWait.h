#pragma once
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// The wait of a flush for a writer that may be held by the disk: it goes on while the writer moves
// and gives up once it has not moved for a while (or at a ceiling). A writer found stalled once is
// not waited for again until it has moved: a quit that asks several times pays the stall once.
class PatientWait {
public:
    using Clock = std::chrono::steady_clock;

    // With `lock` held on the mutex `cv` is notified under. `done` and `progress` are read with the
    // lock held; `progress` is any count that grows while the writer moves.
    template <class Done, class Progress>
    bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Done done, Progress progress,
              Clock::duration patience, Clock::duration atMost) {
        quint64 seen = progress();
        if (m_stalledAt && *m_stalledAt == seen) patience = Clock::duration::zero();
        const bool patient = patience > Clock::duration::zero();
        const Clock::time_point giveUp = Clock::now() + atMost;
        Clock::time_point moved = Clock::now();
        while (!done()) {
            const Clock::time_point until = std::min(moved + patience, giveUp);
            if (Clock::now() >= until) {
                if (patient) m_stalledAt = progress(); // found stalled, not merely given no time
                return false;
            }
            cv.wait_until(lock, until);
            if (const quint64 now = progress(); now != seen) {
                seen = now;
                moved = Clock::now();
            }
        }
        m_stalledAt.reset();
        return true;
    }

    // The writer moves again for a reason the progress does not show.
    void forget() { m_stalledAt.reset(); }

private:
    std::optional<quint64> m_stalledAt; // the progress at which the writer was last found stalled
};

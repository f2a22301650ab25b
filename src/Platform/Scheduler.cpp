#include "Platform/Scheduler.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

namespace Platform {
namespace {

// Time-outs, throttles, guards and deadlines all count on this clock: it must never jump with the
// calendar (a clock set by hand or by a time sync).
static_assert(Scheduler::Clock::is_steady);

class QtScheduler final : public Scheduler {
public:
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    }

    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        const TimerId id = ++m_next;
        QObject* context = QCoreApplication::instance();
        if (!context) return id;
        {
            std::lock_guard lock(m_mutex);
            m_notCreated.insert(id);
        }
        auto create = [this, id, delay, fn = std::move(fn)]() mutable {
            {
                std::lock_guard lock(m_mutex);
                m_notCreated.remove(id);
                if (m_cancelledEarly.remove(id)) return;
            }
            auto* timer = new QTimer(QCoreApplication::instance());
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)]() {
                {
                    std::lock_guard lock(m_mutex);
                    m_timers.remove(id);
                }
                timer->deleteLater();
                fn();
            });
            {
                std::lock_guard lock(m_mutex);
                m_timers.insert(id, timer);
            }
            timer->start(std::max<qint64>(0, delay.count()));
        };
        // Always through the event loop, so a zero delay never runs inside the caller.
        QMetaObject::invokeMethod(context, std::move(create), Qt::QueuedConnection);
        return id;
    }

    void cancel(TimerId id) override {
        QObject* context = QCoreApplication::instance();
        if (!context) return;
        auto stop = [this, id]() {
            QTimer* timer = nullptr;
            {
                std::lock_guard lock(m_mutex);
                timer = m_timers.take(id);
                // Only a timer still on its way to the main thread needs remembering; an id that has
                // fired (or never existed) leaves nothing behind.
                if (!timer && m_notCreated.contains(id)) m_cancelledEarly.insert(id);
            }
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        };
        if (QThread::currentThread() == context->thread()) {
            stop();
        } else {
            QMetaObject::invokeMethod(context, stop, Qt::QueuedConnection);
        }
    }

    std::size_t trackedTimers() const override {
        std::lock_guard lock(m_mutex);
        return std::size_t(m_timers.size() + m_notCreated.size() + m_cancelledEarly.size());
    }

private:
    std::atomic<TimerId> m_next{0};
    mutable std::mutex m_mutex;
    QHash<TimerId, QTimer*> m_timers;
    QSet<TimerId> m_notCreated;     // scheduled, not yet created on the main thread
    QSet<TimerId> m_cancelledEarly; // cancelled before the timer was created on the main thread
};

QtScheduler& qtScheduler() {
    static QtScheduler s;
    return s;
}

std::atomic<Scheduler*> g_override{nullptr};

} // namespace

Scheduler& Scheduler::instance() {
    if (Scheduler* s = g_override.load()) return *s;
    return qtScheduler();
}

void Scheduler::setInstance(Scheduler* scheduler) { g_override.store(scheduler); }

} // namespace Platform

#include "Platform/Dispatch.h"
#include "Platform/Thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace Platform {

Dispatch& Dispatch::main() {
    static Dispatch d;
    return d;
}

void Dispatch::async(std::function<void()> fn) {
    QObject* context = QCoreApplication::instance();
    if (!context || !fn) return;
    // The task (and whatever it captured) is moved out and destroyed on the main thread while it
    // runs. Qt may release its copy of the queued call on the posting thread once the main thread
    // has run it, so a capture that ends its owner's life (the last reference to a dongle) must not
    // stay in that copy.
    auto task = std::make_shared<std::function<void()>>(std::move(fn));
    QMetaObject::invokeMethod(
        context,
        [task]() {
            std::function<void()> run = std::move(*task);
            *task = nullptr;
            run();
        },
        Qt::QueuedConnection);
}

Scheduler::TimerId Dispatch::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    return Scheduler::instance().schedule(delay, std::move(fn));
}

bool Dispatch::isMainThread() {
    QObject* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {
thread_local const void* t_currentQueue = nullptr;
std::atomic<std::size_t> g_outstandingTasks{0};
} // namespace

std::size_t SerialQueue::outstandingTasks() { return g_outstandingTasks.load(); }

SerialQueue::SerialQueue(QString name)
    : m_name(std::move(name)), m_state(std::make_shared<State>()), m_thread(startThread(m_name, [state = m_state] { run(state); })) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->cv.notify_all();
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id()) {
            m_thread.detach(); // released by its own task: the worker drains and ends on its own
        } else {
            m_thread.join();
        }
    }
}

void SerialQueue::async(std::function<void()> fn) {
    if (!fn) return;
    // Counted before the worker can see it, so the count never reads zero while it waits or runs.
    ++g_outstandingTasks;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(fn));
    }
    m_state->cv.notify_one();
}

void SerialQueue::sync(const std::function<void()>& fn) {
    if (isCurrent()) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        fn();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const { return t_currentQueue == m_state.get(); }

void SerialQueue::run(std::shared_ptr<State> state) {
    t_currentQueue = state.get();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->cv.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) return; // stopping and drained
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
        task = nullptr; // what it captured goes before the task counts as done
        --g_outstandingTasks;
    }
}

struct DispatchGroup::State {
    std::mutex mutex;
    int count = 0;
    std::function<void()> pending;
};

DispatchGroup::DispatchGroup() : m_state(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(m_state->mutex);
    ++m_state->count;
}

void DispatchGroup::leave() {
    std::function<void()> fire;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->count > 0) --m_state->count;
        if (m_state->count == 0 && m_state->pending) fire = std::exchange(m_state->pending, nullptr);
    }
    if (fire) Dispatch::main().async(std::move(fire));
}

void DispatchGroup::notify(std::function<void()> fn) {
    bool now = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->count == 0) {
            now = true;
        } else {
            m_state->pending = fn;
        }
    }
    if (now) Dispatch::main().async(std::move(fn));
}

} // namespace Platform

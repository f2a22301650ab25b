#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Platform {

Dispatch& Dispatch::main() {
    static Dispatch d;
    return d;
}

void Dispatch::async(std::function<void()> fn) {
    QObject* context = QCoreApplication::instance();
    if (!context || !fn) return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

Scheduler::TimerId Dispatch::after(std::chrono::milliseconds delay, std::function<void()> fn) {
    return Scheduler::instance().schedule(delay, std::move(fn));
}

bool Dispatch::isMainThread() {
    QObject* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {
thread_local const SerialQueue* t_currentQueue = nullptr;
}

SerialQueue::SerialQueue(QString name) : m_name(std::move(name)), m_thread([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
}

void SerialQueue::async(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(fn));
    }
    m_cv.notify_one();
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

bool SerialQueue::isCurrent() const { return t_currentQueue == this; }

void SerialQueue::run() {
    t_currentQueue = this;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return; // stopping and drained
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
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

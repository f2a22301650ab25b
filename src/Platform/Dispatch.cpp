#include "Platform/Dispatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>

namespace Platform {

Dispatch& Dispatch::main() {
    static Dispatch d;
    return d;
}

namespace {
// The main queue's tasks wait in one list and reach the event loop through one posted call, made
// when the list stops being empty: a burst of tasks (the replies of a device, a chain of steps that
// each queue the next) costs one wake-up of the main thread instead of one each. The posted call
// runs the tasks in order, also those queued while it runs, for at most a few milliseconds; then it
// posts itself again behind whatever else the event loop has waiting (input, painting, timers).
// A task that runs an event loop of its own (a modal dialog) gets the list served inside it.
class MainQueue {
public:
    static MainQueue& instance() {
        static MainQueue* queue = new MainQueue; // tasks may be queued during shutdown
        return *queue;
    }

    void push(std::function<void()> fn) {
        QObject* context = QCoreApplication::instance();
        if (!context) return;
        bool post = false;
        bool adopt = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_context != context) {
                // A new application object: whatever was posted to an earlier one never runs.
                m_context = context;
                m_posted = false;
                m_running = 0;
                adopt = true;
            }
            m_tasks.push_back(std::move(fn));
            if (!m_posted && m_running == 0) post = m_posted = true;
        }
        if (adopt) watch(context);
        if (post) postDrain(context);
    }

private:
    static constexpr auto kSlice = std::chrono::milliseconds(4);

    void watch(QObject* context) {
        // Tasks still waiting when the application object goes are released with it, as its posted
        // events are.
        QObject::connect(context, &QObject::destroyed, [this, context] {
            std::deque<std::function<void()>> dropped;
            std::lock_guard lock(m_mutex);
            if (m_context != context) return;
            dropped.swap(m_tasks);
            m_context = nullptr;
            m_posted = false;
        });
        // An event loop started by a running task: serve the list there too.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(context->thread())) {
            const auto nested = [this, context] {
                bool post = false;
                {
                    std::lock_guard lock(m_mutex);
                    if (m_context == context && m_running > 0 && !m_posted && !m_tasks.empty()) post = m_posted = true;
                }
                if (post) postDrain(context);
            };
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context, nested, Qt::DirectConnection);
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, context, nested, Qt::DirectConnection);
        }
    }

    void postDrain(QObject* context) {
        QMetaObject::invokeMethod(context, [this, context] { drain(context); }, Qt::QueuedConnection);
    }

    void drain(QObject* context) {
        {
            std::lock_guard lock(m_mutex);
            if (m_context != context) return;
            m_posted = false;
            ++m_running;
        }
        const auto deadline = std::chrono::steady_clock::now() + kSlice;
        bool post = false;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_mutex);
                if (m_context != context) return;
                const bool sliceOver = std::chrono::steady_clock::now() >= deadline;
                if (m_tasks.empty() || sliceOver) {
                    --m_running;
                    if (!m_tasks.empty() && !m_posted) post = m_posted = true;
                    break;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Run and destroyed here, on the main thread: a capture that ends its owner's life (the
            // last reference to a dongle) never ends it on the thread that queued it.
            task();
            task = nullptr;
        }
        if (post) postDrain(context);
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    QObject* m_context = nullptr; // the application object the list is served on
    bool m_posted = false;        // a call to `drain` is waiting in the event loop
    int m_running = 0;            // calls to `drain` on the main thread's stack
};
} // namespace

void Dispatch::async(std::function<void()> fn) {
    if (!fn) return;
    MainQueue::instance().push(std::move(fn));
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
}

SerialQueue::SerialQueue(QString name)
    : m_name(std::move(name)), m_state(std::make_shared<State>()), m_thread([state = m_state] { run(state); }) {}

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

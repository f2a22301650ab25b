#pragma once
#include "Platform/Scheduler.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

// The main queue: the Qt GUI thread's event loop.
class Dispatch {
public:
    static Dispatch& main();

    // Queues `fn` on the main thread; never runs it inside the call, also when called there.
    void async(std::function<void()> fn);
    // Runs `fn` on the main thread after `delay`, through the Scheduler (the fake clock in tests).
    Scheduler::TimerId after(std::chrono::milliseconds delay, std::function<void()> fn);
    void afterSeconds(double seconds, std::function<void()> fn) { after(Platform::seconds(seconds), std::move(fn)); }

    static bool isMainThread();
};

// A named serial queue: one worker thread running its tasks one at a time, first in, first out.
// Destroying the queue finishes the tasks already queued, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> fn);
    // Runs `fn` on the queue and waits for it. Called on the queue itself, runs it in place.
    void sync(const std::function<void()>& fn);
    bool isCurrent() const;
    const QString& name() const { return m_name; }
    // Tasks queued or running on all serial queues of the process together: zero once every task
    // handed to one has run to its end. Any thread.
    static std::size_t outstandingTasks();

private:
    // Shared with the worker thread, so a queue released by one of its own tasks (its thread is then
    // detached) never leaves the worker reading freed memory.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
    };
    static void run(std::shared_ptr<State> state);

    QString m_name;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// A join counter: `notify` runs on the main queue once every `enter` has been matched by `leave`.
class DispatchGroup {
public:
    DispatchGroup();
    void enter();
    void leave();
    // Runs `fn` on the main queue when the count is (or next becomes) zero. One pending notify at a time.
    void notify(std::function<void()> fn);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Platform

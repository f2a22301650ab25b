#pragma once
// A thread's alternate signal stack: a stack overflow on the thread still runs the fatal-signal
// handler (which writes the crash line), since the handler then has a stack to run on.
#include <csignal>
#include <cstddef>

namespace Platform {

// An alternate signal stack for the calling thread while the object lives: made first thing in
// every thread the application starts (where the thread has none yet), disabled and freed as the
// object goes at the thread's end.
class ThreadSignalStack {
public:
    ThreadSignalStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return; // one is set already
        m_stack = new char[kBytes];
        stack_t own{};
        own.ss_sp = m_stack;
        own.ss_size = kBytes;
        if (::sigaltstack(&own, nullptr) != 0) {
            delete[] m_stack;
            m_stack = nullptr;
        }
    }
    ~ThreadSignalStack() {
        if (m_stack == nullptr) return;
        // Disabled before it is freed: a signal from here on runs on the thread's own stack.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        delete[] m_stack;
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    static constexpr std::size_t kBytes = 64 * 1024;
    char* m_stack = nullptr;
};

// The same for the calling thread until it ends, where the application does not write the thread's
// start itself (a QThread's: called from its `started`).
inline void keepThreadSignalStack() {
    thread_local const ThreadSignalStack stack;
    static_cast<void>(stack);
}

} // namespace Platform

#pragma once
// The end of the process has one owner, decided once: whichever side comes first takes it (the
// quit, the busy end after a termination signal the main thread did not take, an exit() from a
// library on any thread, a display lost while the application starts or runs, a crash). Every other
// side stands aside without touching what the owner's end uses: it waits for the process to end.
// A child process (a copy of this one made for a program we start) begins with the end untaken.
#include <atomic>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace EndOwner {

namespace detail {
// The owner as (process id << 32 | thread id); an owner of another process (before a fork) is none.
inline std::atomic<std::uint64_t> owner{0};
inline std::uint64_t self() {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(::getpid())) << 32) | static_cast<std::uint32_t>(::gettid());
}
inline bool ownerOfThisProcess(std::uint64_t who) { return who != 0 && (who >> 32) == static_cast<std::uint32_t>(::getpid()); }
} // namespace detail

// Takes the end for the calling thread: true when it is the caller's (taken now, or by this thread
// before); false when another thread (or a crash) has it. Async-signal-safe.
inline bool take() {
    const std::uint64_t me = detail::self();
    std::uint64_t seen = detail::owner.load();
    for (;;) {
        if (detail::ownerOfThisProcess(seen)) return seen == me;
        if (detail::owner.compare_exchange_weak(seen, me)) return true;
    }
}

// True once some side of this process has taken the end. Async-signal-safe.
inline bool taken() { return detail::ownerOfThisProcess(detail::owner.load()); }

// The calling thread gives the end back when it has it (a program that runs the application more
// than once, the tests: the next run starts with the end untaken).
inline void giveBack() {
    std::uint64_t me = detail::self();
    detail::owner.compare_exchange_strong(me, 0);
}

// The calling thread has lost the end to another side: it waits for the process to end, touching
// nothing. Async-signal-safe.
[[noreturn]] inline void standAside() {
    for (;;) ::pause();
}

} // namespace EndOwner

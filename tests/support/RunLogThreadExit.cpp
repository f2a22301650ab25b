/*
 * Defines write() and poll() for the program it is linked into, so that a status stored by ask()
 * makes the named thread's next matching call end in std::exit. Calls that find nothing armed go
 * on to the C library's own function, looked up once per wrapper.
 */
#include "support/RunLogThreadExit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// -1 means nothing is armed, so a status below 0 cannot be asked for.
std::atomic<int> g_writerExit{-1};
std::atomic<int> g_readerExit{-1};

// True when the calling thread is the one the application names `name`.
bool calledOn(const char* name) {
    char own[16] = {};
    return ::pthread_getname_np(::pthread_self(), own, sizeof own) == 0 && std::strcmp(own, name) == 0;
}

template <typename Fn>
Fn next(const char* name) {
    // RTLD_NEXT skips this program's own wrapper; finding that one would recurse without end.
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void RunLogThreadExit::ask(bool writer, int status) { (writer ? g_writerExit : g_readerExit).store(status); }

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write libraryWrite = next<Write>("write");
    if (g_writerExit.load(std::memory_order_relaxed) >= 0 && calledOn("run log writer")) {
        // The exchange disarms before exiting, so writes made during exit pass through.
        if (const int status = g_writerExit.exchange(-1); status >= 0) std::exit(status);
    }
    return libraryWrite(fd, data, size);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const Poll libraryPoll = next<Poll>("poll");
    // The reader's own wait (its wake-up and its pipes), outside its lock; not its short rests.
    if (count >= 2 && g_readerExit.load(std::memory_order_relaxed) >= 0 && calledOn("run log reader")) {
        if (const int status = g_readerExit.exchange(-1); status >= 0) std::exit(status);
    }
    return libraryPoll(fds, count, timeoutMs);
}

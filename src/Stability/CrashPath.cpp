#include "Stability/CrashPath.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace CrashPath {

namespace {

// What a crash waits for the two threads to write what was printed before it, at most.
constexpr int kCrashWaitSteps = 50; // of 10 ms
// When the watchdog ends a crashed process that has not ended by itself (its last writes held by a
// disk that does not answer).
constexpr long kCrashEndsAfterMs = 900;
// What a crash's last lines may wait for a pipe that takes nothing, at most.
constexpr int kCrashWriteMs = 250;

// What the fatal-signal handler may touch: plain atomics and fixed buffers only.
std::atomic<int> g_crashFileFd{-1};
std::atomic<int> g_crashWakeFd{-1};
std::atomic<bool> g_crashAsked{false};
std::atomic<quint64> g_crashTarget{0};
std::atomic<quint64> g_writtenFor{0};
std::atomic<bool> g_inCrash{false};
std::atomic<int> g_watchdogFd{-1};
std::atomic<int> g_letGoSocket{-1};
std::atomic<bool> g_letGoPaths{false};
char g_letGoSocketPath[4096];
char g_letGoLockPath[4096];
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previousFatal[NSIG];

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    }
    return "a fatal signal";
}

// A crash's last lines never wait for a pipe that takes nothing longer than kCrashWriteMs in all:
// what does not fit then is left out. (A regular file on a disk that does not answer is no pipe:
// the watchdog bounds that.) Async-signal-safe.
class CrashWriter {
public:
    explicit CrashWriter(int fd) : m_fd(fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        ::clock_gettime(CLOCK_MONOTONIC, &m_start);
    }
    // True when the file takes writes now (or within what is left of the time).
    bool ready() {
        for (;;) {
            const int left = kCrashWriteMs - elapsedMs();
            if (left <= 0) return false;
            pollfd p{m_fd, POLLOUT, 0};
            const int n = ::poll(&p, 1, left);
            if (n > 0) return (p.revents & POLLOUT) != 0;
            if (n == 0 || errno != EINTR) return false;
        }
    }
    void write(const char* text) {
        std::size_t size = std::strlen(text);
        while (size > 0) {
            const ssize_t n = ::write(m_fd, text, size);
            if (n > 0) {
                text += n;
                size -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (!(n < 0 && errno == EAGAIN && ready())) {
                return;
            }
        }
    }

private:
    int elapsedMs() const {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int>((now.tv_sec - m_start.tv_sec) * 1000 + (now.tv_nsec - m_start.tv_nsec) / 1'000'000);
    }
    int m_fd;
    timespec m_start{};
};

// Ends the process on `signal`, as its default handling does. Async-signal-safe.
[[noreturn]] void endOn(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::kill(::getpid(), SIGKILL); // not reached: the signal ends the whole process
    ::_exit(128 + signal);
}

// Waits for a crash, then gives it kCrashEndsAfterMs to end the process by itself: a thread held by
// a disk that does not answer (a write into a regular file, which neither poll nor O_NONBLOCK
// bound, nor the lock of the file's position another thread holds) ends when the process does.
void watchdogLoop(int fd) {
    int signal = 0;
    while (::read(fd, &signal, sizeof signal) != static_cast<ssize_t>(sizeof signal)) {
        if (errno != EINTR) return;
    }
    timespec rest{kCrashEndsAfterMs / 1000, (kCrashEndsAfterMs % 1000) * 1'000'000};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {}
    endOn(signal);
}

// Lets go of what a second start waits for. Async-signal-safe.
void letGo() {
    if (const int socket = g_letGoSocket.exchange(-1); socket >= 0) ::close(socket);
    if (g_letGoPaths.exchange(false)) {
        if (g_letGoSocketPath[0]) ::unlink(g_letGoSocketPath);
        if (g_letGoLockPath[0]) ::unlink(g_letGoLockPath);
    }
}

// Async-signal-safe but for the frames' names, which the C library writes without allocating once
// it has been asked for them before (at start).
void onFatalSignal(int signal, siginfo_t* info, void*) {
    if (!g_inCrash.exchange(true)) {
        // From here the process ends within a second, whatever waits below.
        if (const int watchdog = g_watchdogFd.load(); watchdog >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(watchdog, &signal, sizeof signal);
        }
        letGo();
        // What was printed up to here first, masked as always; half a second at most, since the
        // thread that crashed may be one of the two, or the disk may not answer.
        bool writtenUpToHere = false;
        const int wakeFd = g_crashWakeFd.load();
        if (wakeFd >= 0) {
            g_crashAsked.store(true);
            const eventfd_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
            for (int i = 0; i < kCrashWaitSteps && !writtenUpToHere; ++i) {
                const quint64 target = g_crashTarget.load();
                writtenUpToHere = target != 0 && g_writtenFor.load() >= target;
                if (writtenUpToHere) break;
                timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        // A file that did not take what came before does not get these lines either: writing them
        // would only wait behind it.
        const int fd = g_crashFileFd.load();
        if (fd >= 0 && (writtenUpToHere || wakeFd < 0)) {
            CrashWriter out(fd);
            out.write("\xE2\x9D\x8C The application ends on ");
            out.write(signalName(signal));
            out.write("; where it was:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            if (out.ready()) ::backtrace_symbols_fd(frames, count, fd);
        }
    }
    ::sigaction(signal, &g_previousFatal[signal], nullptr);
    // Sent (an abort, a kill): sent again to the previous handling. Raised by a fault: the faulting
    // instruction runs again and meets the previous handling itself.
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

} // namespace

void install() {
    static bool installed = false;
    if (std::exchange(installed, true)) return;
    void* warmUp[4];
    ::backtrace(warmUp, 4); // loads what the frames need now, not in the handler
    int watchdog[2] = {-1, -1};
    if (::pipe2(watchdog, O_CLOEXEC) == 0) {
        g_watchdogFd.store(watchdog[1]);
        const int readEnd = watchdog[0];
        std::thread([readEnd] { watchdogLoop(readEnd); }).detach();
    }
    // A stack of its own for the handler where none is set, so that a stack overflow is reported too.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        static std::vector<char> stack(64 * 1024);
        stack_t own{};
        own.ss_sp = stack.data();
        own.ss_size = stack.size();
        ::sigaltstack(&own, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signal : kFatalSignals) ::sigaction(signal, &action, &g_previousFatal[signal]);
}

void letGoFirst(int socketFd, const QString& socketPath, const QString& lockPath) {
    g_letGoPaths.store(false);
    const auto copy = [](char* to, const QString& path) {
        const QByteArray encoded = QFile::encodeName(path);
        const std::size_t size = std::min<std::size_t>(encoded.size(), 4095);
        std::memcpy(to, encoded.constData(), size);
        to[size] = '\0';
    };
    copy(g_letGoSocketPath, socketPath);
    copy(g_letGoLockPath, lockPath);
    g_letGoPaths.store(!socketPath.isEmpty() || !lockPath.isEmpty());
    g_letGoSocket.store(socketFd);
}

void setFileFd(int fd) { g_crashFileFd.store(fd); }

void setWakeFd(int fd) { g_crashWakeFd.store(fd); }

bool takeWriteRequest() { return g_crashAsked.exchange(false); }

void setWriteTarget(quint64 flush) { g_crashTarget.store(flush); }

void setWrittenFor(quint64 flush) { g_writtenFor.store(flush); }

} // namespace CrashPath

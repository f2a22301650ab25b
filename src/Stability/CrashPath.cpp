#include "Stability/CrashPath.h"

#include "Platform/Thread.h"
#include "Platform/ThreadSignalStack.h"
#include "Stability/EndOwner.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <ucontext.h>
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
// The crash file opened again for reading (a regular file's last byte), or -1; the copy kept open
// to the end of the process (keepFileFdToTheEnd), or -1.
std::atomic<int> g_crashReadFd{-1};
std::atomic<int> g_keptFd{-1};
// The home folder as frames' file names start with it, written "~" in the crash line (set at
// install: the handler reads no environment).
char g_home[4096];
std::size_t g_homeSize = 0;
std::atomic<int> g_crashWakeFd{-1};
std::atomic<bool> g_crashAsked{false};
std::atomic<quint64> g_crashTarget{0};
std::atomic<quint64> g_writtenFor{0};
std::atomic<bool> g_inCrash{false};
std::atomic<pid_t> g_runLogThreads[2] = {0, 0};
std::atomic<int> g_watchdogFd{-1};
std::atomic<int> g_letGoSocket{-1};
std::atomic<bool> g_letGoPaths{false};
char g_letGoSocketPath[4096];
char g_letGoLockPath[4096];
// The X display's socket while Qt connects to it (empty: none), and the line said when a crash then
// finds it gone.
std::atomic<bool> g_connecting{false};
char g_displaySocket[108];
// The display's socket file as it was found before Qt connected: one made since is another server's.
std::atomic<bool> g_displaySocketKnown{false};
dev_t g_displaySocketDevice = 0;
ino_t g_displaySocketInode = 0;
char g_displayGoneLine[512];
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
    void write(const char* text, std::size_t size) {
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

// The crash line, made whole in a buffer of its own before its one write. Async-signal-safe.
class CrashLine {
public:
    void add(const char* text, std::size_t most = kLineBytes) {
        for (std::size_t i = 0; text[i] != '\0' && i < most && m_size < kLineBytes; ++i) m_text[m_size++] = text[i];
    }
    void addHex(std::uintptr_t value) {
        char digits[2 + 2 * sizeof value + 1];
        int at = sizeof digits - 1;
        digits[at] = '\0';
        do {
            digits[--at] = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value != 0);
        digits[--at] = 'x';
        digits[--at] = '0';
        add(digits + at);
    }
    void addNumber(int value) {
        char digits[12];
        int at = sizeof digits - 1;
        digits[at] = '\0';
        do {
            digits[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && at > 0);
        add(digits + at);
    }
    // One frame as the C library writes it: "object(symbol+0x12) [0x7f...]".
    void addFrame(int number, void* address) {
        add("  #");
        addNumber(number);
        add(" ");
        Dl_info where{};
        if (::dladdr(address, &where) != 0 && where.dli_fname != nullptr) {
            addFileName(where.dli_fname);
            add("(");
            if (where.dli_sname != nullptr) add(where.dli_sname, kNameBytes);
            const auto base = reinterpret_cast<std::uintptr_t>(where.dli_sname != nullptr ? where.dli_saddr : where.dli_fbase);
            add("+");
            addHex(reinterpret_cast<std::uintptr_t>(address) - base);
            add(")");
        }
        add(" [");
        addHex(reinterpret_cast<std::uintptr_t>(address));
        add("]\n");
    }
    // A file name, with the home folder it starts in written "~" (the run log's rule).
    void addFileName(const char* name) {
        if (g_homeSize > 0 && std::strncmp(name, g_home, g_homeSize) == 0 && (name[g_homeSize] == '/' || name[g_homeSize] == '\0')) {
            add("~");
            name += g_homeSize;
        }
        add(name, kNameBytes);
    }
    const char* text() const { return m_text; }
    std::size_t size() const { return m_size; }
    // A line cut by the buffer's end still ends.
    void end() {
        if (m_size == kLineBytes) m_text[kLineBytes - 1] = '\n';
    }

private:
    static constexpr std::size_t kLineBytes = 48 * 1024;
    static constexpr std::size_t kNameBytes = 300;
    char m_text[kLineBytes];
    std::size_t m_size = 0;
};
CrashLine g_line; // a crash writes one, once: no stack of the crashed thread is needed for it

// Where the crashed thread was: the instruction it was at, when the machine's context says it.
std::uintptr_t crashedAt(void* context) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return 1; // unknown: the frames are read
#endif
}

// The stack's frames can be read from the instruction the thread crashed at only when that lies
// in a loaded program or library (a jump to address 0 does not: reading frames from it faults).
bool framesReadable(void* context) {
    if (context == nullptr) return true;
    const std::uintptr_t at = crashedAt(context);
    if (at == 0) return false;
    Dl_info where{};
    return at == 1 || ::dladdr(reinterpret_cast<void*>(at), &where) != 0;
}

// True when the crash file (read again through `readFd`) ends inside a line. Async-signal-safe.
bool endsInsideALine(int readFd) {
    struct stat st {};
    if (readFd < 0 || ::fstat(readFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    char last = '\n';
    return ::pread(readFd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

// True when the calling thread is one the crash would wait for (the run log's reader or writer).
bool crashedOnRunLogThread() {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    for (const auto& thread : g_runLogThreads) {
        if (thread.load() == self) return true;
    }
    return false;
}

// True when nobody answers on the display's socket any more, or another server does (its socket
// file is not the one found before Qt connected: the display went away and came back). Async-signal-safe.
bool displaySocketGone() {
    struct stat now {};
    if (g_displaySocketKnown.load() &&
        (::stat(g_displaySocket, &now) != 0 || now.st_dev != g_displaySocketDevice || now.st_ino != g_displaySocketInode)) {
        return true;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, g_displaySocket, sizeof address.sun_path);
    const bool gone = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                      (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return gone;
}

// Async-signal-safe but for the frames' names (dladdr), which the C library reads without
// allocating once it has been asked before (at start).
void onFatalSignal(int signal, siginfo_t* info, void* context) {
    if (!g_inCrash.exchange(true)) {
        // A crash ends the process whoever has its end: the other sides stand aside from here.
        (void)EndOwner::take();
        // From here the process ends within a second, whatever waits below.
        if (const int watchdog = g_watchdogFd.load(); watchdog >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(watchdog, &signal, sizeof signal);
        }
        letGo();
        // What was printed up to here first, masked as always; half a second at most, since the
        // disk may not answer; not at all when the thread that crashed is one of the two.
        const int wakeFd = g_crashWakeFd.load();
        if (wakeFd >= 0 && !crashedOnRunLogThread()) {
            g_crashAsked.store(true);
            const eventfd_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
            for (int i = 0; i < kCrashWaitSteps; ++i) {
                const quint64 target = g_crashTarget.load();
                if (target != 0 && g_writtenFor.load() >= target) break;
                timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        // The line in one write, whole or (the disk not answering before the watchdog ends the
        // process) not at all.
        if (const int fd = g_crashFileFd.load(); fd >= 0) {
            // On a line of its own, whatever was written before it.
            if (endsInsideALine(g_crashReadFd.load())) g_line.add("\n");
            g_line.add("\xE2\x9D\x8C The application ends on ");
            g_line.add(signalName(signal));
            if (framesReadable(context)) {
                g_line.add("; where it was:\n");
                void* frames[64];
                const int count = ::backtrace(frames, 64);
                for (int i = 0; i < count; ++i) g_line.addFrame(i, frames[i]);
                if (count <= 0) g_line.add("  no frames could be read\n");
            } else {
                g_line.add("; where it was: no frames could be read\n");
            }
            g_line.end();
            CrashWriter(fd).write(g_line.text(), g_line.size());
        }
        // Qt reads the replies of a display that went away as it connected without checking them: a
        // crash then is the display's going, and the process ends as a lost display ends it.
        if (g_connecting.load() && displaySocketGone()) {
            if (const int fd = g_crashFileFd.load(); fd >= 0) CrashWriter(fd).write(g_displayGoneLine, std::strlen(g_displayGoneLine));
            ::_exit(1);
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
    const int warm = ::backtrace(warmUp, 4); // loads what the frames need now, not in the handler
    Dl_info where{};
    if (warm > 0) ::dladdr(warmUp[0], &where);
    if (const char* home = std::getenv("HOME"); home != nullptr) {
        // As the run log's lines write it: without a trailing slash, and only a folder below the root.
        std::size_t size = std::strlen(home);
        while (size > 1 && home[size - 1] == '/') --size;
        if (size > 1 && size < sizeof g_home) {
            std::memcpy(g_home, home, size);
            g_home[size] = '\0';
            g_homeSize = size;
        }
    }
    int watchdog[2] = {-1, -1};
    if (::pipe2(watchdog, O_CLOEXEC) == 0) {
        g_watchdogFd.store(watchdog[1]);
        const int readEnd = watchdog[0];
        Platform::startThread(QStringLiteral("crash watchdog"), [readEnd] { watchdogLoop(readEnd); }).detach();
    }
    // The calling (main) thread's, kept to the very end of the process.
    static Platform::ThreadSignalStack* const mainStack = new Platform::ThreadSignalStack;
    (void)mainStack;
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

void setConnectingDisplay(const QByteArray& socketPath, const QByteArray& goneLine) {
    g_connecting.store(false);
    if (socketPath.isEmpty() || socketPath.size() >= static_cast<qsizetype>(sizeof g_displaySocket)) return;
    std::memset(g_displaySocket, 0, sizeof g_displaySocket);
    std::memcpy(g_displaySocket, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    struct stat found {};
    g_displaySocketKnown.store(::stat(g_displaySocket, &found) == 0);
    g_displaySocketDevice = found.st_dev;
    g_displaySocketInode = found.st_ino;
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(goneLine.size()), sizeof g_displayGoneLine - 1);
    std::memcpy(g_displayGoneLine, goneLine.constData(), size);
    g_displayGoneLine[size] = '\0';
    g_connecting.store(true);
}

void setFileFd(int fd) {
    // A regular file is read again for its last byte: the descriptor given is for writing only.
    int readFd = -1;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        readFd = ::open(path, O_RDONLY | O_CLOEXEC);
    }
    g_crashFileFd.store(fd);
    if (const int old = g_crashReadFd.exchange(readFd); old >= 0) ::close(old);
}

void keepFileFdToTheEnd(int fd) {
    const int kept = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : -1;
    setFileFd(kept);
    if (const int old = g_keptFd.exchange(kept); old >= 0) ::close(old);
}

void setWakeFd(int fd) { g_crashWakeFd.store(fd); }

bool takeWriteRequest() { return g_crashAsked.exchange(false); }

void setWriteTarget(quint64 flush) { g_crashTarget.store(flush); }

void setWrittenFor(quint64 flush) { g_writtenFor.store(flush); }

void noteRunLogThread(RunLogThread thread) { g_runLogThreads[static_cast<int>(thread)].store(static_cast<pid_t>(::syscall(SYS_gettid))); }

} // namespace CrashPath

#include "Stability/PrintedOutput.h"

#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Stability/PatientWait.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// A longer line is cut at its last blank before this; a word this long loses its rest.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Lines read but not yet written, at most: the reader counts what does not fit as lost.
constexpr qsizetype kMaxQueuedBytes = 1024 * 1024;
// What the standard streams' pipe holds before a write is refused (the system may grant less).
constexpr int kPipeBytes = 1024 * 1024;
// A flush gives up once the file has not moved for this long, and after kFlushAtMost in any case.
constexpr auto kStalledAfter = std::chrono::milliseconds(500);
constexpr auto kFlushAtMost = std::chrono::seconds(5);
// What a crash waits for the two threads to write what was printed before it, at most.
constexpr int kCrashWaitSteps = 50; // of 10 ms
// What a crash's last lines may wait for a file that takes nothing, at most.
constexpr int kCrashWriteMs = 250;

struct Line {
    QByteArray text;
    QString name;          // the program that printed it; empty: this process
    QList<QUrl> addresses; // shown by the rule wherever they stand in it
    bool endsLine = true;  // false: the text printed so far of a line not yet ended
};

// One pipe the reader empties: the standard streams' (own) or a started program's.
struct Source {
    int fd = -1;
    QString name;
    QList<QUrl> addresses;
    pid_t pid = -1;
    bool own = false;
    QByteArray partial;        // the start of a line not yet ended
    bool skippingWord = false; // the rest of a word too long to keep is left out
};

struct Capture {
    std::mutex mutex;
    std::condition_variable writerCv; // lines queued, a drain done, a hold released, a file retired
    std::condition_variable flushCv;  // the writer has written, the reader has handed its programs over
    bool started = false;             // the threads and the pipe exist
    bool running = false;             // recording into fileFd
    int ownRead = -1;
    int ownWrite = -1;
    int wakeFd = -1;
    int fileFd = -1;
    std::vector<int> retiredFiles;    // closed by the writer once it is past them
    std::vector<Source> newSources;   // for the reader to take
    std::deque<Line> lines;
    qsizetype queuedBytes = 0;
    quint64 lost = 0;
    bool hold = false;
    quint64 requested = 0; // flushes asked for
    quint64 drained = 0;   // flushes the reader has read for
    quint64 written = 0;   // flushes the writer has written for
    quint64 handOverRequested = 0;
    quint64 handedOver = 0;
    PatientWait flushWait;
};

Capture& capture() {
    static Capture* c = new Capture; // its threads run to the end of the process
    return *c;
}

std::atomic<quint64> g_progress{0}; // lines masked and drains made: a flush waits while it moves

// What the fatal-signal handler may touch: plain atomics only.
std::atomic<int> g_crashFileFd{-1};
std::atomic<int> g_crashWakeFd{-1};
std::atomic<bool> g_crashAsked{false};
std::atomic<quint64> g_crashTarget{0};
std::atomic<quint64> g_writtenFor{0};
std::atomic<bool> g_inCrash{false};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previousFatal[NSIG];

QtMessageHandler g_previousHandler = nullptr;
thread_local QList<QUrl> t_addressesInHand;
thread_local bool t_inHandler = false;

void wake(const Capture& c) {
    if (c.wakeFd >= 0) ::eventfd_write(c.wakeFd, 1);
}

// With the lock held. A line that does not fit is counted, never waited for.
void enqueueLocked(Capture& c, Line line) {
    if (!c.running) return;
    const qsizetype size = line.text.size() + 1;
    if (c.queuedBytes + size > kMaxQueuedBytes) {
        ++c.lost;
        return;
    }
    c.queuedBytes += size;
    c.lines.push_back(std::move(line));
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Queues the whole lines of `s`, and with `all` what is left of the last one. With the lock held.
void takeLines(Capture& c, Source& s, bool all) {
    auto queue = [&](QByteArray text, bool endsLine = true) { enqueueLocked(c, Line{std::move(text), s.name, s.addresses, endsLine}); };
    for (;;) {
        if (s.skippingWord) {
            const auto end = std::find_if(s.partial.begin(), s.partial.end(), [](char ch) { return ch == '\n' || isBlank(ch); });
            if (end == s.partial.end()) {
                s.partial.clear();
                return;
            }
            s.partial.remove(0, end - s.partial.begin());
            if (s.partial.startsWith('\n')) s.partial.remove(0, 1); // the cut line has been queued already
            s.skippingWord = false;
        }
        const qsizetype end = s.partial.indexOf('\n');
        if (end >= 0 && end <= kMaxLineBytes) {
            queue(s.partial.left(end));
            s.partial.remove(0, end + 1);
            continue;
        }
        if (s.partial.size() <= kMaxLineBytes) break;
        // Too long to hold: cut at the last blank, so that no address is split; a single word
        // that long keeps its start only.
        qsizetype blank = kMaxLineBytes;
        while (blank > 0 && !isBlank(s.partial.at(blank))) --blank;
        if (blank > 0) {
            queue(s.partial.left(blank));
            s.partial.remove(0, blank + 1);
        } else {
            queue(s.partial.left(kMaxLineBytes) + "\u2026");
            s.partial.remove(0, kMaxLineBytes);
            s.skippingWord = true;
        }
    }
    if (all && !s.partial.isEmpty()) {
        // A program's unfinished line ends with the program, so that no other writer's line reads
        // as its rest; the application's own may go on after a flush.
        queue(std::exchange(s.partial, {}), !s.own);
    }
}

void reap(pid_t pid, const QString& name, bool sayHowItEnded);

// What a started program prints once the recording has ended goes to a small reader of its own
// that drops it: the program never writes into a pipe without a reader.
void handOver(int fd) {
    // The reader after the quit waits for the program's lines: a read that found the pipe empty
    // would end it, and the program would die of its next line.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char program[] = "/bin/cat";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program, &actions, &attributes, argv, environ) == 0) reap(pid, {}, false);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fd);
}

void readerLoop(Capture& c) {
    std::vector<Source> sources;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> polled{{c.wakeFd, POLLIN, 0}};
        for (const Source& s : sources) polled.push_back({s.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0) continue; // EINTR
        quint64 flushFor = 0;
        bool handOverNow = false;
        quint64 handOverFor = 0;
        if (polled[0].revents & POLLIN) {
            eventfd_t news = 0;
            ::eventfd_read(c.wakeFd, &news);
            std::lock_guard lock(c.mutex);
            for (Source& s : c.newSources) sources.push_back(std::move(s));
            c.newSources.clear();
            if (g_crashAsked.exchange(false)) g_crashTarget.store(++c.requested);
            if (c.requested > c.drained) flushFor = c.requested;
            if (c.handOverRequested > c.handedOver) {
                handOverNow = true;
                handOverFor = c.handOverRequested;
            }
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
            Source& s = sources[i];
            // A flush reads every pipe: what was written before it is in them.
            const bool ready = i + 1 < polled.size() && polled[i + 1].revents != 0;
            if (!ready && flushFor == 0) continue;
            bool ended = false;
            for (int round = 0; round < 16; ++round) {
                const ssize_t n = ::read(s.fd, buffer.data(), buffer.size());
                if (n > 0) {
                    s.partial.append(buffer.data(), n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                ended = n == 0 || errno != EAGAIN;
                break;
            }
            {
                std::lock_guard lock(c.mutex);
                takeLines(c, s, ended || (flushFor != 0 && s.own));
            }
            if (ended) {
                ::close(s.fd);
                s.fd = -1;
            }
        }
        if (handOverNow) {
            for (Source& s : sources) {
                if (s.own || s.fd < 0) continue;
                handOver(s.fd);
                s.fd = -1;
            }
        }
        std::erase_if(sources, [](const Source& s) { return s.fd < 0; });
        {
            std::lock_guard lock(c.mutex);
            if (flushFor > c.drained) c.drained = flushFor;
            if (handOverFor > c.handedOver) c.handedOver = handOverFor;
        }
        if (flushFor != 0) ++g_progress;
        c.writerCv.notify_one();
        c.flushCv.notify_all();
    }
}

QByteArray warningLine(const QString& text) {
    return LogEntity(text, LogLevel::warning, std::nullopt, std::nullopt, std::nullopt, std::nullopt).debugDescription().toUtf8();
}

QByteArray lostLine(quint64 lost) {
    return warningLine(lost == 1 ? QStringLiteral("1 line of printed output was lost: the run log could not keep up")
                                 : QStringLiteral("%1 lines of printed output were lost: the run log could not keep up").arg(lost));
}

QByteArray refusedLine(quint64 refused) {
    return warningLine(refused == 1 ? QStringLiteral("1 line of printed output was lost: the disk refused it")
                                    : QStringLiteral("%1 lines of printed output were lost: the disk refused them").arg(refused));
}

// Writes what it can of `data`; the bytes written (all of them unless the file refused).
qsizetype writeWhatFits(int fd, const char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

QByteArray shown(const Line& line) { return LogRedaction::printedOutput(line.name, QString::fromUtf8(line.text), line.addresses).toUtf8(); }

// One write of the writer: the lines it carries, and what the file took of it.
class Chunk {
public:
    enum Kind { cutEnd, refusedNote, printed, lostNote };
    void add(Kind kind, const QByteArray& text, bool endsLine = true) {
        m_bytes += text;
        if (endsLine) m_bytes += '\n';
        m_ends.push_back({m_bytes.size(), kind});
    }
    const QByteArray& bytes() const { return m_bytes; }
    // The pieces of `kind` the file did not take whole, `written` bytes in.
    quint64 notTaken(Kind kind, qsizetype written) const {
        quint64 n = 0;
        for (const auto& [end, k] : m_ends) n += k == kind && end > written;
        return n;
    }
    // True when `written` ends inside a piece: the file holds a line cut short.
    bool cutsALine(qsizetype written) const {
        if (written <= 0 || written >= m_bytes.size()) return false;
        return std::none_of(m_ends.begin(), m_ends.end(), [written](const auto& e) { return e.first == written; });
    }

private:
    QByteArray m_bytes;
    std::vector<std::pair<qsizetype, Kind>> m_ends;
};

void writerLoop(Capture& c) {
    // Lines the disk refused, said once it takes lines again; and whether the file ends inside a
    // line the disk cut short, ended before anything else is written.
    quint64 refused = 0;
    quint64 lostUnsaid = 0;
    bool cut = false;
    for (;;) {
        std::deque<Line> batch;
        quint64 lost = 0;
        quint64 drained = 0;
        int fd = -1;
        {
            std::unique_lock lock(c.mutex);
            c.writerCv.wait(lock, [&c] {
                return !c.hold && (!c.lines.empty() || c.lost > 0 || c.drained > c.written || !c.retiredFiles.empty());
            });
            batch.swap(c.lines);
            c.queuedBytes = 0;
            lost = std::exchange(c.lost, 0);
            drained = c.drained;
            fd = c.fileFd;
        }
        lostUnsaid += lost;
        Chunk chunk;
        if (cut) chunk.add(Chunk::cutEnd, {});
        if (refused > 0) chunk.add(Chunk::refusedNote, refusedLine(refused));
        for (const Line& line : batch) {
            chunk.add(Chunk::printed, shown(line), line.endsLine);
            ++g_progress;
        }
        if (lostUnsaid > 0) chunk.add(Chunk::lostNote, lostLine(lostUnsaid));
        const QByteArray& out = chunk.bytes();
        if (fd >= 0 && !out.isEmpty()) {
            const qsizetype written = writeWhatFits(fd, out.constData(), out.size());
            if (written < out.size()) {
                refused = (chunk.notTaken(Chunk::refusedNote, written) ? refused : 0) + chunk.notTaken(Chunk::printed, written);
                if (!chunk.notTaken(Chunk::lostNote, written)) lostUnsaid = 0;
                if (written > 0) cut = chunk.cutsALine(written);
            } else {
                refused = 0;
                lostUnsaid = 0;
                cut = false;
            }
        } else {
            lostUnsaid = 0;
        }
        std::vector<int> retired;
        {
            std::lock_guard lock(c.mutex);
            c.written = std::max(c.written, drained);
            retired.swap(c.retiredFiles);
        }
        for (const int old : retired) ::close(old);
        g_writtenFor.store(drained);
        c.flushCv.notify_all();
    }
}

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

// A crash's last lines never wait for a file that takes nothing (a stalled disk, a pipe nobody
// reads) longer than kCrashWriteMs in all: what does not fit then is left out, and the process ends.
// Async-signal-safe.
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

// Async-signal-safe but for the frames' names, which the C library writes without allocating once
// it has been asked for them before (at start).
void onFatalSignal(int signal, siginfo_t* info, void*) {
    if (!g_inCrash.exchange(true)) {
        // What was printed up to here first, masked as always; a second at most, since the thread
        // that crashed may be one of the two.
        const int wakeFd = g_crashWakeFd.load();
        if (wakeFd >= 0) {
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
        const int fd = g_crashFileFd.load();
        if (fd >= 0) {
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

void installFatalSignalHandlers() {
    void* warmUp[4];
    ::backtrace(warmUp, 4); // loads what the frames need now, not in the handler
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

// Where Qt prints without this handler.
void printAsQtDoes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previousHandler) g_previousHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Capture& c = capture();
    if (t_inHandler) {
        // Said while one of its messages is being recorded: printed, and so recorded by the rule.
        printAsQtDoes(type, context, message);
        return;
    }
    t_inHandler = true;
    bool recorded = false;
    QByteArray shaped = LogRedaction::qtMessage(type, context.category, message).toUtf8();
    {
        std::lock_guard lock(c.mutex);
        recorded = c.running;
        enqueueLocked(c, Line{std::move(shaped), {}, t_addressesInHand});
    }
    c.writerCv.notify_one();
    // Said as the recording ends: printed where Qt prints.
    if (!recorded) printAsQtDoes(type, context, message);
    // Qt ends the process once this returns.
    if (type == QtFatalMsg) PrintedOutput::flush();
    t_inHandler = false;
}

// How a started program ended, once it has; a failure is logged.
void reap(pid_t pid, const QString& name, bool sayHowItEnded) {
    std::thread([pid, name, sayHowItEnded] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        if (!sayHowItEnded) return;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            Logger::warning(QStringLiteral("%1 ended with status %2").arg(name).arg(WEXITSTATUS(status)));
        } else if (WIFSIGNALED(status)) {
            Logger::warning(QStringLiteral("%1 ended on signal %2").arg(name).arg(WTERMSIG(status)));
        }
    }).detach();
}

// `fd` moved above the standard descriptors (closed on exec), which start() replaces: a descriptor
// of the recording that stood there would be lost, or would feed the recording into itself.
int aboveStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool startThreads(Capture& c) {
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    pipeFds[0] = aboveStandard(pipeFds[0]);
    pipeFds[1] = aboveStandard(pipeFds[1]);
    const int wakeFd = aboveStandard(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wakeFd < 0 || pipeFds[0] < 0 || pipeFds[1] < 0) {
        for (const int fd : {pipeFds[0], pipeFds[1], wakeFd}) {
            if (fd >= 0) ::close(fd);
        }
        return false;
    }
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeBytes);
    c.ownRead = pipeFds[0];
    c.ownWrite = pipeFds[1];
    c.wakeFd = wakeFd;
    Source own;
    own.fd = c.ownRead;
    own.own = true;
    c.newSources.push_back(std::move(own));
    wake(c); // the reader takes the standard streams' pipe at once: what is printed now is read now
    std::thread([&c] { readerLoop(c); }).detach();
    std::thread([&c] { writerLoop(c); }).detach();
    g_crashWakeFd.store(wakeFd);
    installFatalSignalHandlers();
    std::atexit([] { PrintedOutput::stop(); });
    c.started = true;
    return true;
}

} // namespace

void PrintedOutput::openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: `fd` itself, since the ones below it are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool PrintedOutput::start(int fileFd) {
    if (fileFd <= STDERR_FILENO) {
        const int moved = ::fcntl(fileFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return false;
        ::close(fileFd);
        fileFd = moved;
    }
    Capture& c = capture();
    {
        std::lock_guard lock(c.mutex);
        if (!c.started && !startThreads(c)) return false;
    }
    // What the earlier recording still holds goes into its own file first.
    if (running()) flush();
    bool first = false;
    {
        std::lock_guard lock(c.mutex);
        if (c.fileFd >= 0) c.retiredFiles.push_back(c.fileFd);
        c.fileFd = fileFd;
        first = !c.running;
        c.running = true;
        g_crashFileFd.store(fileFd);
    }
    c.writerCv.notify_one();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(c.ownWrite, STDOUT_FILENO);
    ::dup2(c.ownWrite, STDERR_FILENO);
    if (first) g_previousHandler = qInstallMessageHandler(onQtMessage);
    // A write into a pipe whose reader has gone fails instead of ending the process.
    struct sigaction pipeAction {};
    if (::sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    return true;
}

void PrintedOutput::stop() {
    if (!running()) return;
    flush(); // at once when a flush has just found the file stalled
    Capture& c = capture();
    qInstallMessageHandler(g_previousHandler);
    std::unique_lock lock(c.mutex);
    if (!c.running) return;
    c.running = false;
    if (c.fileFd >= 0) c.retiredFiles.push_back(c.fileFd);
    c.fileFd = -1;
    g_crashFileFd.store(-1);
    const quint64 target = ++c.handOverRequested;
    wake(c);
    c.writerCv.notify_one();
    c.flushCv.wait_for(lock, kStalledAfter, [&c, target] { return c.handedOver >= target; });
}

bool PrintedOutput::running() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return c.running;
}

bool PrintedOutput::flush() {
    std::fflush(stdout);
    std::fflush(stderr);
    Capture& c = capture();
    std::unique_lock lock(c.mutex);
    if (!c.running) return true;
    const quint64 target = ++c.requested;
    wake(c);
    return c.flushWait.wait(
        lock, c.flushCv, [&c, target] { return c.written >= target; }, [] { return g_progress.load(); }, kStalledAfter, kFlushAtMost);
}

qint64 PrintedOutput::startProgram(const QString& program, const QStringList& arguments, const QUrl& address) {
    Capture& c = capture();
    int out[2] = {-1, -1};
    const bool recorded = running() && ::pipe2(out, O_CLOEXEC) == 0;
    if (recorded) out[0] = aboveStandard(out[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (recorded) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    }
    // The program outlives this process: it holds none of its descriptors (a socket, a pipe someone
    // waits on to end) beyond its three streams.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program starts as if from a terminal: every signal handled by default, none blocked (this
    // process ignores SIGPIPE), and in a session of its own, so that it outlives this process.
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments) encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& e : encoded) argv.push_back(e.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (recorded) ::close(out[1]);
    const QString name = QFileInfo(program).fileName() + QStringLiteral("[%1]").arg(pid);
    if (failed != 0) {
        if (recorded) ::close(out[0]);
        Logger::warning(QStringLiteral("Could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(failed))));
        return -1;
    }
    if (recorded) {
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
        Source source;
        source.fd = out[0];
        source.name = name;
        if (!address.isEmpty()) source.addresses.append(address);
        source.pid = pid;
        std::lock_guard lock(c.mutex);
        c.newSources.push_back(std::move(source));
        wake(c);
    }
    reap(pid, name, true);
    return pid;
}

PrintedOutput::AddressInHand::AddressInHand(const QUrl& address) { t_addressesInHand.append(address); }

PrintedOutput::AddressInHand::~AddressInHand() { t_addressesInHand.removeLast(); }

void PrintedOutput::holdWriterForTesting(bool hold) {
    Capture& c = capture();
    {
        std::lock_guard lock(c.mutex);
        c.hold = hold;
        if (!hold) c.flushWait.forget();
    }
    c.writerCv.notify_one();
}

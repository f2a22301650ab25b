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
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// A longer line is cut at its last blank before this; a word this long loses its rest.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Lines read or logged but not yet written, at most: what does not fit is counted as lost.
constexpr qsizetype kMaxQueuedBytes = 1024 * 1024;
// What the standard streams' pipe holds before a write is refused (the system may grant less).
constexpr int kPipeBytes = 1024 * 1024;
// A flush gives up once the file has not moved for this long, and after kFlushAtMost in any case.
constexpr auto kStalledAfter = std::chrono::milliseconds(500);
constexpr auto kFlushAtMost = std::chrono::seconds(5);
// Lines come in bursts (a device's reports at verbose, a program's output): the writer gathers them
// for a moment and writes them together, and the reader, after a read that found little, lets the
// pipes fill for a moment before it reads again. A flush or a crash ends either wait at once.
constexpr auto kGather = std::chrono::milliseconds(5);
constexpr std::size_t kBatch = 512;
constexpr int kReaderRestMs = 10;
constexpr ssize_t kBusyReadBytes = 16 * 1024;
// What a crash waits for the two threads to write what was printed before it, at most.
constexpr int kCrashWaitSteps = 50; // of 10 ms
// When the watchdog ends a crashed process that has not ended by itself (its last writes held by a
// disk that does not answer).
constexpr long kCrashEndsAfterMs = 900;
// What a crash's last lines may wait for a pipe that takes nothing, at most.
constexpr int kCrashWriteMs = 250;

struct Line {
    QByteArray text;
    QString name;          // the program that printed it; empty: this process
    QList<QUrl> addresses; // shown by the rule wherever they stand in it
    bool endsLine = true;  // false: the text printed so far of a line not yet ended
    bool logged = false;   // a logger line: written as it stands, into the logger's file
};

// One pipe read: the standard streams' (own) or a started program's.
struct Source {
    int fd = -1;
    QString name;
    QList<QUrl> addresses;
    pid_t keeper = -1; // the reader that takes the pipe over once this process has ended
    bool own = false;
    QByteArray partial;        // the start of a line not yet ended
    bool skippingWord = false; // the rest of a word too long to keep is left out
};

struct Capture {
    std::mutex mutex;
    std::condition_variable writerCv; // lines queued, a drain done, a hold released, a file retired
    std::condition_variable flushCv;  // the writer has written, the reader has handed its programs over
    bool started = false;             // the threads and the pipe exist
    bool writerStarted = false;
    bool capturing = false;           // the standard streams go into the pipe, Qt's messages here
    bool running = false;             // recording into fileFd
    bool raw = false;                 // fileFd is where the streams stood: lines go there as printed
    int ownWrite = -1;
    int wakeFd = -1;
    int fileFd = -1;
    QString logPath;                  // the logger's file
    bool logPathChanged = false;
    std::vector<int> retiredFiles;    // closed by the writer once it is past them
    std::vector<Source> newSources;   // for the reader to take
    Source own;                       // the standard streams' pipe, read with the lock held
    std::deque<Line> lines;
    qsizetype queuedBytes = 0;
    quint64 lost = 0;       // printed lines the queue had no room for
    quint64 lostLogged = 0; // logged lines the queue had no room for
    bool hold = false;
    bool writerIdle = false; // the writer sleeps without a deadline: a new line must wake it
    quint64 requested = 0;   // flushes asked for
    quint64 drained = 0;     // flushes the reader has read for
    quint64 written = 0;     // flushes the writer has written for
    quint64 handOverRequested = 0;
    quint64 handedOver = 0;
    PatientWait flushWait;
    int originalOut = -1;
    int originalErr = -1;
    // Held here only; every keeper holds the reading end, and reads its program's pipe once this
    // end is closed (by the system, whatever ends this process).
    int lifeWrite = -1;
    int lifeRead = -1;
};

Capture& capture() {
    static Capture* c = new Capture; // its threads run to the end of the process
    return *c;
}

std::atomic<quint64> g_progress{0}; // lines written and drains made: a flush waits while it moves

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

QtMessageHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;
thread_local QList<QUrl> t_addressesInHand;
thread_local bool t_inHandler = false;

void wake(const Capture& c) {
    if (c.wakeFd >= 0) ::eventfd_write(c.wakeFd, 1);
}

// With the lock held. A line that does not fit is counted, never waited for.
void queueLocked(Capture& c, Line line) {
    const qsizetype size = line.text.size() + 1;
    if (c.queuedBytes + size > kMaxQueuedBytes) {
        ++(line.logged ? c.lostLogged : c.lost);
        return;
    }
    c.queuedBytes += size;
    c.lines.push_back(std::move(line));
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Queues the whole lines of `s`, and with `all` what is left of the last one. With the lock held.
void takeLines(Capture& c, Source& s, bool all) {
    auto queue = [&](QByteArray text, bool endsLine = true) { queueLocked(c, Line{std::move(text), s.name, s.addresses, endsLine}); };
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

// Reads what `s` holds now, up to a bound; the bytes read. True in `ended` when it has no writer left.
// A program's pipe is read blocking (its keeper shares the pipe's file description, and reads it
// blocking once it takes over): it is read only when it has something, or has ended.
ssize_t readSome(Source& s, std::vector<char>& buffer, bool& ended) {
    ssize_t total = 0;
    ended = false;
    for (int round = 0; round < 16; ++round) {
        if (!s.own) {
            pollfd p{s.fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
        }
        const ssize_t n = ::read(s.fd, buffer.data(), buffer.size());
        if (n > 0) {
            s.partial.append(buffer.data(), n);
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    return total;
}

// The standard streams' pipe, read with the lock held, so that a line logged after something was
// printed stands after it in the file. The bytes read.
ssize_t drainOwnLocked(Capture& c, bool all) {
    if (c.own.fd < 0) return 0;
    thread_local std::vector<char> buffer(64 * 1024);
    bool ended = false;
    const ssize_t n = readSome(c.own, buffer, ended);
    takeLines(c, c.own, all);
    return n;
}

// A line of this process's own (the logger's, Qt's), queued after what was printed before it.
void queueOwnLocked(Capture& c, Line line) {
    if (c.own.fd >= 0) {
        int pending = 0;
        if (::ioctl(c.own.fd, FIONREAD, &pending) == 0 && pending > 0) drainOwnLocked(c, false);
    }
    queueLocked(c, std::move(line));
}

// Wakes the writer for a line just queued, when it sleeps without a deadline.
void lineQueued(Capture& c, bool wasEmpty) {
    if (wasEmpty && c.writerIdle) c.writerCv.notify_one();
}

void reap(pid_t pid, const QString& name, bool sayHowItEnded);

void readerLoop(Capture& c) {
    std::vector<Source> programs;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> polled{{c.wakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard lock(c.mutex);
            polled[1].fd = c.own.fd;
        }
        for (const Source& s : programs) polled.push_back({s.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0) continue; // EINTR
        quint64 flushFor = 0;
        bool handOverNow = false;
        quint64 handOverFor = 0;
        ssize_t read = 0;
        if (polled[0].revents & POLLIN) {
            eventfd_t news = 0;
            ::eventfd_read(c.wakeFd, &news);
            std::lock_guard lock(c.mutex);
            for (Source& s : c.newSources) programs.push_back(std::move(s));
            c.newSources.clear();
            if (g_crashAsked.exchange(false)) {
                g_crashTarget.store(++c.requested);
                // A crash before the run log exists: what was kept goes where the streams stood.
                if (c.capturing && c.fileFd < 0 && c.originalErr >= 0) {
                    c.fileFd = c.originalErr;
                    c.raw = true;
                }
            }
            if (c.requested > c.drained) flushFor = c.requested;
            if (c.handOverRequested > c.handedOver) {
                handOverNow = true;
                handOverFor = c.handOverRequested;
            }
        }
        if (polled[1].revents != 0 || flushFor != 0) {
            std::lock_guard lock(c.mutex);
            read += drainOwnLocked(c, flushFor != 0);
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            Source& s = programs[i];
            // A flush reads every pipe: what was written before it is in them.
            const bool ready = i + 2 < polled.size() && polled[i + 2].revents != 0;
            if (!ready && flushFor == 0) continue;
            bool ended = false;
            read += readSome(s, buffer, ended);
            {
                std::lock_guard lock(c.mutex);
                takeLines(c, s, ended);
            }
            if (ended) {
                ::close(s.fd);
                s.fd = -1;
                // Every writer of the pipe has gone: its keeper has nothing left to take over.
                if (s.keeper > 0) {
                    ::kill(s.keeper, SIGTERM);
                    while (::waitpid(s.keeper, nullptr, 0) < 0 && errno == EINTR) {}
                }
            }
        }
        if (handOverNow) {
            // The keepers read on (their life pipe has been closed): this process lets go of the pipes.
            for (Source& s : programs) {
                if (s.fd < 0) continue;
                ::close(s.fd);
                s.fd = -1;
                if (s.keeper > 0) reap(s.keeper, {}, false);
            }
        }
        std::erase_if(programs, [](const Source& s) { return s.fd < 0; });
        {
            std::lock_guard lock(c.mutex);
            if (flushFor > c.drained) c.drained = flushFor;
            if (handOverFor > c.handedOver) c.handedOver = handOverFor;
        }
        if (flushFor != 0) ++g_progress;
        c.writerCv.notify_one();
        c.flushCv.notify_all();
        // Little came: the pipes fill for a moment before the next read, so that a program printing
        // a line at a time costs a wake-up per moment, not one per line. A flush ends the rest.
        if (read < kBusyReadBytes && flushFor == 0) {
            pollfd rest{c.wakeFd, POLLIN, 0};
            ::poll(&rest, 1, kReaderRestMs);
        }
    }
}

QByteArray warningLine(const QString& text) {
    return LogEntity(text, LogLevel::warning, std::nullopt, std::nullopt, std::nullopt, std::nullopt).debugDescription().toUtf8();
}

QByteArray lostLine(quint64 lost, bool logged) {
    if (logged) {
        return warningLine(lost == 1 ? QStringLiteral("1 logged line was lost: the run log could not keep up")
                                     : QStringLiteral("%1 logged lines were lost: the run log could not keep up").arg(lost));
    }
    return warningLine(lost == 1 ? QStringLiteral("1 line of printed output was lost: the run log could not keep up")
                                 : QStringLiteral("%1 lines of printed output were lost: the run log could not keep up").arg(lost));
}

QByteArray refusedLine(quint64 refused, bool logged) {
    if (logged) {
        return warningLine(refused == 1 ? QStringLiteral("1 logged line was lost: the disk refused it")
                                        : QStringLiteral("%1 logged lines were lost: the disk refused them").arg(refused));
    }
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

// Takes the last `bytes` written to `fd` back out of the file; false where a file cannot be
// shortened (a pipe, a terminal).
bool takeBack(int fd, qsizetype bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t end = ::lseek(fd, 0, SEEK_CUR); // appending: the end of what was just written
    if (end < bytes) return false;
    while (::ftruncate(fd, end - bytes) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

QByteArray shown(const Line& line) { return LogRedaction::printedOutput(line.name, QString::fromUtf8(line.text), line.addresses).toUtf8(); }

// One write of the writer: the lines it carries, and what the file took of it.
class Chunk {
public:
    enum Kind { cutEnd, refusedNote, loggedRefusedNote, printed, logged, lostNote, loggedLostNote };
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
    // Where the last piece the file took whole ends, `written` bytes in.
    qsizetype wholeUpTo(qsizetype written) const {
        qsizetype whole = 0;
        for (const auto& e : m_ends) {
            if (e.first <= written) whole = e.first;
        }
        return whole;
    }

private:
    QByteArray m_bytes;
    std::vector<std::pair<qsizetype, Kind>> m_ends;
};

// What the writer remembers of one file: lines it refused or could not keep, said once it takes
// lines again, and whether it ends inside a line it cut short that could not be taken back.
struct FileState {
    quint64 refused = 0;
    quint64 refusedLogged = 0;
    bool cut = false;
};

// Appends `lines` to `fd` in one write, with what is still to be said first.
void writeLines(int fd, bool raw, FileState& state, quint64& lost, quint64& lostLogged, const std::vector<const Line*>& lines) {
    Chunk chunk;
    if (!raw) {
        if (state.cut) chunk.add(Chunk::cutEnd, {});
        if (state.refused > 0) chunk.add(Chunk::refusedNote, refusedLine(state.refused, false));
        if (state.refusedLogged > 0) chunk.add(Chunk::loggedRefusedNote, refusedLine(state.refusedLogged, true));
    }
    for (const Line* line : lines) {
        if (line->logged) {
            chunk.add(Chunk::logged, line->text);
        } else {
            chunk.add(Chunk::printed, raw ? line->text : shown(*line), line->endsLine);
        }
        ++g_progress;
    }
    if (!raw && lost > 0) chunk.add(Chunk::lostNote, lostLine(lost, false));
    if (!raw && lostLogged > 0) chunk.add(Chunk::loggedLostNote, lostLine(lostLogged, true));
    const QByteArray& out = chunk.bytes();
    if (out.isEmpty()) return;
    qsizetype written = writeWhatFits(fd, out.constData(), out.size());
    if (written >= out.size()) {
        state = {};
        lost = 0;
        lostLogged = 0;
        return;
    }
    // The disk took part of it: no line stays cut (one cut inside a character would leave the file
    // no longer UTF-8); nothing refused is kept to be written later, wherever the file then stands.
    const qsizetype whole = chunk.wholeUpTo(written);
    if (written > whole) {
        if (takeBack(fd, written - whole)) {
            written = whole;
            state.cut = false;
        } else {
            state.cut = true;
        }
    } else if (written > 0) {
        state.cut = false;
    }
    state.refused = (chunk.notTaken(Chunk::refusedNote, written) ? state.refused : 0) + chunk.notTaken(Chunk::printed, written);
    state.refusedLogged =
        (chunk.notTaken(Chunk::loggedRefusedNote, written) ? state.refusedLogged : 0) + chunk.notTaken(Chunk::logged, written);
    if (!chunk.notTaken(Chunk::lostNote, written)) lost = 0;
    if (!chunk.notTaken(Chunk::loggedLostNote, written)) lostLogged = 0;
}

// The logger's file, opened by the writer: the recording's own descriptor when it is the same file.
int openLogFile(const QString& path, int recording, bool& own) {
    own = false;
    if (path.isEmpty()) return -1;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat wanted {};
    struct stat recorded {};
    if (recording >= 0 && ::stat(encoded.constData(), &wanted) == 0 && ::fstat(recording, &recorded) == 0 &&
        wanted.st_dev == recorded.st_dev && wanted.st_ino == recorded.st_ino) {
        return recording;
    }
    // Made when missing, as the run log itself is: private to the user.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    own = fd >= 0;
    return fd;
}

void writerLoop(Capture& c) {
    std::map<int, FileState> files;
    quint64 lostUnsaid = 0;
    quint64 lostLoggedUnsaid = 0;
    int logFd = -1;
    bool logFdOwn = false;
    bool logOpenFailed = false;
    QString logPath;
    int logFor = -1; // the recording's file logFd was chosen for
    for (;;) {
        std::deque<Line> batch;
        quint64 drained = 0;
        int fd = -1;
        bool raw = false;
        std::vector<int> retired;
        bool reopen = false;
        {
            std::unique_lock lock(c.mutex);
            // While the streams are captured without a file, their lines are kept, and so are the
            // logger's after them.
            const auto keeping = [&c] { return c.capturing && c.fileFd < 0; };
            const auto work = [&] {
                return !c.hold && ((!c.lines.empty() && !keeping()) || c.lost > 0 || c.lostLogged > 0 || c.drained > c.written ||
                                   !c.retiredFiles.empty() || c.logPathChanged);
            };
            if (!work()) {
                c.writerIdle = true;
                c.writerCv.wait(lock, work);
                c.writerIdle = false;
                c.writerCv.wait_for(lock, kGather, [&] { return c.hold || c.lines.size() >= kBatch || c.drained > c.written; });
            }
            if (c.hold) continue;
            if (!keeping()) {
                batch.swap(c.lines);
                c.queuedBytes = 0;
            }
            lostUnsaid += std::exchange(c.lost, 0);
            lostLoggedUnsaid += std::exchange(c.lostLogged, 0);
            drained = c.drained;
            fd = c.fileFd;
            raw = c.raw;
            retired.swap(c.retiredFiles);
            if (std::exchange(c.logPathChanged, false)) {
                logPath = c.logPath;
                reopen = true;
            }
        }
        const bool anyLogged = std::any_of(batch.begin(), batch.end(), [](const Line& l) { return l.logged; });
        if (reopen || logFor != fd || (logOpenFailed && anyLogged)) {
            if (logFdOwn) ::close(logFd);
            logFd = openLogFile(logPath, raw ? -1 : fd, logFdOwn);
            logOpenFailed = logFd < 0 && !logPath.isEmpty();
            logFor = fd;
        }
        // Consecutive lines for one file go in one write.
        std::vector<const Line*> group;
        int groupFd = -1;
        const auto writeGroup = [&] {
            if (groupFd >= 0 && !group.empty()) {
                const bool rawGroup = raw && groupFd == fd;
                quint64 none = 0;
                quint64& lost = groupFd == fd ? lostUnsaid : none;
                quint64& lostLogged = groupFd == logFd ? lostLoggedUnsaid : none;
                writeLines(groupFd, rawGroup, files[groupFd], lost, lostLogged, group);
            }
            group.clear();
        };
        for (const Line& line : batch) {
            const int target = line.logged ? logFd : fd;
            if (target < 0) continue; // no file for it: the system log has the logger's lines
            if (target != groupFd) writeGroup();
            groupFd = target;
            group.push_back(&line);
        }
        writeGroup();
        // What was lost is said even when nothing else comes.
        if (batch.empty() && fd >= 0 && !raw && lostUnsaid > 0) {
            quint64 none = 0;
            writeLines(fd, false, files[fd], lostUnsaid, fd == logFd ? lostLoggedUnsaid : none, {});
        }
        if (batch.empty() && logFd >= 0 && lostLoggedUnsaid > 0) {
            quint64 none = 0;
            writeLines(logFd, false, files[logFd], none, lostLoggedUnsaid, {});
        }
        for (const int old : retired) {
            files.erase(old);
            if (old == logFd) {
                logFd = -1;
                logFor = -2; // chosen again
                logFdOwn = false;
            }
            if (old != c.originalErr) ::close(old);
        }
        {
            std::lock_guard lock(c.mutex);
            c.written = std::max(c.written, drained);
        }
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

void installFatalSignalHandlers() {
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
        recorded = c.capturing;
        if (recorded) {
            const bool wasEmpty = c.lines.empty();
            queueOwnLocked(c, Line{std::move(shaped), {}, t_addressesInHand});
            lineQueued(c, wasEmpty);
        }
    }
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

// `fd` moved above the standard descriptors (closed on exec), which the capture replaces: a
// descriptor of the recording that stood there would be lost, or would feed the recording into itself.
int aboveStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// With the lock held.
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
    c.ownWrite = pipeFds[1];
    c.wakeFd = wakeFd;
    c.own.fd = pipeFds[0];
    c.own.own = true;
    std::thread([&c] { readerLoop(c); }).detach();
    if (!std::exchange(c.writerStarted, true)) std::thread([&c] { writerLoop(c); }).detach();
    g_crashWakeFd.store(wakeFd);
    installFatalSignalHandlers();
    std::atexit([] { PrintedOutput::stop(); });
    c.started = true;
    return true;
}

// The writer thread alone (the logger without a recording). With the lock held.
void startWriter(Capture& c) {
    if (std::exchange(c.writerStarted, true)) return;
    std::thread([&c] { writerLoop(c); }).detach();
}

// Standard output and standard error into the capture's pipe, Qt's messages into the queue. With
// the lock held.
void captureStreamsLocked(Capture& c) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(c.ownWrite, STDOUT_FILENO);
    ::dup2(c.ownWrite, STDERR_FILENO);
    c.capturing = true;
    if (!std::exchange(g_handlerInstalled, true)) g_previousHandler = qInstallMessageHandler(onQtMessage);
}

void ignoreBrokenPipes() {
    // A write into a pipe whose reader has gone fails instead of ending the process.
    struct sigaction pipeAction {};
    if (::sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
}

// Waits until the writer has written what was printed or queued before it. With the lock held.
bool flushLocked(Capture& c, std::unique_lock<std::mutex>& lock) {
    const quint64 target = ++c.requested;
    if (c.started) {
        wake(c);
    } else {
        c.drained = target; // no pipes to read
        c.writerCv.notify_one();
    }
    return c.flushWait.wait(
        lock, c.flushCv, [&c, target] { return c.written >= target; }, [] { return g_progress.load(); }, kStalledAfter, kFlushAtMost);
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

void PrintedOutput::beginProcess() {
    openClosedStandardDescriptors();
    ignoreBrokenPipes();
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    if (c.capturing) return;
    if (!c.started && !startThreads(c)) {
        installFatalSignalHandlers();
        return;
    }
    c.originalOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    c.originalErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    g_crashFileFd.store(c.originalErr);
    captureStreamsLocked(c);
}

int PrintedOutput::originalStream(int fd) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    const int original = fd == STDOUT_FILENO ? c.originalOut : fd == STDERR_FILENO ? c.originalErr : -1;
    return original >= 0 ? original : fd;
}

void PrintedOutput::giveBackStandardStreams() {
    Capture& c = capture();
    std::unique_lock lock(c.mutex);
    if (!c.capturing || c.fileFd >= 0 || c.originalErr < 0) return;
    // What was kept goes where the streams stood, as it was printed.
    c.fileFd = c.originalErr;
    c.raw = true;
    c.writerCv.notify_one();
    flushLocked(c, lock);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(c.originalOut, STDOUT_FILENO);
    ::dup2(c.originalErr, STDERR_FILENO);
    c.capturing = false;
    c.fileFd = -1;
    c.raw = false;
    g_crashFileFd.store(-1);
    if (std::exchange(g_handlerInstalled, false)) qInstallMessageHandler(g_previousHandler);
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
    {
        std::lock_guard lock(c.mutex);
        if (c.fileFd >= 0 && !c.raw) c.retiredFiles.push_back(c.fileFd);
        c.fileFd = fileFd;
        c.raw = false;
        c.running = true;
        g_crashFileFd.store(fileFd);
        if (!c.capturing) captureStreamsLocked(c);
        c.writerCv.notify_one();
    }
    ignoreBrokenPipes();
    return true;
}

void PrintedOutput::stop() {
    Capture& c = capture();
    {
        std::lock_guard lock(c.mutex);
        if (!c.running && !c.capturing) return;
    }
    if (!running()) {
        giveBackStandardStreams();
        return;
    }
    flush(); // at once when a flush has just found the file stalled
    std::unique_lock lock(c.mutex);
    if (!c.running) return;
    if (std::exchange(g_handlerInstalled, false)) qInstallMessageHandler(g_previousHandler);
    c.running = false;
    c.capturing = false;
    if (c.fileFd >= 0) c.retiredFiles.push_back(c.fileFd);
    c.fileFd = -1;
    g_crashFileFd.store(-1);
    // The keepers take the programs' pipes over.
    if (c.lifeWrite >= 0) {
        ::close(c.lifeWrite);
        ::close(c.lifeRead);
        c.lifeWrite = c.lifeRead = -1;
    }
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
    // Nothing to write into: what is kept waits for its file.
    if (c.fileFd < 0 && c.logPath.isEmpty()) return true;
    return flushLocked(c, lock);
}

void PrintedOutput::setLogFile(const QString& path) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    c.logPath = path;
    c.logPathChanged = true;
    startWriter(c);
    c.writerCv.notify_one();
}

QString PrintedOutput::logFile() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return c.logPath;
}

void PrintedOutput::appendLogged(QByteArray line) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    if (c.logPath.isEmpty()) return; // no run file yet: the system log has the line
    const bool wasEmpty = c.lines.empty();
    Line l;
    l.text = std::move(line);
    l.logged = true;
    queueOwnLocked(c, std::move(l));
    lineQueued(c, wasEmpty);
}

qint64 PrintedOutput::startProgram(const QString& program, const QStringList& arguments, const QUrl& address) {
    Capture& c = capture();
    int out[2] = {-1, -1};
    int lifeRead = -1;
    bool recorded = false;
    {
        std::lock_guard lock(c.mutex);
        if (c.capturing && c.lifeWrite < 0) {
            int life[2] = {-1, -1};
            if (::pipe2(life, O_CLOEXEC) == 0) {
                c.lifeRead = aboveStandard(life[0]);
                c.lifeWrite = aboveStandard(life[1]);
            }
        }
        recorded = c.capturing && c.lifeWrite >= 0 && ::pipe2(out, O_CLOEXEC) == 0;
        if (recorded) lifeRead = ::fcntl(c.lifeRead, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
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
    pid_t keeper = -1;
    if (recorded && failed == 0) {
        // The keeper: holds the program's pipe (so the program never writes into a pipe without a
        // reader) and waits, asleep, for this process's end, whatever it is; then it reads the
        // program's lines to their end and drops them.
        posix_spawn_file_actions_t keeperActions;
        posix_spawn_file_actions_init(&keeperActions);
        posix_spawn_file_actions_adddup2(&keeperActions, out[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&keeperActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&keeperActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&keeperActions, lifeRead, 3);
        posix_spawn_file_actions_addclosefrom_np(&keeperActions, 4);
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        char script[] = "read -r _ <&3; exec 3<&-; exec cat";
        char* keeperArgv[] = {shell, dashC, script, nullptr};
        if (::posix_spawn(&keeper, shell, &keeperActions, &attributes, keeperArgv, environ) != 0) keeper = -1;
        posix_spawn_file_actions_destroy(&keeperActions);
    }
    posix_spawnattr_destroy(&attributes);
    if (lifeRead >= 0) ::close(lifeRead);
    if (recorded) ::close(out[1]);
    const QString name = QFileInfo(program).fileName() + QStringLiteral("[%1]").arg(pid);
    if (failed != 0) {
        if (recorded) ::close(out[0]);
        Logger::warning(QStringLiteral("Could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(failed))));
        return -1;
    }
    if (recorded) {
        if (keeper < 0) Logger::warning(QStringLiteral("%1 has no reader for after the quit").arg(name));
        Source source;
        source.fd = out[0];
        source.name = name;
        if (!address.isEmpty()) source.addresses.append(address);
        source.keeper = keeper;
        std::lock_guard lock(c.mutex);
        c.newSources.push_back(std::move(source));
        wake(c);
    }
    reap(pid, name, true);
    return pid;
}

void PrintedOutput::letGoFirstOnCrash(int socketFd, const QString& socketPath, const QString& lockPath) {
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

#include "Stability/RunLogWriter.h"

#include "Platform/Syslog.h"
#include "Platform/Thread.h"
#include "Stability/CrashPath.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Stability/StartedPrograms.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace RunLogWriter {

namespace {

// A longer line is cut at its last blank before this; a word this long loses its rest.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Lines read or logged but not yet written, at most, by the memory they hold (lineCost): what does
// not fit is counted as lost.
constexpr qsizetype kMaxQueuedBytes = 1024 * 1024;
// What programs started from here may add to one run log, at most: the rest is counted and said.
constexpr quint64 kMaxProgramLines = 10000;
// What the standard streams' pipe holds before a write is refused (the system may grant less).
constexpr int kPipeBytes = 1024 * 1024;
// A flush gives up after kFlushAtMost in any case.
constexpr auto kFlushAtMost = std::chrono::seconds(5);
// Lines come in bursts (a device's reports at verbose, a program's output): the writer gathers them
// for a moment and writes them together, and the reader, after a read that found little, lets the
// pipes fill for a moment before it reads again. A flush or a crash ends either wait at once.
constexpr auto kGather = std::chrono::milliseconds(5);
constexpr std::size_t kBatch = 512;
constexpr int kReaderRestMs = 10;
constexpr ssize_t kBusyReadBytes = 16 * 1024;

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// What a queued line holds in memory, however short its text: its place in the queue, its text's
// allocation and what the allocator keeps beside each (a name is shared by the lines of a program).
constexpr qsizetype kQueueSlotBytes = 16;
constexpr qsizetype kAllocationBytes = 32;
qsizetype lineCost(const Line& line) {
    return qsizetype(sizeof(Line)) + kQueueSlotBytes + (line.text.capacity() > 0 ? line.text.capacity() + kAllocationBytes : 0);
}

QByteArray warningLine(const QString& text);

QString capText() { return QStringLiteral("programs started from here add at most %1 lines to a run log").arg(kMaxProgramLines); }

// The end of the process (stopThreads): each thread stops where it next would touch what the exit
// destroys, and says so.
std::atomic<bool> g_ending{false};
std::atomic<bool> g_readerRuns{false};
std::atomic<bool> g_writerRuns{false};
std::atomic<bool> g_crashWriterForTesting{false};
// The threads that read and write now (standIn replaces one that calls exit()).
std::atomic<pthread_t> g_readerThread{};
std::atomic<pthread_t> g_writerThread{};
// The lines the writer is writing, and how many of them are done: an exit() on the writer leaves
// the rest to the writer that takes its place.
std::atomic<std::deque<Line>*> g_batch{nullptr};
std::atomic<std::size_t> g_batchDone{0};
// The writer waits on its file (a write, an open): only then can the disk be what holds it.
std::atomic<bool> g_inTheFile{false};

class InTheFile {
public:
    InTheFile() { g_inTheFile.store(true); }
    ~InTheFile() { g_inTheFile.store(false); }
    InTheFile(const InTheFile&) = delete;
    InTheFile& operator=(const InTheFile&) = delete;
};

// The calling thread (the reader or the writer) sleeps to the end of the process. Touches nothing
// but `runs`.
[[noreturn]] void park(std::atomic<bool>& runs) {
    runs.store(false);
    for (;;) ::pause();
}

} // namespace

Capture& capture() {
    static Capture* c = new Capture; // its threads run to the end of the process
    return *c;
}

std::atomic<quint64> progress{0};

void wake(const Capture& c) {
    if (c.wakeFd >= 0) ::eventfd_write(c.wakeFd, 1);
}

void queueLocked(Capture& c, Line line) {
    const qsizetype size = lineCost(line);
    // The run log's own notes are few (one per program and flush) and always kept.
    if (!line.note && c.queuedBytes + size > kMaxQueuedBytes) {
        ++(line.logged ? c.lostLogged : c.lost);
        return;
    }
    c.queuedBytes += size;
    c.lines.push_back(std::move(line));
}

bool behindLocked(const Capture& c) { return c.queuedBytes > kMaxQueuedBytes / 16; }

void takeLines(Capture& c, Source& s, bool all) {
    const auto queue = [&](QByteArray text, bool endsLine = true) {
        // What programs started from here add to one run log is capped: the rest is counted.
        if (!s.own && c.programLines >= kMaxProgramLines) {
            ++s.leftOut;
            return;
        }
        if (!s.own) ++c.programLines;
        Line line;
        line.text = std::move(text);
        line.name = s.name;
        line.endsLine = endsLine;
        queueLocked(c, std::move(line));
    };
    // The lines are taken from `at` on, and what they held removed once: a flood of short lines
    // costs its length, not its length times the lines.
    const QByteArray& p = s.partial;
    qsizetype at = 0;
    for (;;) {
        if (s.skippingWord) {
            qsizetype end = at;
            while (end < p.size() && p.at(end) != '\n' && !isBlank(p.at(end))) ++end;
            at = end;
            if (at == p.size()) break;
            if (p.at(at) == '\n') ++at; // the cut line has been queued already
            s.skippingWord = false;
        }
        const qsizetype end = p.indexOf('\n', at);
        if (end >= 0 && end - at <= kMaxLineBytes) {
            queue(p.mid(at, end - at));
            at = end + 1;
            continue;
        }
        if (p.size() - at <= kMaxLineBytes) break;
        // Too long to hold: cut at the last blank, so that no address is split; a single word
        // that long keeps its start only.
        qsizetype blank = at + kMaxLineBytes;
        while (blank > at && !isBlank(p.at(blank))) --blank;
        if (blank > at) {
            queue(p.mid(at, blank - at));
            at = blank + 1;
        } else {
            queue(p.mid(at, kMaxLineBytes) + "\u2026");
            at += kMaxLineBytes;
            s.skippingWord = true;
        }
    }
    s.partial.remove(0, at);
    if (all && !s.partial.isEmpty()) {
        // A program's unfinished line ends with the program, so that no other writer's line reads
        // as its rest; the application's own may go on after a flush.
        queue(std::exchange(s.partial, {}), !s.own);
    }
}

void sayLeftOutLocked(Capture& c, Source& s) {
    if (s.leftOut == 0) return;
    const QString text = s.leftOut == 1 ? QStringLiteral("%1: 1 more line was left out: %2").arg(s.name, capText())
                                        : QStringLiteral("%1: %2 more lines were left out: %3").arg(s.name).arg(s.leftOut).arg(capText());
    s.leftOut = 0;
    Line line;
    line.text = warningLine(text);
    line.note = true;
    queueLocked(c, std::move(line));
}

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

namespace {
// The standard streams' pipe, read with the lock held, so that a line logged after something was
// printed stands after it in the file. The bytes read.
ssize_t drainOwnLocked(Capture& c, bool all) {
    if (c.own.fd < 0) return 0;
    // Read with the lock held: one buffer serves every thread (none of its own, which a thread that
    // calls exit() loses before the exit's handlers run).
    static std::vector<char>* const buffer = new std::vector<char>(64 * 1024);
    bool ended = false;
    const ssize_t n = readSome(c.own, *buffer, ended);
    takeLines(c, c.own, all && c.ownLineEnds);
    return n;
}
} // namespace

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

namespace {

void readerLoop(Capture& c) {
    CrashPath::noteRunLogThread(CrashPath::RunLogThread::reader);
    g_readerThread.store(pthread_self());
    StartedPrograms::Pipes programs;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        if (g_ending.load()) park(g_readerRuns);
        std::vector<pollfd> polled{{c.wakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard lock(c.mutex);
            polled[1].fd = c.own.fd;
        }
        programs.addTo(polled);
        if (::poll(polled.data(), polled.size(), -1) < 0) continue; // EINTR
        if (g_ending.load()) park(g_readerRuns);
        quint64 flushFor = 0;
        bool handOverNow = false;
        quint64 handOverFor = 0;
        ssize_t read = 0;
        if (polled[0].revents & POLLIN) {
            eventfd_t news = 0;
            ::eventfd_read(c.wakeFd, &news);
            std::lock_guard lock(c.mutex);
            programs.adoptLocked(c);
            if (CrashPath::takeWriteRequest()) {
                CrashPath::setWriteTarget(++c.requested);
                c.ownLineEnds = true;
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
        read += programs.read(c, polled, 2, flushFor != 0, buffer);
        if (handOverNow) programs.handOver();
        {
            std::lock_guard lock(c.mutex);
            if (flushFor > c.drained) c.drained = flushFor;
            if (handOverFor > c.handedOver) c.handedOver = handOverFor;
        }
        if (flushFor != 0) ++progress;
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

// "12 lines of printed output were lost: <why>", "1 logged line was lost: <why one>".
QString lossText(quint64 count, bool logged, QLatin1StringView why, QLatin1StringView whyOne) {
    if (count == 1) return (logged ? QStringLiteral("1 logged line was lost: ") : QStringLiteral("1 line of printed output was lost: ")) + whyOne;
    return (logged ? QStringLiteral("%1 logged lines were lost: ") : QStringLiteral("%1 lines of printed output were lost: ")).arg(count) + why;
}

QByteArray lossLine(quint64 count, bool logged, QLatin1StringView why, QLatin1StringView whyOne) {
    return warningLine(lossText(count, logged, why, whyOne));
}

constexpr QLatin1StringView kUnopened("the run log's file could not be opened");

QByteArray lostLine(quint64 lost, bool logged) {
    const QLatin1StringView why("the run log could not keep up");
    return lossLine(lost, logged, why, why);
}

QByteArray unopenedLine(quint64 count) { return lossLine(count, true, kUnopened, kUnopened); }

QByteArray refusedLine(quint64 refused, bool logged) {
    return lossLine(refused, logged, QLatin1StringView("the disk refused them"), QLatin1StringView("the disk refused it"));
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

} // namespace

QByteArray shown(const Line& line) {
    if (line.logged) return line.wordsFrom < 0 ? line.text : Logger::finishedLine(line.text, line.wordsFrom, line.level);
    return LogRedaction::printedOutput(line.name, QString::fromUtf8(line.text)).toUtf8();
}

namespace {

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
        // The process ends: what the masking uses may be gone already.
        if (g_ending.load()) park(g_writerRuns);
        if (g_crashWriterForTesting.exchange(false)) ::raise(SIGSEGV);
        if (line->logged) {
            chunk.add(Chunk::logged, shown(*line));
        } else if (line->note) {
            chunk.add(Chunk::printed, line->text);
        } else {
            chunk.add(Chunk::printed, raw ? (line->printedAs.isEmpty() ? line->text : line->printedAs) : shown(*line), line->endsLine);
        }
        ++progress;
    }
    if (!raw && lost > 0) chunk.add(Chunk::lostNote, lostLine(lost, false));
    if (!raw && lostLogged > 0) chunk.add(Chunk::loggedLostNote, lostLine(lostLogged, true));
    const QByteArray& out = chunk.bytes();
    if (out.isEmpty()) return;
    qsizetype written = 0;
    {
        const InTheFile waiting;
        written = writeWhatFits(fd, out.constData(), out.size());
    }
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
    const InTheFile waiting;
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    own = fd >= 0;
    return fd;
}

void writerLoop(Capture& c) {
    CrashPath::noteRunLogThread(CrashPath::RunLogThread::writer);
    g_writerThread.store(pthread_self());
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
                return g_ending.load() ||
                       (!c.hold && ((!c.lines.empty() && !keeping()) || c.lost > 0 || c.lostLogged > 0 || c.drained > c.written ||
                                    !c.retiredFiles.empty() || c.logPathChanged));
            };
            if (!work()) {
                c.writerIdle = true;
                c.writerCv.wait(lock, work);
                c.writerIdle = false;
                c.writerCv.wait_for(lock, kGather, [&] { return g_ending.load() || c.hold || c.lines.size() >= kBatch || c.drained > c.written; });
            }
            if (g_ending.load()) {
                lock.unlock();
                park(g_writerRuns);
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
        // Once the file opens again, it says how many lines it missed (the system log has them).
        if (logFd >= 0 && c.unopenedLogged.load() > 0) {
            Line note;
            note.text = unopenedLine(c.unopenedLogged.exchange(0));
            note.logged = true;
            quint64 none = 0;
            quint64 noneLogged = 0;
            writeLines(logFd, false, files[logFd], none, noneLogged, {&note});
        }
        // Consecutive lines for one file go in one write.
        std::vector<const Line*> group;
        int groupFd = -1;
        // The lines of the batch before this one are done (standIn: an exit() on this thread).
        std::size_t done = 0;
        g_batch.store(&batch);
        g_batchDone.store(0);
        const auto writeGroup = [&] {
            if (groupFd >= 0 && !group.empty()) {
                const bool rawGroup = raw && groupFd == fd;
                quint64 none = 0;
                quint64& lost = groupFd == fd ? lostUnsaid : none;
                quint64& lostLogged = groupFd == logFd ? lostLoggedUnsaid : none;
                writeLines(groupFd, rawGroup, files[groupFd], lost, lostLogged, group);
            }
            group.clear();
            g_batchDone.store(done);
        };
        for (const Line& line : batch) {
            const int target = line.logged ? logFd : fd;
            if (target < 0) {
                // No file for it: the system log has the logger's line (finished here, as the file's
                // lines are), and one whose file could not be opened is counted.
                if (line.logged) {
                    (void)shown(line);
                    c.unopenedLogged += logOpenFailed;
                }
                ++done;
                if (group.empty()) g_batchDone.store(done);
                continue;
            }
            if (target != groupFd) writeGroup();
            groupFd = target;
            group.push_back(&line);
            ++done;
        }
        writeGroup();
        g_batch.store(nullptr);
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
        CrashPath::setWrittenFor(drained);
        c.flushCv.notify_all();
    }
}

// The reader thread. With the lock held.
void startReader(Capture& c) {
    g_readerRuns.store(true);
    Platform::startThread(QStringLiteral("run log reader"), [&c] { readerLoop(c); }).detach();
}

} // namespace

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
    c.ownWrite = pipeFds[1];
    c.wakeFd = wakeFd;
    c.own.fd = pipeFds[0];
    c.own.own = true;
    startReader(c);
    startWriter(c);
    CrashPath::setWakeFd(wakeFd);
    c.started = true;
    return true;
}

void startWriter(Capture& c) {
    if (std::exchange(c.writerStarted, true)) return;
    g_writerRuns.store(true);
    Platform::startThread(QStringLiteral("run log writer"), [&c] { writerLoop(c); }).detach();
}

void standIn() {
    Capture& c = capture();
    const pthread_t self = pthread_self();
    if (c.started && pthread_equal(g_readerThread.load(), self)) {
        g_readerThread.store(pthread_t{});
        Platform::startThread(QStringLiteral("run log reader"), [&c] { readerLoop(c); }).detach();
    } else if (pthread_equal(g_writerThread.load(), self)) {
        g_writerThread.store(pthread_t{});
        // What this thread had taken and not written yet goes first (it is this thread's own, and
        // it never goes back to it).
        {
            // The logger's file is opened again by the new writer.
            std::lock_guard lock(c.mutex);
            c.logPathChanged = true;
        }
        if (std::deque<Line>* batch = g_batch.exchange(nullptr)) {
            std::lock_guard lock(c.mutex);
            const std::size_t done = std::min(g_batchDone.load(), batch->size());
            for (std::size_t i = batch->size(); i > done; --i) {
                c.queuedBytes += lineCost((*batch)[i - 1]);
                c.lines.push_front(std::move((*batch)[i - 1]));
            }
        }
        Platform::startThread(QStringLiteral("run log writer"), [&c] { writerLoop(c); }).detach();
    }
}

bool flushLocked(Capture& c, std::unique_lock<std::mutex>& lock) {
    if (g_ending.load()) return false; // nobody writes any more
    const quint64 target = ++c.requested;
    if (c.started) {
        wake(c);
    } else {
        c.drained = target; // no pipes to read
        c.writerCv.notify_one();
    }
    // Stalled is a writer that waits on its file (or is held as one would be): a reader or a writer
    // that a busy machine has not given its turn yet is waited for, up to kFlushAtMost.
    quint64 turnsAwaited = 0;
    const auto moved = [&c, &turnsAwaited] {
        return g_inTheFile.load() || c.hold ? progress.load() : progress.load() + ++turnsAwaited;
    };
    return c.flushWait.wait(lock, c.flushCv, [&c, target] { return c.written >= target; }, moved, kStalledAfter, kFlushAtMost);
}

void warmUp() {
    Line printed{QByteArrayLiteral("warm-up 42 ~/.config https://example.com:8080/a/b.txt?x=1 \xE2\x9C\x93"), {}, true, false};
    Line program{QByteArrayLiteral("warm-up"), QStringLiteral("program[1]"), true, false};
    for (const Line& line : {printed, program}) (void)shown(line);
    (void)lostLine(2, false);
    (void)refusedLine(2, true);
}

bool ending() { return g_ending.load(); }

void sayUnopenedAtTheEnd() {
    const quint64 count = capture().unopenedLogged.exchange(0);
    if (count == 0) return;
    Platform::Syslog::write(Platform::Syslog::Priority::Error, unopenedLine(count));
    const QByteArray said = "tarvo-studio: " + lossText(count, true, kUnopened, kUnopened).toUtf8() + '\n';
    (void)writeWhatFits(STDERR_FILENO, said.constData(), said.size());
}

void crashWriterForTesting() { g_crashWriterForTesting.store(true); }

bool stopThreads(std::chrono::milliseconds atMost) {
    g_ending.store(true);
    CrashPath::setWakeFd(-1); // a crash from here on does not wait for them
    Capture& c = capture();
    if (c.wakeFd >= 0) ::eventfd_write(c.wakeFd, 1);
    c.writerCv.notify_all();
    const auto giveUp = std::chrono::steady_clock::now() + atMost;
    while (g_readerRuns.load() || g_writerRuns.load()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        c.writerCv.notify_all();
        timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

} // namespace RunLogWriter

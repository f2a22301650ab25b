#include "Stability/PrintedOutput.h"

#include "Platform/Thread.h"
#include "Stability/CrashPath.h"
#include "Stability/EndOwner.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Stability/RunLogWriter.h"
#include "Stability/StartedPrograms.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

using RunLogWriter::Capture;
using RunLogWriter::Line;
using RunLogWriter::capture;

namespace {

QtMessageHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;
thread_local bool t_inHandler = false;
std::atomic<PrintedOutput::EndWork> g_endWork{nullptr};
// The process ends with _exit() once the run log has stopped (setEndWork).
std::atomic<bool> g_endsFast{false};
std::atomic<bool> g_ended{false};
std::atomic<bool> g_displayLost{false};
std::atomic<bool (*)(bool)> g_displayGoneCheck{nullptr};
// Qt said it could not connect to the display while the check above was set.
std::atomic<bool> g_qtCouldNotConnect{false};
// What the end of the process waits for the reader and the writer to stop, at most.
constexpr auto kThreadsStopWithin = std::chrono::milliseconds(500);

// Qt's words when its display connection broke, after which it ends the process (X11: exit(1);
// Wayland: _exit(), which runs no exit handler at all).
bool saysDisplayBroke(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && (message.startsWith(QLatin1String("The X11 connection broke")) ||
                                    message.startsWith(QLatin1String("The Wayland connection broke")) ||
                                    message.startsWith(QLatin1String("The Wayland connection experienced a fatal error")));
}

// Qt's words as its X or Wayland plugin finds no display to connect to.
bool saysCouldNotConnect(const QString& message) {
    return message.startsWith(QLatin1String("could not connect to display")) || message.startsWith(QLatin1String("Failed to create wl_display"));
}

// Qt's words as it aborts because no display plugin could start (in Qt 6: "This application failed
// to start because no Qt platform plugin could be initialized. …").
bool saysNoDisplayPlugin(QtMsgType type, const QString& message) {
    return type == QtFatalMsg && message.contains(QLatin1String("no Qt platform plugin could be initialized"));
}

// The application's end work, once, on the calling thread: kept for the exit when it would rather
// run there.
void runEndWork(int status) {
    static std::mutex* const once = new std::mutex; // used to the very end of the process
    std::lock_guard lock(*once);
    if (PrintedOutput::EndWork work = g_endWork.load(); work && work(status)) g_endWork.store(nullptr);
}

// What the end work at the exit is waited for, at most (on the main thread too).
constexpr auto kEndWorkWithin = std::chrono::seconds(3);

// The end work on the calling (main) thread, bounded as it is on any other: when it has not
// finished within kEndWorkWithin (the device side held by a device or a lock that does not answer),
// a thread of its own says so and ends the process in its place. False when that happened: the
// caller then stands aside.
bool runEndWorkHereWithin(int status, void (*endTheRest)(int)) {
    struct Bound {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::atomic<bool> restTaken{false};
    };
    static Bound* const bound = new Bound; // the thread may outlive the caller
    Platform::startThread(QStringLiteral("end bound"), [status, endTheRest] {
        {
            std::unique_lock lock(bound->mutex);
            if (bound->cv.wait_for(lock, kEndWorkWithin, [] { return bound->done; })) return;
        }
        if (bound->restTaken.exchange(true)) return;
        Logger::error(QStringLiteral("The end's work on the main thread did not finish within %1 s: the process ends without the rest of it")
                          .arg(std::chrono::seconds(kEndWorkWithin).count()));
        endTheRest(status);
        std::fflush(nullptr); // the main thread does not come back: the process ends here
        ::_exit(status);
    }).detach();
    runEndWork(status);
    {
        std::lock_guard lock(bound->mutex);
        bound->done = true;
    }
    bound->cv.notify_all();
    return !bound->restTaken.exchange(true);
}

void endTheRest(int status);

// The end of the process, in order: the application's own end work (which says why the process
// ends and does what its quit would), what was printed written and the programs handed to their
// keepers, then the reader and the writer stopped before the exit destroys what they use. While
// the application's run goes on, the process then ends with `status` at once (setEndWork). With
// `workHere` the end work runs on the calling thread (the main thread, before the C library's
// exit() has destroyed anything); otherwise on a thread of its own.

void endProcessFrom(int status, bool workHere) {
    if (g_ended.exchange(true)) return;
    // exit() called on the run log's reader or writer: another reads and writes in its place.
    RunLogWriter::standIn();
    if (g_endWork.load() && workHere) {
        if (!runEndWorkHereWithin(status, endTheRest)) EndOwner::standAside();
    } else if (g_endWork.load()) {
        // At the C library's exit handlers the thread that called exit() has lost its thread-local
        // objects (the logger's among them), and the thread may be one the work would wait for: the
        // work runs on a thread of its own, waited for within a bound.
        struct Done {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        };
        static Done* const done = new Done; // the thread may outlive the wait
        Platform::startThread(QStringLiteral("end work"), [status] {
            runEndWork(status);
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->cv.notify_all();
        }).detach();
        std::unique_lock lock(done->mutex);
        done->cv.wait_for(lock, kEndWorkWithin, [] { return done->done; });
    }
    endTheRest(status);
}

// What is printed written, the programs handed to their keepers, the reader and the writer stopped;
// while the application's run goes on, the process ends with `status` at once.
void endTheRest(int status) {
    PrintedOutput::flush();
    PrintedOutput::stop();
    // Logged lines no run log file took, said where the process was started and in the system log.
    RunLogWriter::sayUnopenedAtTheEnd();
    RunLogWriter::stopThreads(kThreadsStopWithin);
    if (g_endsFast.load()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
}

// The exit handler: the end of the process reached through the C library's own exit() (a return
// from `main`, a library bound to it). On a thread that lost the end to another side it stands aside.
void endProcess(int status, void*) {
    if (!EndOwner::take()) PrintedOutput::standAside();
    endProcessFrom(status, false);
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
            Line line;
            line.text = std::move(shaped);
            // Given back to where the program was started (no run log), it reads as Qt wrote it.
            line.printedAs = qFormatLogMessage(type, context, message).toLocal8Bit();
            RunLogWriter::queueOwnLocked(c, std::move(line));
            RunLogWriter::lineQueued(c, wasEmpty);
        }
    }
    // Said as the recording ends: printed where Qt prints.
    if (!recorded) printAsQtDoes(type, context, message);
    // Qt ends the process once this returns: the end's work runs now, while everything it uses is
    // there, and the rest of the end before anything is destroyed.
    if (saysDisplayBroke(type, message)) {
        // Qt ends the process next: when another side has the end, this thread waits for it.
        if (!EndOwner::take()) {
            t_inHandler = false;
            PrintedOutput::standAside();
        }
        g_displayLost.store(true);
        PrintedOutput::armEnd();
        runEndWork(-1);
    }
    // The display went away between the program's own check and Qt's connection: said, and the
    // process ends as a lost display ends it, with 1, rather than on Qt's abort.
    if (g_displayGoneCheck.load() && saysCouldNotConnect(message)) g_qtCouldNotConnect.store(true);
    if (saysNoDisplayPlugin(type, message)) {
        if (!EndOwner::take()) {
            t_inHandler = false;
            PrintedOutput::standAside();
        }
        if (bool (*gone)(bool) = g_displayGoneCheck.exchange(nullptr); gone && gone(g_qtCouldNotConnect.load())) {
            g_displayLost.store(true);
            PrintedOutput::setEndWork(nullptr); // why it ends is said
            t_inHandler = false;
            endProcessFrom(1, false);
            ::_exit(1);
        }
    }
    // Qt ends the process once this returns.
    if (type == QtFatalMsg) PrintedOutput::flush();
    t_inHandler = false;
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

// The pipe and the two threads, and what ends them in order. With the lock held.
bool startLocked(Capture& c) {
    if (!RunLogWriter::startThreads(c)) return false;
    CrashPath::install();
    ::on_exit(endProcess, nullptr);
    return true;
}

} // namespace

void PrintedOutput::ignoreBrokenPipes() {
    struct sigaction pipeAction {};
    if (::sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
}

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
    if (!c.started && !startLocked(c)) {
        CrashPath::install();
        return;
    }
    c.originalOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    c.originalErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    CrashPath::setFileFd(c.originalErr);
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
    c.ownLineEnds = true;
    c.writerCv.notify_one();
    RunLogWriter::flushLocked(c, lock);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(c.originalOut, STDOUT_FILENO);
    ::dup2(c.originalErr, STDERR_FILENO);
    c.capturing = false;
    c.fileFd = -1;
    c.raw = false;
    CrashPath::setFileFd(-1);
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
        if (!c.started && !startLocked(c)) return false;
    }
    // What the earlier recording still holds goes into its own file first.
    if (running()) flush();
    {
        std::lock_guard lock(c.mutex);
        if (c.fileFd >= 0 && !c.raw) c.retiredFiles.push_back(c.fileFd);
        c.fileFd = fileFd;
        c.raw = false;
        c.running = true;
        c.programLines = 0; // a run log of its own: the cap on programs' lines starts again
        c.ownLineEnds = false;
        CrashPath::setFileFd(fileFd);
        if (!c.capturing) captureStreamsLocked(c);
        c.writerCv.notify_one();
    }
    ignoreBrokenPipes();
    armEnd();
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
    {
        std::lock_guard lock(c.mutex);
        c.ownLineEnds = true;
    }
    flush(); // at once when a flush has just found the file stalled
    std::unique_lock lock(c.mutex);
    if (!c.running) return;
    if (std::exchange(g_handlerInstalled, false)) qInstallMessageHandler(g_previousHandler);
    c.running = false;
    c.capturing = false;
    // A crash from here to the end (an exit handler, a static object's destructor) still writes its
    // line into the file, on a copy of its descriptor.
    CrashPath::keepFileFdToTheEnd(c.fileFd);
    if (c.fileFd >= 0) c.retiredFiles.push_back(c.fileFd);
    c.fileFd = -1;
    // The keepers take the programs' pipes over.
    if (c.lifeWrite >= 0) {
        ::close(c.lifeWrite);
        ::close(c.lifeRead);
        c.lifeWrite = c.lifeRead = -1;
    }
    const quint64 target = ++c.handOverRequested;
    RunLogWriter::wake(c);
    c.writerCv.notify_one();
    c.flushCv.wait_for(lock, RunLogWriter::kStalledAfter, [&c, target] { return c.handedOver >= target; });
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
    return RunLogWriter::flushLocked(c, lock);
}

void PrintedOutput::setLogFile(const QString& path) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    c.logPath = path;
    c.logPathChanged = true;
    RunLogWriter::startWriter(c);
    c.writerCv.notify_one();
}

QString PrintedOutput::logFile() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return c.logPath;
}

PrintedOutput::Queued PrintedOutput::appendLogged(QByteArray line, qsizetype wordsFrom, int level) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    if (c.logPath.isEmpty()) return Queued::no; // no run file yet: the system log has the line
    const bool wasEmpty = c.lines.empty();
    Line l;
    l.text = std::move(line);
    l.logged = true;
    l.wordsFrom = wordsFrom;
    l.level = level;
    RunLogWriter::queueOwnLocked(c, std::move(l));
    RunLogWriter::lineQueued(c, wasEmpty);
    return RunLogWriter::behindLocked(c) ? Queued::behind : Queued::yes;
}

qint64 PrintedOutput::startProgram(const QString& program, const QStringList& arguments) { return StartedPrograms::start(program, arguments); }

void PrintedOutput::letGoFirstOnCrash(int socketFd, const QString& socketPath, const QString& lockPath) {
    CrashPath::letGoFirst(socketFd, socketPath, lockPath);
}

void PrintedOutput::armEnd() {
    RunLogWriter::warmUp();
    ::on_exit(endProcess, nullptr);
}

void PrintedOutput::endBeforeExit(int status) {
    // An exit while Qt connects to the display (Xlib's, as the display goes away) is said as Qt's
    // abort then is.
    if (bool (*gone)(bool) = g_displayGoneCheck.exchange(nullptr); gone && gone(g_qtCouldNotConnect.load())) {
        g_displayLost.store(true);
        setEndWork(nullptr); // why it ends is said
    }
    // Before anything is destroyed: an exit on the main thread does the end work there, where the
    // quit does it (the device side ended in order).
    endProcessFrom(status, ::gettid() == ::getpid());
}

void PrintedOutput::setEndWork(EndWork work) {
    g_endWork.store(work);
    g_endsFast.store(work != nullptr);
}

bool PrintedOutput::displayLost() { return g_displayLost.load(); }

void PrintedOutput::standAside() {
    // The run log's reader or writer: another takes its place, so that the owner's end is written.
    RunLogWriter::standIn();
    EndOwner::standAside();
}

void PrintedOutput::setDisplayGoneCheck(bool (*gone)(bool qtCouldNotConnect)) {
    g_qtCouldNotConnect.store(false);
    g_displayGoneCheck.store(gone);
    if (!gone) CrashPath::setConnectingDisplay({}, {});
}

void PrintedOutput::crashWriterForTesting() { RunLogWriter::crashWriterForTesting(); }

void PrintedOutput::holdWriterForTesting(bool hold) {
    Capture& c = capture();
    {
        std::lock_guard lock(c.mutex);
        c.hold = hold;
        if (!hold) c.flushWait.forget();
    }
    c.writerCv.notify_one();
}

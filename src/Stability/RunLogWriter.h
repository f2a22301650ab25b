#pragma once
#include "Stability/PatientWait.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <vector>

// The run log's one writer (inside PrintedOutput): one ordered queue, the thread that masks the
// queued lines and appends them to the file, and the thread that reads the standard streams' capture
// pipe (and, through StartedPrograms, each started program's pipe) into the queue a line at a time.
namespace RunLogWriter {

// A flush (and the hand-over at the end of a recording) gives up once nothing has moved for this long.
constexpr auto kStalledAfter = std::chrono::milliseconds(500);

struct Line {
    QByteArray text;
    QString name;          // the program that printed it; empty: this process
    bool endsLine = true;  // false: the text printed so far of a line not yet ended
    bool logged = false;   // a logger line: written as it stands, into the logger's file
    qsizetype wordsFrom = -1; // a logger line finished by the writer (Logger::finishedLine); -1: as it stands
    int level = -1;           // a finished logger line's level, for the system log
    bool note = false;     // the run log's own line: written as it stands, into the recording's file
    QByteArray printedAs = {}; // set for Qt's messages: the whole message, written where lines go as printed (a terminal)
};

// One pipe read: the standard streams' (own) or a started program's.
struct Source {
    int fd = -1;
    QString name;
    pid_t keeper = -1; // the reader that takes the pipe over once this process has ended
    bool own = false;
    QByteArray partial;        // the start of a line not yet ended
    bool skippingWord = false; // the rest of a word too long to keep is left out
    quint64 leftOut = 0;       // lines the cap on programs' output left out, not yet said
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
    std::atomic<quint64> unopenedLogged{0}; // logged lines whose file could not be opened, not yet said
    quint64 programLines = 0; // lines of started programs queued for the recording's file
    bool hold = false;
    bool writerIdle = false; // the writer sleeps without a deadline: a new line must wake it
    quint64 requested = 0;   // flushes asked for
    quint64 drained = 0;     // flushes the reader has read for
    quint64 written = 0;     // flushes the writer has written for
    quint64 handOverRequested = 0;
    quint64 handedOver = 0;
    PatientWait flushWait;
    // A flush writes this process's own unfinished line too (the recording ends, the streams are
    // given back, a crash). Else it waits for its line feed, and is masked as the whole line it
    // makes, never piece by piece.
    bool ownLineEnds = false;
    int originalOut = -1;
    int originalErr = -1;
    // Held here only; every keeper holds the reading end, and reads its program's pipe once this
    // end is closed (by the system, whatever ends this process).
    int lifeWrite = -1;
    int lifeRead = -1;
};

Capture& capture();

// Lines written and drains made: a flush waits while it moves.
extern std::atomic<quint64> progress;

// The text a queued line is written as: a printed line masked as log lines are, a logger line as it
// stands or finished by the logger (the places the writer masks).
QByteArray shown(const Line& line);

void wake(const Capture& c);
// With the lock held. A line that does not fit is counted, never waited for.
void queueLocked(Capture& c, Line line);
// Queues the whole lines of `s`, and with `all` what is left of the last one. Beyond the cap on
// what started programs add to one run log, their lines are counted instead. With the lock held.
void takeLines(Capture& c, Source& s, bool all);
// Queues the run log's line saying how many lines of `s` the cap left out, if any. With the lock held.
void sayLeftOutLocked(Capture& c, Source& s);
// Reads what `s` holds now, up to a bound; the bytes read. True in `ended` when it has no writer left.
ssize_t readSome(Source& s, std::vector<char>& buffer, bool& ended);
// A line of this process's own (the logger's, Qt's), queued after what was printed before it.
void queueOwnLocked(Capture& c, Line line);
// True when the queue holds more than a sixteenth of what it may: the writer is behind (lines it
// masks cost it more than their callers). With the lock held.
bool behindLocked(const Capture& c);
// Wakes the writer for a line just queued, when it sleeps without a deadline.
void lineQueued(Capture& c, bool wasEmpty);
// `fd` moved above the standard descriptors (closed on exec).
int aboveStandard(int fd);
// The pipe, the reader and the writer. With the lock held.
bool startThreads(Capture& c);
// The writer thread alone (the logger without a recording). With the lock held.
void startWriter(Capture& c);
// Waits until the writer has written what was printed or queued before it. With the lock held.
bool flushLocked(Capture& c, std::unique_lock<std::mutex>& lock);

// Runs the masking once on this thread, so that what it keeps for good exists before an exit
// handler registered next (which runs before it is destroyed).
void warmUp();
// The end of the process: the reader and the writer stop before they next touch anything the exit
// destroys (the next line to mask or read) and sleep until the process is gone; lines queued from
// now on stay unwritten. True when both had stopped within `atMost` (one held by a disk that does
// not answer stops when its write returns). Callable from any thread, more than once.
bool stopThreads(std::chrono::milliseconds atMost);
// Called at the end of the process by the thread that ends it: when that is the reader or the
// writer (exit() called from inside them), a new one takes its place, so that what was printed and
// the end's own lines are still read and written while the caller goes on to end the process.
void standIn();
// The writer crashes (SIGSEGV) at the next line it masks (tests).
void crashWriterForTesting();
// The end of the process, the threads stopped or not: logged lines that no file took because the
// logger's file could not be opened, said on standard error and in the system log, once.
void sayUnopenedAtTheEnd();
// True once stopThreads has been called.
bool ending();

} // namespace RunLogWriter

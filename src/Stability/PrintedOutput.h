#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The run log's one writer. Everything that reaches the file passes one ordered queue and one thread:
// the logger's lines (as they stand), and what is printed rather than logged, a line at a time, every
// printed line masked as log lines are (LogRedaction): Qt's messages (through a message handler),
// what libraries write to standard output and standard error, and what each program started from
// here prints (read on a pipe of its own, so its lines are never cut by another writer's).
//
// Two threads of their own do the work. One only reads: it keeps the pipes empty from the moment they
// exist and queues whole lines, up to a bound on the memory they hold; a line it cannot queue is
// counted, and one line in the run log says how many were lost. Started programs add at most 10000
// lines to one run log; the lines beyond are counted and said once the program has ended. The other masks the queued lines and appends them to the file.
// Every write's result is checked: a line is in the file whole or not at all (a line the disk cut
// short is taken back, or ended where the file cannot be shortened), lines the disk refused are
// counted and said once it takes lines again, and nothing refused is kept to be written later. Nobody
// waits for either thread: the standard streams do not block (a write that finds the pipe full is
// refused), and a flush waits only while the file is moving.
//
// A fatal signal (a crash, an abort) first lets go of what a second start waits for (the
// single-instance socket and lock), then lets the two threads write what was printed up to it, for
// half a second at most (not when one of them crashed), and adds the crash line, whole in one write,
// naming the signal and the stack's frames. A watchdog ends the process on that signal within a
// second whatever the disk does: a crash always ends it. Any other end of the process stops the two
// threads before the exit destroys what they use (armEnd).
//
// The work is done in RunLogWriter (the queue, the writer, the reader), StartedPrograms (their pipes
// and keepers) and CrashPath (the fatal signals); this class is their face, and the order in which
// they stop is written here.
class PrintedOutput {
public:
    // The start every program built on the application takes, first thing in `main`: the closed
    // standard descriptors opened on /dev/null, a write to a pipe nobody reads refused rather than
    // fatal (SIGPIPE), fatal signals handled, and from here on the standard streams and Qt's messages
    // captured and kept, in order, until start() gives them the run log. A program that ends, or gives
    // the streams back, before that prints what was kept where it was started.
    static void beginProcess();
    // A write into a pipe whose reader has gone is refused (EPIPE) rather than fatal (SIGPIPE), unless
    // the program was started with SIGPIPE handled or ignored already.
    static void ignoreBrokenPipes();
    // Opens the standard descriptors that are closed on /dev/null. A descriptor opened while one of
    // them is closed would take its number, and be replaced once the streams are captured.
    static void openClosedStandardDescriptors();
    // Where standard output (1) or standard error (2) stood before beginProcess() captured it (a copy,
    // closed on exec), or the descriptor itself when nothing was captured.
    static int originalStream(int fd);
    // A run that records nothing: the standard streams go back where they stood, with what was kept
    // of them written there first, and Qt's messages print where Qt prints.
    static void giveBackStandardStreams();

    // Starts recording into the file open at `fileFd` (taken over; a later start moves the recording
    // to its own file): standard output and standard error now go into the capture, and what was kept
    // since beginProcess() goes first. No descriptor of the recording stands among the standard ones,
    // which this replaces. False when no pipe or thread could be made; the descriptor is then still
    // the caller's.
    static bool start(int fileFd);
    // Ends the recording: Qt's messages and the standard streams are left to the caller (the
    // streams still point at the capture's pipe, which is read and dropped), and what programs
    // started from here print from now on is read by a small reader of their own, which drops it, so
    // that they go on printing (and living) after this process has ended. Before a file was given,
    // the streams are given back instead.
    static void stop();
    static bool running();

    // Waits until everything queued or printed before the call is in the file. Gives up when the
    // writer has waited on the file for half a second without moving (a stalled disk), or after 5 s
    // in all: false then; a later flush that finds it still stalled gives up at once. A reader or
    // writer a busy machine has not given its turn yet is no stalled disk: it is waited for. A line this process prints in pieces waits for its line feed,
    // so that it is masked as the whole line (a secret printed across two pieces is found), unless
    // the recording ends or the process crashes first.
    static bool flush();

    // The logger's file: its lines go there through the same queue, after everything queued before
    // them. The recording's own file when it is the same one. Empty: logged lines reach no file.
    static void setLogFile(const QString& path);
    static QString logFile();
    // Queues one logger line (without its line feed) for the logger's file. With `wordsFrom` (0 or
    // more) the writer has it finished before writing it (Logger::finishedLine: masked from that byte
    // on, and sent to the system log at `level`). `no` when no file takes logged lines (not queued);
    // `behind` when the writer is behind (lines it finishes cost it more than their callers): the
    // next are better finished by their callers, so that they are slowed rather than lines lost.
    enum class Queued { no, yes, behind };
    static Queued appendLogged(QByteArray line, qsizetype wordsFrom = -1, int level = -1);

    // Starts `program` with `arguments` in a session of its own, without waiting for it. Its output
    // is recorded, a line at a time, by its shape ("<name>[<pid>]: <line, 42 characters>"); without
    // a recording it prints where this process prints. A small
    // reader of its own holds its pipe too and takes it over once this process has ended, however it
    // ended (a quit, a crash, a kill), so the program runs on to its end. The program's process id,
    // or -1 when it could not be started. A last line the program leaves unfinished is ended when it
    // ends.
    static qint64 startProgram(const QString& program, const QStringList& arguments);

    // What a crash lets go of before anything that may wait: the listening socket `socketFd` (closed,
    // its file `socketPath` removed) and the lock file `lockPath` (removed), so that a second start
    // finds nobody and starts. -1 and empty paths: nothing (as the holder lets go itself).
    static void letGoFirstOnCrash(int socketFd, const QString& socketPath, const QString& lockPath);

    // The end of the process, whichever way it comes (a return from `main`, exit() called by Qt or a
    // library, on any thread): first the end work set here (once, on a thread of its own, within a
    // bounded wait), then what was printed is written (a bounded wait), then the reader and the
    // writer stop before the exit destroys what they use (a bounded wait). It runs from an exit
    // handler, and an exit handler runs before whatever was made before it was registered is
    // destroyed: armEnd() registers it again, so that it runs before everything made so far (start()
    // does, and so does Qt's word that its display connection broke); it runs once. A fatal signal
    // ends the process without it (the crash line); a crash after it still writes its line into the
    // run file.
    static void armEnd();
    // The same end, run by the application's own exit() before the C library's exit() has destroyed
    // anything (the executables' exit(), which a library's call through the dynamic linker reaches
    // first); called on the main thread, the end work runs there (where the application's quit runs
    // it), elsewhere on a thread of its own. Called on the run log's reader or writer, another takes
    // its place first. While end work is set the process then ends with `status` at once. Runs
    // once, whichever comes first.
    static void endBeforeExit(int status);
    // What the application does at the end of the process before the run log stops (its quit's
    // work, when the event loop did not return); may log. Given the exit's status, or -1 where Qt
    // says its display connection broke (run there, on that thread, before Qt ends the process,
    // while the status is not known yet); returning false there keeps it for the exit, where it runs
    // again with the status. While work is set, the exit ends the process with _exit(status) once the
    // run log has stopped: no static object is destroyed while the application's threads may still
    // use it (the main thread in its event loop when exit() was called on another thread). Null
    // (once the run has ended in order): nothing, and the exit runs as usual.
    using EndWork = bool (*)(int status);
    static void setEndWork(EndWork work);
    // True once Qt has said that its display connection broke (a lost X server or compositor).
    static bool displayLost();
    // What answers Qt's abort for want of a display plugin that could start, said as the application
    // object is made: `gone` says on standard error why the display found a moment before cannot be
    // opened now, or could not be by Qt (`qtCouldNotConnect`: Qt said so; the display may answer
    // again by now, a server restarted), and returns true; the process then ends in order with
    // status 1 instead of Qt's abort. False (the display opens and Qt did not say it could not
    // connect: something else stopped Qt, a plugin that does not load) lets Qt abort. Null: Qt aborts.
    static void setDisplayGoneCheck(bool (*gone)(bool qtCouldNotConnect));
    // The calling thread has lost the end of the process to another side (EndOwner): it waits for
    // the process to end, touching nothing the owner's end uses (the run log's reader or writer has
    // another take its place first).
    [[noreturn]] static void standAside();

    // The writer thread crashes at the next printed or logged line it writes (tests).
    static void crashWriterForTesting();

    // Holds (true) or releases the thread that masks and writes, as a stalled disk would (tests).
    static void holdWriterForTesting(bool hold);
};

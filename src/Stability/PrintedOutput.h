#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What is printed rather than logged reaches the run log a line at a time, every line masked as log
// lines are (LogRedaction): Qt's messages (through a message handler), what libraries write to
// standard output and standard error, and what each program started from here prints (read on a
// pipe of its own, so its lines are never cut by another writer's).
//
// It all happens inside the application, on two threads of their own. One only reads: it keeps the
// pipes empty from the moment they exist and queues whole lines, up to a bound; a line it cannot
// queue is counted, and one line in the run log says how many were lost. The other masks the queued
// lines and appends them to the file; lines the disk refuses are counted too and said once it takes
// lines again, and a line the disk cut short is ended before the next. Nobody waits for either: the
// standard streams do not block (a write that finds the pipe full is refused), and a flush waits
// only while the file is moving.
//
// A fatal signal (a crash, an abort) first lets the two threads write what was printed up to it, for
// half a second at most, then adds one line naming the signal and the stack's frames, giving up
// what the file does not take within a moment: a crash always ends the process.
class PrintedOutput {
public:
    // Opens the standard descriptors that are closed on /dev/null. Runs first thing in the program:
    // a descriptor opened while one of them is closed would take its number, and be replaced once
    // the streams are redirected.
    static void openClosedStandardDescriptors();

    // Starts recording into the file open at `fileFd` (taken over; a later start moves the recording
    // to its own file): standard output and standard error now go into the capture. No descriptor of
    // the recording stands among the standard ones, which this replaces. False when no pipe or
    // thread could be made; the descriptor is then still the caller's.
    static bool start(int fileFd);
    // Ends the recording: Qt's messages and the standard streams are left to the caller (the
    // streams still point at the capture's pipe, which is read and dropped), and what programs
    // started from here print from now on is discarded by a small reader of its own, which waits
    // for their lines, so that they go on printing (and living) after this process has ended.
    static void stop();
    static bool running();

    // Waits until what was printed before the call is in the file. Gives up when the file has
    // not moved for half a second (a stalled disk): false then; a later flush that finds it
    // still stalled gives up at once.
    static bool flush();

    // Starts `program` with `arguments` in a session of its own, without waiting for it. Its output
    // is recorded, a line at a time, as "<name>[<pid>]: <line>", every form of `address` in it shown
    // as log lines show addresses; without a recording it prints where this process prints. The
    // program's process id, or -1 when it could not be started. A last line the program leaves
    // unfinished is ended when it ends.
    static qint64 startProgram(const QString& program, const QStringList& arguments, const QUrl& address = {});

    // While one lives, Qt's messages on this thread show `address` as log lines show addresses,
    // whatever form they print it in (decoded blanks included).
    class AddressInHand {
    public:
        explicit AddressInHand(const QUrl& address);
        ~AddressInHand();
        AddressInHand(const AddressInHand&) = delete;
        AddressInHand& operator=(const AddressInHand&) = delete;
    };

    // Holds (true) or releases the thread that masks and writes, as a stalled disk would (tests).
    static void holdWriterForTesting(bool hold);
};

#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a fatal signal (a crash, an abort) does (inside PrintedOutput): it first lets go of what a
// second start waits for (the single-instance socket and lock), then lets the run log's reader and
// writer write what was printed up to it, for half a second at most (not at all when the crash is on
// one of them), and adds the crash line naming the signal and the stack's frames: made whole first,
// then written in one write, from whichever thread crashed; a crash where no frames can be read (a
// jump to address 0) says so. A watchdog ends the process on that signal within a second whatever
// the disk does: a crash always ends it.
namespace CrashPath {

// Handles the fatal signals (once; later calls do nothing).
void install();
// What a crash lets go of before anything that may wait (see PrintedOutput::letGoFirstOnCrash).
void letGoFirst(int socketFd, const QString& socketPath, const QString& lockPath);

// While Qt connects to the X display listening on `socketPath` (empty: none, or no longer): a crash
// that finds nobody answering there any more adds `goneLine` after its crash line and ends the
// process with status 1, as a lost display does.
void setConnectingDisplay(const QByteArray& socketPath, const QByteArray& goneLine);

// Where the crash line goes (-1: nowhere). A crash line starts on a line of its own: after a '\n'
// when the file ends inside a line (a printed line not yet ended, one the disk cut short).
void setFileFd(int fd);
// The crash line goes into a copy of `fd`, kept open to the end of the process: a crash after the
// recording has ended (in an exit handler, a static object's destructor) still writes its line.
void keepFileFdToTheEnd(int fd);
// The run log reader's wake-up: a crash asks it for what was printed up to the crash.
void setWakeFd(int fd);
// For the reader: true once when a crash has asked it to read and write what was printed; it then
// names the flush that does (`setWriteTarget`).
bool takeWriteRequest();
void setWriteTarget(quint64 flush);
// For the writer: the flushes written for so far.
void setWrittenFor(quint64 flush);
// The calling thread is the run log's reader or writer: a crash on it does not wait for it.
enum class RunLogThread { reader, writer };
void noteRunLogThread(RunLogThread thread);

} // namespace CrashPath

#pragma once
#include <QString>
#include <functional>

namespace TestUtil {
// How long a test waits for what it checks before it gives up: generous, because the suite must pass
// on a busy two-core machine under the sanitizers. Only a failing test ever spends it.
inline constexpr int kPatienceMs = 60000;
// Delivers queued main-queue work (a few rounds, so work queued by work is delivered too).
void processEvents();
// Processes events in real time until `done` holds or `timeoutMs` passes; returns `done()`.
// For work on real threads (serial queues, sockets). Time on the Scheduler is the fake clock's.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs);
// Moves the fake clock (`advance` in seconds) in steps of `step`, giving real-time work (HTTP,
// worker threads) up to `sliceMs` of real time after each step, until `done` holds. The clock stops
// once `fakeLimit` seconds have passed on it; the wait for `done` goes on in real time. The patience
// (kPatienceMs) measures the wait for that work, not the clock's own steps: the real time a step
// takes while the clock still has timers to run on the way to `fakeLimit` is not counted, however
// slow the machine makes each step; the time spent once the clock has stopped, or while it has
// nothing left to run, is.
bool pumpUntil(const std::function<void(double)>& advance, const std::function<bool()>& done, double fakeLimit,
               double step = 0.05, int sliceMs = 15);
// Lets `seconds` pass on the fake clock in steps of `step`, with up to `sliceMs` of real time for
// real-time work after each: time passing on the clock, where a test checks what time does.
void runClock(const std::function<void(double)>& advance, double seconds, double step = 0.05, int sliceMs = 15);
// Waits until every request the application sent has had its answer handled: no reply is still
// open and the work the answers queued on the main thread has run. Answers may come in any order.
bool waitForAnswers(int timeoutMs = kPatienceMs);
// True while a request the application sent has no complete answer yet.
bool answersPending();
// Lets the fake clock run in rounds of `seconds` (in steps of `step`, with a little real time after
// each for real-time work) until what the application started has come: a round in which no request
// was left open ends it, once the answers that came meanwhile have been handled and had a round of
// their own on the clock (a sheet that shows when its data arrives, after its fade). False, said on
// the test's output, when an answer is still missing after the patience.
bool settleOnClock(const std::function<void(double)>& advance, double seconds = 0.5, double step = 0.1);
// True while real work the application started is still under way: a task queued or running on a
// serial queue (a dongle's writes and reports, decoding, unzipping, checks), or a request of the
// application's network access (a backend request, a package download) without its complete answer,
// unless the fake backend keeps that answer back because the test asked for it (held, delayed,
// streamed slowly).
bool realWorkPending();
// Processes events in real time until no real work is pending (realWorkPending()), for at most
// `timeoutMs`; false, said on the test's output, when some is still pending then. The fake clock
// waits on this before it moves: time passes on it only once what real work was started has come.
bool waitForRealWork(int timeoutMs = kPatienceMs);
// Everything logged and printed so far is in the run log: its flush is asked again while the
// writer moves, for at most `timeoutMs` (one long line masked on a busy machine outlasts a single
// flush's patience, which a quit keeps short). False, said on the test's output, when it never was.
bool flushRunLog(int timeoutMs = kPatienceMs);
// The temporary folder this test program runs in (XDG folders and the user defaults live there).
QString tempRoot();
// The text of every file named `pattern` below `folder` (run logs: "*.txt"), one after the other,
// each ending with a line break.
QString filesText(const QString& folder, const QString& pattern = QStringLiteral("*.txt"));
}

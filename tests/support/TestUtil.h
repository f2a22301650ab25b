#pragma once
#include <QString>
#include <functional>

namespace TestUtil {
// Delivers queued main-queue work (a few rounds, so work queued by work is delivered too).
void processEvents();
// Processes events in real time until `done` holds or `timeoutMs` passes; returns `done()`.
// For work on real threads (serial queues, sockets). Time on the Scheduler is the fake clock's.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// The temporary folder this test program runs in (XDG folders and the user defaults live there).
QString tempRoot();
}

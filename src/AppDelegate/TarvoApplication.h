#pragma once
#include "AppDelegate/AppDelegate.h"

#include <QString>
#include <functional>

class QApplication;
class TAWindowController;

// How one run of the application starts; the defaults are the installed application's.
struct StartupOptions {
    // The single-instance socket; empty: the user's default.
    QString instanceName;
    AppDelegate::Options delegate;
    // Called once, when the window is first on screen (benchmarks, the simulator program).
    std::function<void(TAWindowController&)> windowShown;
    // Called when the process ends while the event loop runs (exit() called by Qt as its display went
    // away, or by a library; a termination signal the busy main thread did not take), after the
    // application's own end work (the simulator program's copy of its run log). It runs on the
    // thread that called exit() when that is the main thread (whose event loop then waits for the
    // exit), else on a thread of its own while the main thread may still run its event loop.
    std::function<void()> endedFromInside;
    // SIGTERM, SIGINT and SIGHUP end the run through the normal quit path; when the main thread has
    // not left its event loop 5 s after the signal (busy with long work), the process ends from the
    // thread watching the signals as an exit() does: why in the run log, status 0. Whichever of the
    // two takes the end of the process first (EndOwner) ends it; the other stands aside. Once the end
    // is taken, a further signal changes nothing, to the end of the process (the handlers stay).
    bool handleTerminationSignals = true;
    // The window's size and place from the command line ("-geometry", CommandLine::takeWindowGeometry);
    // empty: its own 960 x 640.
    QString windowGeometry;
};

// From here until runTarvoStudio's run starts (the application object being made), an exit() (a
// library's, Qt's) says why the application ends on standard error, with the exit's status.
void sayEndsBeforeTheRun();

// Runs Tarvo Studio in `app` to its end: hands over to an already running copy (exit 0), or runs
// the start-up sequence, shows the window, runs the event loop and, on quit, ends the device side
// and flushes the log. Returns the exit status. A process ended while the event loop runs (exit()
// called by Qt as its display went away) still says why in the run log, ends the device side as the
// quit does when the exit comes on the run's thread (elsewhere it says that it cannot) and says what
// it leaves undone; its status is the caller's of exit().
int runTarvoStudio(QApplication& app, const StartupOptions& options = {});

// The program's whole run from its `main`: --help and --version answered where it was started, the
// display checked, the application object made and the run (runTarvoStudio); its exit status.
// `beforeTheRun`, when given, is called once the application object is made, before the run starts
// (a program built on the application for its tests ends there, or later, where a test asks).
int tarvoStudioMain(int argc, char* argv[], const std::function<void(StartupOptions&)>& beforeTheRun = {});

// Ends the running application through the normal quit path, whatever is open: the event loop
// returns, and with it every loop running inside it (a dialog's own), without asking the windows to
// close first. A window that only hides to the tray, a sheet that cannot be closed now or the
// question a closing progress sheet would ask must not keep the process running. What follows the
// event loop ends the device side (a running update's abort and OTA-mode exit) and flushes the log.
// The tray's "Close" and the termination signals take it; nothing happens while no run is going on.
void terminateTarvoStudio();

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
    // SIGTERM and SIGINT end the run through the normal quit path.
    bool handleTerminationSignals = true;
};

// Runs Tarvo Studio in `app` to its end: hands over to an already running copy (exit 0), or runs
// the start-up sequence, shows the window, runs the event loop and, on quit, ends the device side
// and flushes the log. Returns the exit status.
int runTarvoStudio(QApplication& app, const StartupOptions& options = {});

#include "AppDelegate/TarvoApplication.h"

#include "AppDelegate/CommandLine.h"
#include "AppDelegate/TAWindowController.h"
#include "Config/BuildInfo.h"
#include "DeviceCenter/DeviceShutdown.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Extensions/ImageAssets.h"
#include "Platform/DisplayCheck.h"
#include "Platform/SingleInstance.h"
#include "Platform/Thread.h"
#include "Platform/UserDefaults.h"
#include "Stability/EndOwner.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"
#include "Stability/RunLog.h"
#include "common/View/InputAwareApplication.h"

#include <QApplication>
#include <QIcon>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Where the program is: made ready for its run (sayEndsBeforeTheRun), in runTarvoStudio's start,
// in its event loop; and whether its end was asked for before its event loop ran.
enum class RunState { none, preparing, starting, running };
std::atomic<RunState> g_run{RunState::none};
bool g_endRequested = false;
int g_signalPipe[2] = {-1, -1};
// The same signals heard by a thread of its own (watchTerminationSignals).
int g_watchPipe[2] = {-1, -1};
// A termination signal the main thread did not take within kSignalTakenWithin: the end says so.
std::atomic<bool> g_signalOverdue{false};
// How long a termination signal waits for the main thread to leave its event loop before the
// process ends without the rest of the quit (the end's other waits are as long or shorter).
constexpr auto kSignalTakenWithin = std::chrono::seconds(5);

void onTerminationSignal(int) {
    // Once a side has taken the end of the process (the quit among them), a further signal changes
    // nothing: the end goes on, with its own status.
    if (EndOwner::taken()) return;
    // Only async-signal-safe work here: the event loop and the watching thread do the rest.
    const char byte = 1;
    // A full pipe already holds a wake-up: a lost byte changes nothing.
    for (const int fd : {g_signalPipe[1], g_watchPipe[1]}) {
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        }
    }
}

// A pair whose writing end never blocks the signal handler (a full pipe holds a wake-up already).
bool makeSignalPipe(int (&fds)[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return true;
}

// A main thread busy with long work takes no signal: once one comes while the event loop runs, a
// thread of its own waits for the loop to return, and when it has not within kSignalTakenWithin,
// takes the end of the process and ends it as an exit() does (why in the run log, the run log
// written, status 0). When the quit has taken the end meanwhile, the watcher stands aside.
void watchTerminationSignals() {
    if (g_watchPipe[0] >= 0 || !makeSignalPipe(g_watchPipe)) return;
    Platform::startThread(QStringLiteral("signal watch"), [] {
        for (;;) {
            char byte = 0;
            const ssize_t taken = ::read(g_watchPipe[0], &byte, 1);
            if (taken < 0 && errno == EINTR) continue;
            if (taken <= 0) return;
            const auto giveUp = std::chrono::steady_clock::now() + kSignalTakenWithin;
            while (g_run.load() == RunState::running && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (g_run.load() != RunState::running || !EndOwner::take()) continue;
            g_signalOverdue.store(true);
            std::exit(0);
        }
    }).detach();
}

// The signals a session ends a program with.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// SIGTERM, SIGINT and SIGHUP quit through the event loop, so the normal quit path runs and the log
// is flushed.
QSocketNotifier* installTerminationHandlers() {
    if (g_signalPipe[0] < 0 && !makeSignalPipe(g_signalPipe)) return nullptr;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        // Every signal heard so far: a quit says so once.
        char bytes[64];
        [[maybe_unused]] const ssize_t taken = ::recv(g_signalPipe[0], bytes, sizeof bytes, MSG_DONTWAIT);
        // The quit takes the end before it says so: the busy end may have taken it already (the
        // main thread coming back from its work then waits for that end).
        if (!EndOwner::take()) PrintedOutput::standAside();
        if (g_endRequested) return;
        Logger::info(QStringLiteral("Termination signal received; quitting"));
        terminateTarvoStudio();
    });
    watchTerminationSignals();
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals) ::sigaction(signal, &action, nullptr);
    return notifier;
}

// Start-up's own settings writes (the defaults of a first start, the language first chosen, the
// alert flag) reach the file together once the window is on screen, instead of one file write each
// before it; a run that ends before that writes them as it ends.
class HeldStartupWrites {
public:
    HeldStartupWrites() { Platform::UserDefaults::standard().holdWrites(); }
    ~HeldStartupWrites() { release(); }
    HeldStartupWrites(const HeldStartupWrites&) = delete;
    HeldStartupWrites& operator=(const HeldStartupWrites&) = delete;
    // Any thread (the end of a process ended on another thread writes them too).
    void release() {
        if (m_held.exchange(false)) Platform::UserDefaults::standard().releaseWrites();
    }

private:
    std::atomic<bool> m_held{true};
};

// What the end of a run that did not return from its event loop reaches: the run's own objects
// (never destroyed then: exit() does not return to them, and the process ends with _exit()) and
// the thread the run is on. The delegate is there once the event loop runs.
struct RunInReach {
    pthread_t thread{};
    const StartupOptions* options = nullptr;
    AppDelegate* delegate = nullptr;
    HeldStartupWrites* startupWrites = nullptr;
};
// Written by the run's thread, read by the end's, which may be another.
std::mutex g_reachMutex;
RunInReach g_reach;
void setReach(const RunInReach& reach) {
    std::lock_guard lock(g_reachMutex);
    g_reach = reach;
}
RunInReach reach() {
    std::lock_guard lock(g_reachMutex);
    return g_reach;
}

// Why the application ends, in the run log; before there is one (the system log has the line then)
// on standard error too, where the program was started.
void sayWhyItEnds(const QString& line) {
    Logger::error(line);
    if (RunLog::currentPath().isEmpty()) std::fprintf(stderr, "tarvo-studio: %s\n", line.toLocal8Bit().constData());
}

// The process ends while the program makes its application object, while the run starts or while
// its event loop runs (exit() called by Qt as its display went away, or by a library, on any
// thread; a termination signal the busy main thread did not take): said in the run log (before it
// exists, on standard error too), and what the quit after the event loop does is done where it
// still can be; what cannot is said. The settings start-up held are written whatever thread this
// runs on. Runs first at the exit (PrintedOutput::armEnd), with the exit's status, or where Qt says
// its display went away (`status` -1): while the run starts, that is left to the exit, which knows
// the status.
bool endRunFromInside(int status) {
    if (status < 0 && g_run.load() != RunState::running) return false;
    const RunState state = g_run.exchange(RunState::none);
    if (state == RunState::none) return true; // the run ended in order, or never ran
    if (state != RunState::running) {
        if (PrintedOutput::displayLost()) {
            sayWhyItEnds(QStringLiteral("The display went away while the application starts (its server or compositor ended): "
                                        "the application ends with status %1")
                             .arg(status));
        } else {
            sayWhyItEnds(QStringLiteral("The application is ended by Qt or a library while it starts, with status %1").arg(status));
        }
    } else if (g_signalOverdue.load()) {
        sayWhyItEnds(QStringLiteral("A termination signal was not taken within %1 s (the application is busy): the application ends "
                                    "without the rest of its quit")
                         .arg(std::chrono::seconds(kSignalTakenWithin).count()));
    } else if (PrintedOutput::displayLost()) {
        sayWhyItEnds(QStringLiteral("The display went away (its server or compositor ended): the application ends"));
    } else {
        sayWhyItEnds(QStringLiteral("The application is ended by Qt or a library while its event loop runs"));
    }
    const RunInReach run = reach();
    if (run.startupWrites) run.startupWrites->release();
    // The device side is the run's thread's to end, once the event loop runs (an exit there runs
    // this there; one elsewhere runs it on a thread of its own).
    if (state == RunState::running && run.delegate && pthread_equal(pthread_self(), run.thread)) {
        run.delegate->applicationWillTerminate();
        tearDownDeviceSide();
        Logger::warning(QStringLiteral("The window and the tray item are not closed in order: the process ends without them"));
    } else if (state == RunState::running || DongleManager::sharedIfCreated()) {
        Logger::error(QStringLiteral("The device side cannot be ended in order at this end "
                                     "(a running update is not aborted, the dongles are not closed)"));
    }
    if (run.options && run.options->endedFromInside) run.options->endedFromInside();
    Logger::flush();
    return true;
}

} // namespace

void sayEndsBeforeTheRun() {
    g_run = RunState::preparing;
    PrintedOutput::setEndWork(endRunFromInside);
}

void terminateTarvoStudio() {
    if (g_run != RunState::starting && g_run != RunState::running) return;
    // The quit takes the end of the process; another side that has it (an exit() on another thread,
    // the busy end) ends the process, and this thread touches nothing more.
    if (!EndOwner::take()) PrintedOutput::standAside();
    g_endRequested = true;
    // exit(), not quit(): quit() first asks every window to close and gives up when one refuses; exit()
    // ends the event loop and every loop nested in it. Asked before the loop runs, it never starts.
    if (g_run == RunState::running) QCoreApplication::exit(0);
}

int runTarvoStudio(QApplication& app, const StartupOptions& options) {
    QApplication::setApplicationName(QStringLiteral("Tarvo Studio"));
    QApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildInfo::kShortVersion));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(BuildInfo::kBundleId));
    // Every window, the About dialog's included, shows the application's own icon.
    QApplication::setWindowIcon(QIcon(ImageAssets::path(QStringLiteral("appIcon"))));

    // A run that ends before it starts (handed over, refused) has nothing of its own to end.
    const auto notStarted = qScopeGuard([] {
        RunState preparing = RunState::preparing;
        if (g_run.compare_exchange_strong(preparing, RunState::none)) PrintedOutput::setEndWork(nullptr);
    });
    // A program that runs the application again (the tests) starts each run with its end untaken.
    EndOwner::giveBack();
    Platform::SingleInstance instance(options.instanceName);
    if (!instance.becomePrimary()) {
        // Handed over: the running copy has shown its window. Otherwise this start says why it ends.
        if (instance.refusal().isEmpty()) return 0;
        std::fprintf(stderr, "tarvo-studio: %s\n", instance.refusal().toLocal8Bit().constData());
        return 1;
    }
    // A later start is answered once the window it asked for is on screen.
    instance.setShownCheck([] {
        const QWidget* window = TAWindowController::currentWindow();
        return window && window->isVisible() && !window->isMinimized();
    });

    g_run = RunState::starting;
    g_endRequested = false;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (options.handleTerminationSignals) signalNotifier.reset(installTerminationHandlers());

    HeldStartupWrites startupWrites;
    // From here an exit (a library's, Xlib's as the display goes away) says why and ends the process
    // at once (PrintedOutput::setEndWork), before the end reaches anything of the run.
    setReach({pthread_self(), &options, nullptr, &startupWrites});
    PrintedOutput::setEndWork(endRunFromInside);
    PrintedOutput::armEnd();
    AppDelegate delegate(options.delegate);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&instance, &Platform::SingleInstance::activationRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(); });

    int status = 0;
    {
        TAWindowController window;
        bool first = true;
        // Heard from the event loop once the window is up, so the hook may drive the window at once.
        QObject::connect(&window, &TAWindowController::shown, &window, [&window, &first, &options, &startupWrites] {
            if (!first) return;
            first = false;
            Logger::info(QStringLiteral("The window shows"));
            QMetaObject::invokeMethod(&window, [&startupWrites] { startupWrites.release(); }, Qt::QueuedConnection);
            if (options.windowShown) options.windowShown(window);
        });
        // The option is the application window's, whatever window (the tray icon's) is shown first.
        if (!options.windowGeometry.isEmpty()) {
            if (const auto geometry = CommandLine::WindowGeometry::parse(options.windowGeometry)) {
                geometry->applyTo(window);
            } else {
                Logger::error(CommandLine::WindowGeometry::refusalForLog(options.windowGeometry));
            }
        }
        window.show();
        if (!g_endRequested) {
            setReach({pthread_self(), &options, &delegate, &startupWrites});
            // Everything the run uses exists by now: the end's work runs before any of it is destroyed.
            PrintedOutput::armEnd();
            g_run = RunState::running;
            status = app.exec();
        }
        // The quit takes the end of the process. Another side that took it while the event loop ran
        // (the busy end, an exit() on another thread) ends the process: this thread destroys
        // nothing that end may still use.
        if (!EndOwner::take()) PrintedOutput::standAside();
        g_run = RunState::none;
        PrintedOutput::setEndWork(nullptr); // the quit below does it
        setReach({});
        startupWrites.release();
        delegate.applicationWillTerminate();
    }
    tearDownDeviceSide();
    Logger::flush();
    // The handlers stay: a further termination signal as the process ends (its exit handlers, its
    // static objects' destructors) finds the end taken and changes nothing; the status stays the quit's.
    return status;
}

int tarvoStudioMain(int argc, char* argv[], const std::function<void(StartupOptions&)>& beforeTheRun) {
    // Before anything opens a descriptor: one opened while a standard one is closed would take its
    // number (the display's connection, the run log) and be replaced when the streams are recorded.
    PrintedOutput::openClosedStandardDescriptors();
    // --help and --version are answered where the program was started, without a display, and
    // nothing else starts.
    if (const std::optional<int> status = CommandLine::answerInformationOptions(argc, argv)) return *status;
    // From here on what is printed (Qt's first messages too) is kept for the run log, in order; a
    // pipe nobody reads is no reason to end; a crash ends within a second.
    PrintedOutput::beginProcess();
    if (const QString line = Platform::displayRefusal(argc, argv); !line.isEmpty()) {
        std::fprintf(stderr, "tarvo-studio: %s\n", line.toLocal8Bit().constData());
        return 1;
    }
    // From here an exit() before the run starts (Qt's as it connects, a library's) says why.
    sayEndsBeforeTheRun();
    // Taken before Qt sees it: Qt would size the first window shown, the tray icon's.
    StartupOptions options;
    options.windowGeometry = CommandLine::takeWindowGeometry(argc, argv);
    CommandLine::sayWhenNoGeometry("tarvo-studio", options.windowGeometry);
    // The display can go away between that check and Qt's connection: said the same way, status 1.
    Platform::answerDisplayGoneAsQtConnects("tarvo-studio", argc, argv);
    InputAwareApplication app(argc, argv);
    PrintedOutput::setDisplayGoneCheck(nullptr);
    if (beforeTheRun) beforeTheRun(options);
    return runTarvoStudio(app, options);
}

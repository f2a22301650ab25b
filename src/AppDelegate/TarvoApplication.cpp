#include "AppDelegate/TarvoApplication.h"

#include "AppDelegate/CommandLine.h"
#include "AppDelegate/TAWindowController.h"
#include "Config/BuildInfo.h"
#include "DeviceCenter/DeviceShutdown.h"
#include "Extensions/ImageAssets.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Where runTarvoStudio is, and whether its end was asked for before its event loop ran.
enum class RunState { none, starting, running };
std::atomic<RunState> g_run{RunState::none};
bool g_endRequested = false;
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    // Only async-signal-safe work here: the event loop does the rest.
    const char byte = 1;
    // A full pipe already holds a wake-up: a lost byte changes nothing.
    if (g_signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    }
}

// The signals a session ends a program with.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// SIGTERM, SIGINT and SIGHUP quit through the event loop, so the normal quit path runs and the log
// is flushed.
QSocketNotifier* installTerminationHandlers() {
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return nullptr;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t taken = ::read(g_signalPipe[0], &byte, 1);
        Logger::info(QStringLiteral("Termination signal received; quitting"));
        terminateTarvoStudio();
    });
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
    void release() {
        if (std::exchange(m_held, false)) Platform::UserDefaults::standard().releaseWrites();
    }

private:
    bool m_held = true;
};

// What the end of a run that did not return from its event loop reaches: the run's own objects
// (never destroyed then: exit() does not return to them) and the thread the run is on.
struct RunInReach {
    pthread_t thread{};
    const StartupOptions* options = nullptr;
    AppDelegate* delegate = nullptr;
    HeldStartupWrites* startupWrites = nullptr;
};
RunInReach g_reach;

// The process ends while the run's event loop runs (exit() called by Qt as its display went away, or
// by a library): said in the run log, and what the quit after the event loop does is done where it
// still can be; what cannot is said. Runs first at the exit (PrintedOutput::armEnd).
void endRunFromInside() {
    if (g_run.exchange(RunState::none) != RunState::running) return; // the run ended in order, or never ran
    if (PrintedOutput::displayLost()) {
        Logger::error(QStringLiteral("The display went away (its server or compositor ended): the application ends"));
    } else {
        Logger::error(QStringLiteral("The application is ended by Qt or a library while its event loop runs"));
    }
    // The device side is the run's thread's to end (at the exit this runs on a thread of its own).
    if (!pthread_equal(pthread_self(), g_reach.thread)) {
        Logger::error(QStringLiteral("The device side cannot be ended in order at this end "
                                     "(a running update is not aborted, the dongles are not closed)"));
    } else {
        if (g_reach.startupWrites) g_reach.startupWrites->release();
        if (g_reach.delegate) g_reach.delegate->applicationWillTerminate();
        tearDownDeviceSide();
        Logger::warning(QStringLiteral("The window and the tray item are not closed in order: the process ends without them"));
    }
    if (g_reach.options && g_reach.options->endedFromInside) g_reach.options->endedFromInside();
    Logger::flush();
}

} // namespace

void terminateTarvoStudio() {
    if (g_run == RunState::none) return;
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
            g_reach = {pthread_self(), &options, &delegate, &startupWrites};
            PrintedOutput::setEndWork(endRunFromInside);
            // Everything the run uses exists by now: the end's work runs before any of it is destroyed.
            PrintedOutput::armEnd();
            g_run = RunState::running;
            status = app.exec();
        }
        g_run = RunState::none;
        PrintedOutput::setEndWork(nullptr); // the quit below does it
        g_reach = {};
        startupWrites.release();
        delegate.applicationWillTerminate();
    }
    tearDownDeviceSide();
    Logger::flush();
    if (signalNotifier) {
        for (const int signal : kTerminationSignals) ::signal(signal, SIG_DFL);
    }
    return status;
}

#include "AppDelegate/TarvoApplication.h"

#include "AppDelegate/CommandLine.h"
#include "AppDelegate/TAWindowController.h"
#include "Config/BuildInfo.h"
#include "DeviceCenter/DeviceShutdown.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Extensions/ImageAssets.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>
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
RunInReach g_reach;

// The process ends while the run starts or while its event loop runs (exit() called by Qt as its
// display went away, or by a library, on any thread): said in the run log, and what the quit after
// the event loop does is done where it still can be; what cannot is said. The settings start-up
// held are written whatever thread this runs on. Runs first at the exit (PrintedOutput::armEnd),
// with the exit's status, or where Qt says its display went away (`status` -1): while the run
// starts, that is left to the exit, which knows the status.
bool endRunFromInside(int status) {
    if (status < 0 && g_run.load() == RunState::starting) return false;
    const RunState state = g_run.exchange(RunState::none);
    if (state == RunState::none) return true; // the run ended in order, or never ran
    if (state == RunState::starting) {
        if (PrintedOutput::displayLost()) {
            Logger::error(QStringLiteral("The display went away while the application starts (its server or compositor ended): "
                                         "the application ends with status %1")
                              .arg(status));
        } else {
            Logger::error(QStringLiteral("The application is ended by Qt or a library while it starts, with status %1").arg(status));
        }
    } else if (PrintedOutput::displayLost()) {
        Logger::error(QStringLiteral("The display went away (its server or compositor ended): the application ends"));
    } else {
        Logger::error(QStringLiteral("The application is ended by Qt or a library while its event loop runs"));
    }
    if (g_reach.startupWrites) g_reach.startupWrites->release();
    // The device side is the run's thread's to end, once the event loop runs (at the exit this runs
    // on a thread of its own).
    if (state == RunState::running && g_reach.delegate && pthread_equal(pthread_self(), g_reach.thread)) {
        g_reach.delegate->applicationWillTerminate();
        tearDownDeviceSide();
        Logger::warning(QStringLiteral("The window and the tray item are not closed in order: the process ends without them"));
    } else if (state == RunState::running || DongleManager::sharedIfCreated()) {
        Logger::error(QStringLiteral("The device side cannot be ended in order at this end "
                                     "(a running update is not aborted, the dongles are not closed)"));
    }
    if (g_reach.options && g_reach.options->endedFromInside) g_reach.options->endedFromInside();
    Logger::flush();
    return true;
}

// How a test asks the running application to call exit() as a library would, the first time its
// event loop waits once its window is first shown: "main:<status>" on the main thread,
// "thread:<status>" on a thread of its own while the main thread goes on. Test-only: read (and
// removed) once at start.
struct ExitForTests {
    bool onMainThread = true;
    int status = -1; // -1: none asked for
};
ExitForTests takeExitForTests() {
    const QByteArray asked = qgetenv("TARVO_EXIT_WHEN_SHOWN_FOR_TESTS");
    qunsetenv("TARVO_EXIT_WHEN_SHOWN_FOR_TESTS");
    const qsizetype colon = asked.indexOf(':');
    if (colon < 0) return {};
    bool ok = false;
    const int status = asked.mid(colon + 1).toInt(&ok);
    if (!ok || status < 0 || status > 255) return {};
    return {asked.left(colon) != "thread", status};
}

// Calls exit() as a library would, the first time the event loop waits once the window is shown
// (the test of the end above).
class ExitWhenShownForTests {
public:
    explicit ExitWhenShownForTests(ExitForTests asked) : m_asked(asked) {}
    bool asked() const { return m_asked.status >= 0; }
    void windowShown() { m_shown = true; }
    void onIdle() {
        if (!m_shown || m_asked.status < 0) return;
        const ExitForTests asked = std::exchange(m_asked, {});
        if (asked.onMainThread) std::exit(asked.status);
        std::thread([status = asked.status] { std::exit(status); }).detach();
    }

private:
    ExitForTests m_asked;
    bool m_shown = false;
};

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
    // From here an exit (a library's, Xlib's as the display goes away) says why and ends the process
    // at once (PrintedOutput::setEndWork), before the end reaches anything of the run.
    g_reach = {pthread_self(), &options, nullptr, &startupWrites};
    PrintedOutput::setEndWork(endRunFromInside);
    PrintedOutput::armEnd();
    AppDelegate delegate(options.delegate);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&instance, &Platform::SingleInstance::activationRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(); });

    int status = 0;
    ExitWhenShownForTests exitForTests(takeExitForTests());
    {
        TAWindowController window;
        bool first = true;
        // Heard from the event loop once the window is up, so the hook may drive the window at once.
        QObject::connect(&window, &TAWindowController::shown, &window, [&window, &first, &options, &startupWrites, &exitForTests] {
            if (!first) return;
            first = false;
            Logger::info(QStringLiteral("The window shows"));
            QMetaObject::invokeMethod(&window, [&startupWrites] { startupWrites.release(); }, Qt::QueuedConnection);
            if (options.windowShown) options.windowShown(window);
            exitForTests.windowShown();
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
            g_reach.delegate = &delegate;
            if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(); dispatcher && exitForTests.asked()) {
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window, [&exitForTests] { exitForTests.onIdle(); });
            }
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

#include "AppDelegate/TarvoApplication.h"

#include "AppDelegate/TAWindowController.h"
#include "Config/BuildInfo.h"
#include "DeviceCenter/DeviceShutdown.h"
#include "Platform/SingleInstance.h"
#include "Stability/Logger.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    // Only async-signal-safe work here: the event loop does the rest.
    const char byte = 1;
    // A full pipe already holds a wake-up: a lost byte changes nothing.
    if (g_signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    }
}

// SIGTERM and SIGINT quit through the event loop, so the normal quit path runs and the log is flushed.
QSocketNotifier* installTerminationHandlers() {
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return nullptr;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t taken = ::read(g_signalPipe[0], &byte, 1);
        Logger::info(QStringLiteral("Termination signal received; quitting"));
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

} // namespace

int runTarvoStudio(QApplication& app, const StartupOptions& options) {
    QApplication::setApplicationName(QStringLiteral("Tarvo Studio"));
    QApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildInfo::kShortVersion));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(BuildInfo::kBundleId));

    Platform::SingleInstance instance(options.instanceName);
    if (!instance.becomePrimary()) return 0;

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (options.handleTerminationSignals) signalNotifier.reset(installTerminationHandlers());

    AppDelegate delegate(options.delegate);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&instance, &Platform::SingleInstance::activationRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(); });

    int status = 0;
    {
        TAWindowController window;
        bool first = true;
        QObject::connect(&window, &TAWindowController::shown, &window, [&window, &first, &options] {
            if (!first) return;
            first = false;
            if (options.windowShown) options.windowShown(window);
        });
        window.show();
        status = app.exec();
        delegate.applicationWillTerminate();
    }
    tearDownDeviceSide();
    Logger::flush();
    if (signalNotifier) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
    }
    return status;
}

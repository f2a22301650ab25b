// The tests' build of the application program (tarvo-studio-ends): the application's own run
// (tarvoStudioMain), ended the way a test asks, at the moment it names, as a library, the session or
// a lost display would. Read from TARVO_END_FOR_TESTS, as "<moment>:<number>":
//   application    exit(number) while the application object is made
//   before-run     exit(number) once it is made, before the run starts
//   display-early  Qt's X plugin's word that its connection broke, then exit(number), before the run
//   main, thread   exit(number) on the main thread, or on another, once the window shows
//   main-held      exit(number) on the main thread once the window shows, its end's work then held
//                  for good (as by a device that does not answer)
//   writer, reader exit(number) on the run log's writer or reader thread, once the window shows;
//                  what the main thread prints then must still reach the run log
//   busy           the main thread kept busy once the window shows (the number is not used)
//   busy-for       SIGTERM sent to the process once the window shows, the main thread then kept
//                  busy for `number` ms: the quit and the busy end 5 s after the signal cross
//   terminate-twice  SIGTERM twice once the window shows, and SIGTERM and SIGINT again as the exit
//                  handlers run
//   connect-gone   as Qt connects to the display: the X server (process id `number`) killed and gone
//                  before Qt's connection is made
//   connect-lost   the same, just after Qt's connection is made (Qt reads the replies of a server
//                  that has gone)
//   connect-refused  Qt's connection refused although the display opens (a server gone and
//                  started again in its place between Qt's attempt and the application's check)
#include "AppDelegate/TAWindowController.h"
#include "AppDelegate/TarvoApplication.h"
#include "Stability/Logger.h"
#include "support/RunLogThreadExit.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Asked {
    QByteArray moment;
    int number = 0;
};

Asked asked() {
    static const Asked once = [] {
        const QByteArray text = qgetenv("TARVO_END_FOR_TESTS");
        qunsetenv("TARVO_END_FOR_TESTS");
        const qsizetype colon = text.indexOf(':');
        return Asked{text.left(colon), colon < 0 ? 0 : text.mid(colon + 1).toInt()};
    }();
    return once;
}

// Lines printed, not yet written, as the process ends.
void printAsTheEndComes() {
    for (int i = 0; i < 100; ++i) std::fprintf(stderr, "printed as the end comes %d\n", i);
    std::fflush(stderr);
}

void keepBusyFor(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        volatile double work = 0;
        for (int i = 0; i < 10000; ++i) work = work + i;
    }
}

// What the case does the first time the event loop waits once the window shows.
void onceShown(const Asked& a) {
    if (a.moment == "main" || a.moment == "main-held") std::exit(a.number);
    if (a.moment == "thread") std::thread([status = a.number] { std::exit(status); }).detach();
    if (a.moment == "writer" || a.moment == "reader") {
        const bool writer = a.moment == "writer";
        RunLogThreadExit::ask(writer, a.number);
        printAsTheEndComes();
        // The writer takes it as it next writes, the reader as it next waits: a line now and then
        // until the process has ended.
        auto* again = new QTimer;
        QObject::connect(again, &QTimer::timeout, [writer] {
            if (writer) Logger::info(QStringLiteral("The writer is asked to end the process"));
            else std::fprintf(stderr, "the reader is asked to end the process\n");
            std::fflush(stderr);
        });
        again->start(50);
    }
    if (a.moment == "busy") {
        Logger::info(QStringLiteral("The main thread is kept busy"));
        Logger::flush();
        keepBusyFor(std::chrono::minutes(2));
    }
    if (a.moment == "busy-for") {
        Logger::info(QStringLiteral("The main thread is kept busy for %1 ms after a termination signal").arg(a.number));
        ::kill(::getpid(), SIGTERM);
        keepBusyFor(std::chrono::milliseconds(a.number));
    }
    if (a.moment == "terminate-twice") {
        // Registered last, run first of the exit handlers the C library runs.
        std::atexit([] {
            ::kill(::getpid(), SIGTERM);
            ::kill(::getpid(), SIGINT);
        });
        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGTERM);
    }
}

// While the application object is made (Qt calls it once its event dispatcher exists).
void whileTheApplicationIsMade() {
    if (const Asked a = asked(); a.moment == "application") std::exit(a.number);
}

// True once nobody answers on the local X display `display` (":N") any more.
bool displayGone(const char* display) {
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    if (!colon) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", std::atoi(colon + 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool gone = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return gone;
}

// The X server (process `pid`) killed, and waited for until its display no longer answers.
void endTheServer(pid_t pid, const char* display) {
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 3000 && !displayGone(display); ++i) ::usleep(10'000);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(whileTheApplicationIsMade)

// Qt's connection to the X display (Xlib's and Qt's X plugin's, through the dynamic linker, which
// finds the program's own first: exported from it). The application's own checks open libxcb
// themselves and are not seen here.
extern "C" void* xcb_connect(const char* display, int* screen) {
    using Connect = void* (*)(const char*, int*);
    static const Connect libraryConnect = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "xcb_connect"));
    static bool first = true;
    const char* name = display && *display ? display : std::getenv("DISPLAY");
    const Asked a = asked();
    if (!std::exchange(first, false)) return libraryConnect(display, screen);
    if (a.moment == "connect-gone") endTheServer(a.number, name);
    if (a.moment == "connect-refused") return libraryConnect("no-such-display-for-tests:", screen);
    void* connection = libraryConnect(display, screen);
    if (a.moment == "connect-lost") endTheServer(a.number, name);
    return connection;
}

int main(int argc, char* argv[]) {
    return tarvoStudioMain(argc, argv, [](StartupOptions& options) {
        const Asked a = asked();
        if (a.moment == "before-run") std::exit(a.number);
        if (a.moment == "display-early") {
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::exit(a.number);
        }
        if (a.moment.isEmpty()) return;
        if (a.moment == "main-held") {
            options.endedFromInside = [] {
                for (;;) ::pause();
            };
        }
        options.windowShown = [a](TAWindowController& window) {
            QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            if (!dispatcher) return;
            auto* done = new bool(false);
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window, [a, done] {
                if (std::exchange(*done, true)) return;
                onceShown(a);
            });
        };
    });
}

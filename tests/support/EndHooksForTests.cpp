#include "support/EndHooksForTests.h"

#include "AppDelegate/TAWindowController.h"
#include "Stability/Logger.h"
#include "Stability/RunLogWriter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

struct Asked {
    QByteArray moment;
    int status = 0;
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

// What the case does the first time the event loop waits once the window shows.
void onceShown(const Asked& a) {
    if (a.moment == "main") std::exit(a.status);
    if (a.moment == "thread") std::thread([status = a.status] { std::exit(status); }).detach();
    if (a.moment == "writer" || a.moment == "reader") {
        const bool writer = a.moment == "writer";
        RunLogWriter::exitOnThreadForTesting(writer, a.status);
        printAsTheEndComes();
        // The writer takes it at the next line it writes, the reader as it next wakes up: a line
        // now and then until the process has ended.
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
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < until) {
            volatile double work = 0;
            for (int i = 0; i < 100000; ++i) work = work + i;
        }
    }
}

// While the application object is made (Qt calls it once its event dispatcher exists).
void whileTheApplicationIsMade() {
    if (const Asked a = asked(); a.moment == "application") std::exit(a.status);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(whileTheApplicationIsMade)

void EndHooksForTests::beforeTheRun(StartupOptions& options) {
    const Asked a = asked();
    if (a.moment == "before-run") std::exit(a.status);
    if (a.moment == "display-early") {
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        std::exit(a.status);
    }
    if (a.moment.isEmpty()) return;
    options.windowShown = [a](TAWindowController& window) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) return;
        auto* done = new bool(false);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &window, [a, done] {
            if (std::exchange(*done, true)) return;
            onceShown(a);
        });
    };
}

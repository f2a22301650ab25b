#include "support/TestUtil.h"

#include "Manager/FirmwareDownloader.h"
#include "Platform/Dispatch.h"
#include "Stability/PrintedOutput.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <algorithm>
#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARVO_TEST_ASAN 1
#endif
#ifdef TARVO_TEST_ASAN
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace TestUtil {

namespace {
// A wait that spends the whole patience is a check that failed (or a wait used where the test only
// means to let time pass): say so, with where it was, so the test's output points at it. Shorter
// bounds are the tests' own, chosen to see that nothing comes, and say nothing.
bool gaveUp(const char* what, int timeoutMs) {
    if (timeoutMs < kPatienceMs) return false;
    std::fprintf(stderr, "TestUtil: %s gave up after %d ms\n", what, timeoutMs);
#ifdef TARVO_TEST_ASAN
    __sanitizer_print_stack_trace();
#endif
    return false;
}
} // namespace

void processEvents() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool flushRunLog(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!PrintedOutput::flush()) {
        if (deadline.hasExpired()) return gaveUp("the run log's flush", timeoutMs);
        QThread::msleep(20);
    }
    return true;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done() || gaveUp("a wait", timeoutMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

namespace {
// The fake clock still has timers to run: a step on it makes time pass for something. (Without a
// fake clock installed the steps are the caller's own, and as many as `fakeLimit` allows.)
bool clockHasWork() {
    auto* fake = dynamic_cast<FakeScheduler*>(&Platform::Scheduler::instance());
    return !fake || fake->pendingTimers() > 0;
}
} // namespace

bool pumpUntil(const std::function<void(double)>& advance, const std::function<bool()>& done, double fakeLimit,
               double step, int sliceMs) {
    // Real time spent waiting for real work alone: a step the clock takes while it has timers to
    // run is time the test asked to pass, a bounded number of steps, not time waited.
    qint64 waitedMs = 0;
    double passed = 0;
    QElapsedTimer lap;
    while (!done()) {
        if (waitedMs >= kPatienceMs) return done() || gaveUp("a wait on the fake clock", kPatienceMs);
        const bool clockRuns = passed < fakeLimit;
        const bool waiting = !clockRuns || !clockHasWork();
        lap.start();
        if (clockRuns) {
            advance(step);
            passed += step;
        }
        waitUntil(done, sliceMs);
        if (waiting) waitedMs += lap.elapsed();
    }
    return true;
}

void runClock(const std::function<void(double)>& advance, double seconds, double step, int sliceMs) {
    for (double passed = 0; passed < seconds; passed += step) {
        advance(step);
        waitUntil([] { return false; }, sliceMs);
    }
}

namespace {
// A reply the application's network access has not finished yet (its managers live under the
// application object).
bool anyReplyOpen() {
    QObject* app = QCoreApplication::instance();
    if (!app) return false;
    for (const QNetworkAccessManager* manager : app->findChildren<QNetworkAccessManager*>()) {
        for (const QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
            if (!reply->isFinished()) return true;
        }
    }
    return false;
}
} // namespace

bool waitForAnswers(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (!waitUntil([] { return !anyReplyOpen(); }, int(std::max<qint64>(0, deadline.remainingTime())))) return false;
        // An answer's handling may send the next request: settled only when none opened meanwhile.
        processEvents();
        if (!anyReplyOpen()) return true;
    }
}

bool answersPending() { return anyReplyOpen(); }

bool settleOnClock(const std::function<void(double)>& advance, double seconds, double step) {
    QDeadlineTimer deadline(kPatienceMs);
    for (;;) {
        for (double passed = 0; passed < seconds - 1e-9; passed += step) {
            advance(step);
            waitUntil([] { return false; }, 4);
        }
        if (!anyReplyOpen()) return true;
        if (deadline.hasExpired() || !waitForAnswers(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (deadline.hasExpired()) gaveUp("a wait for the answers on the fake clock", kPatienceMs);
            return false;
        }
    }
}

namespace {
// A request of the application's network access (its requests to the backend, its package
// downloads) still under way that the fake backend is not keeping back on purpose: each request
// kept back there answers for one open request to its path.
bool requestUnderWay() {
    QObject* app = QCoreApplication::instance();
    if (!app) return false;
    QStringList open;
    for (const QUrl& url : FirmwareDownloader::transfersUnderWay()) open.append(url.path());
    for (const QNetworkAccessManager* manager : app->findChildren<QNetworkAccessManager*>()) {
        for (const QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
            if (!reply->isFinished()) open.append(reply->url().path());
        }
    }
    if (open.isEmpty()) return false;
    for (const QString& kept : FakeBackend::keptBackPaths()) open.removeOne(kept);
    return !open.isEmpty();
}
} // namespace

bool realWorkPending() { return Platform::SerialQueue::outstandingTasks() > 0 || requestUnderWay(); }

bool waitForRealWork(int timeoutMs) {
    if (!realWorkPending()) return true;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (realWorkPending()) {
            if (deadline.hasExpired()) {
                if (timeoutMs >= kPatienceMs) {
                    std::fprintf(stderr, "TestUtil: %zu tasks on serial queues, a request under way: %s\n",
                                 Platform::SerialQueue::outstandingTasks(), requestUnderWay() ? "yes" : "no");
                }
                return gaveUp("a wait for real work", timeoutMs);
            }
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (realWorkPending()) QThread::usleep(200);
        }
        // What the work handed back to the main thread is delivered before time moves on; that
        // may start more.
        processEvents();
        if (!realWorkPending()) return true;
    }
}

QString tempRoot() { return qEnvironmentVariable("TARVO_TEST_ROOT"); }

QString filesText(const QString& folder, const QString& pattern) {
    QString text;
    QDirIterator files(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    return text;
}

} // namespace TestUtil

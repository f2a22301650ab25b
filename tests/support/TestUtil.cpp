#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done() || gaveUp("a wait", timeoutMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool pumpUntil(const std::function<void(double)>& advance, const std::function<bool()>& done, double fakeLimit,
               double step, int sliceMs) {
    QDeadlineTimer deadline(kPatienceMs);
    double passed = 0;
    while (!done()) {
        if (deadline.hasExpired()) return done() || gaveUp("a wait on the fake clock", kPatienceMs);
        if (passed < fakeLimit) {
            advance(step);
            passed += step;
        }
        waitUntil(done, sliceMs);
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

QString tempRoot() { return qEnvironmentVariable("TARVO_TEST_ROOT"); }

} // namespace TestUtil

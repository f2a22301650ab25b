#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace TestUtil {

void processEvents() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QString tempRoot() { return qEnvironmentVariable("TARVO_TEST_ROOT"); }

} // namespace TestUtil

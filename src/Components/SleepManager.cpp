#include "Components/SleepManager.h"

#include "Platform/Dispatch.h"
#include "Platform/SleepInhibitor.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <memory>
#include <mutex>

namespace {
const QString kReason = QStringLiteral("Performing OTA task");

// The D-Bus calls block for up to two seconds each when a desktop service is slow, so they run on a
// queue of their own, never on the main thread. `requested` is the caller's view (main thread); the
// inhibitor and its id belong to the queue.
struct Held {
    std::mutex mutex;
    std::unique_ptr<Platform::SleepInhibitor> inhibitor; // the queue only
    quint32 id = 0;                                       // under mutex
    quint32 nextId = 0;                                   // the queue only
    bool requested = false;                               // main thread
    bool quitHooked = false;                              // main thread
};

Held& held() {
    static Held h; // destroyed at exit: whatever is still held is released then
    return h;
}

Platform::SerialQueue& queue() {
    static Platform::SerialQueue q(QStringLiteral("sleep.inhibit.queue"));
    return q;
}

void acquire(const QString& who) {
    Held& h = held();
    if (h.inhibitor) {
        // Already held: the display stays awake on the inhibition taken before.
        Logger::verbose(QStringLiteral("已阻止睡眠: ") + kReason);
        return;
    }
    // Not held, also when an earlier request failed: this request asks the desktop again, and the
    // log says what it answered.
    h.inhibitor = Platform::SleepInhibitor::acquire(who, kReason);
    if (!h.inhibitor) {
        Logger::verbose(QStringLiteral("无法阻止睡眠"));
        return;
    }
    const quint32 id = ++h.nextId == 0 ? ++h.nextId : h.nextId;
    {
        std::lock_guard lock(h.mutex);
        h.id = id;
    }
    Logger::verbose(QStringLiteral("已阻止睡眠: ") + kReason);
    // Half of it: the line after the success says which half the desktop refused.
    if (!h.inhibitor->holdsScreenSaverCookie())
        Logger::verbose(QStringLiteral("Sleep inhibit: the screen saver was not inhibited, only the logind lock is held"));
    else if (!h.inhibitor->holdsLogindLock())
        Logger::verbose(QStringLiteral("Sleep inhibit: logind gave no lock, only the screen saver is inhibited"));
}

void release() {
    Held& h = held();
    if (!h.inhibitor) return;
    const bool ok = h.inhibitor->release();
    h.inhibitor.reset();
    {
        std::lock_guard lock(h.mutex);
        h.id = 0;
    }
    Logger::verbose(ok ? QStringLiteral("已释放睡眠限制") : QStringLiteral("无法释放睡眠限制"));
}
} // namespace

void SleepManager::preventSleep() {
    Held& h = held();
    // A second request while one is held keeps that one rather than take another that the first
    // would leak behind; the queue tells the two apart, as only it knows whether one is held.
    h.requested = true;
    if (!h.quitHooked && QCoreApplication::instance()) {
        // Released while the event loop and the buses are still up, not in static destruction; the
        // quit waits for it.
        h.quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(), [] {
            SleepManager::allowSleep();
            SleepManager::waitForPendingWork();
        });
    }
    queue().async([who = QCoreApplication::applicationName()] { acquire(who); });
}

void SleepManager::allowSleep() {
    Held& h = held();
    if (!h.requested) return;
    h.requested = false;
    queue().async([] { release(); });
}

quint32 SleepManager::assertionID() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    return h.id;
}

void SleepManager::waitForPendingWork() { queue().sync([] {}); }

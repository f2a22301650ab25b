#include "Components/SleepManager.h"

#include "Platform/SleepInhibitor.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <memory>

namespace {
const QString kReason = QStringLiteral("Performing OTA task");

struct Held {
    std::unique_ptr<Platform::SleepInhibitor> inhibitor;
    quint32 id = 0;
    quint32 nextId = 0;
    bool quitHooked = false;
};

Held& held() {
    static Held h; // destroyed at exit: whatever is still held is released then
    return h;
}
} // namespace

void SleepManager::preventSleep() {
    Held& h = held();
    if (h.inhibitor) {
        // Already held: keep it rather than take a second one that the first would leak behind.
        Logger::verbose(QStringLiteral("已阻止睡眠: ") + kReason);
        return;
    }
    h.inhibitor = Platform::SleepInhibitor::acquire(QCoreApplication::applicationName(), kReason);
    if (!h.inhibitor) {
        h.id = 0;
        Logger::verbose(QStringLiteral("无法阻止睡眠"));
        return;
    }
    h.id = ++h.nextId == 0 ? ++h.nextId : h.nextId;
    if (!h.quitHooked && QCoreApplication::instance()) {
        // Released while the event loop and the buses are still up, not in static destruction.
        h.quitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [] { SleepManager::allowSleep(); });
    }
    Logger::verbose(QStringLiteral("已阻止睡眠: ") + kReason);
}

void SleepManager::allowSleep() {
    Held& h = held();
    if (h.id == 0 || !h.inhibitor) return;
    const bool ok = h.inhibitor->release();
    h.inhibitor.reset();
    h.id = 0;
    Logger::verbose(ok ? QStringLiteral("已释放睡眠限制") : QStringLiteral("无法释放睡眠限制"));
}

quint32 SleepManager::assertionID() { return held().id; }

#include "DeviceCenter/DeviceShutdown.h"

#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Manager/TVOTAManager.h"
#include "Stability/Logger.h"

#include <QCoreApplication>

void tearDownDeviceSide() {
    // 1. An update in progress tells the device to abort and the dongle to leave OTA mode.
    if (TVOTAManager* ota = TVOTAManager::sharedIfCreated()) ota->abortForQuit();

    auto manager = DongleManager::sharedIfCreated();
    if (!manager) return;
    // 2. What is queued for the dongles goes out now, while their interfaces are open.
    for (const auto& dongle : manager->dongles()) {
        if (dongle) dongle->flushWrites();
    }
    // 3. The dongles close their interfaces and the manager stops discovery while the logger and the
    // HID backend still exist; work already queued for the main thread may hold the last reference
    // to a dongle, so it runs now rather than after main() has returned.
    Logger::info(QStringLiteral("Closing %1 dongle(s) before quitting").arg(manager->dongles().size()));
    manager.reset();
    DongleManager::resetShared();
    if (QCoreApplication::instance()) {
        for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
    }
}

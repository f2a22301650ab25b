#include "DeviceCenter/DeviceShutdown.h"

#include "DeviceCenter/Dongle/DongleManager.h"

void tearDownDeviceSide() {
    if (DongleManager::sharedIfCreated()) DongleManager::resetShared();
}

#pragma once
#include "GaiaOTA/Base/GaiaDeviceConnectionChannel.h"
#include "GaiaOTA/UpdateState.h"

#include <QByteArray>

// What an updater writes to and what the engine reports to: the host's link to one device.
// Updaters call only `sendData`; the engine calls the other two. All calls come on the main thread.
class GaiaDeviceConnectionProtocol {
public:
    virtual ~GaiaDeviceConnectionProtocol() = default;
    // Hands one payload to the device; no result is expected.
    virtual void sendData(GaiaDeviceConnectionChannel channel, const QByteArray& payload) = 0;
    virtual void upgradeProgress(float percent) = 0;
    virtual void upgradeStateUpdate(const UpdateState& state) = 0;
};

#pragma once
#include <QString>

// The identity of a device, as carried by the engine's plug-in notification.
class GaiaDeviceIdentifierProtocol {
public:
    virtual ~GaiaDeviceIdentifierProtocol() = default;
    virtual QString id() const = 0;
    // A human-readable name and the transport address, when the host knows them.
    virtual QString name() const { return QString(); }
    virtual QString address() const { return QString(); }
};

#pragma once
#include "GaiaOTA/Base/ConnectionKinds.h"
#include "GaiaOTA/UpdateState.h"

#include <QByteArray>
#include <optional>

// The engine as its owner drives it. All calls on the main thread.
class GaiaManagerUpdaterProtocol {
public:
    virtual ~GaiaManagerUpdaterProtocol() = default;
    virtual UpdateState updateState() const = 0;
    virtual bool isUpdating() const = 0;
    virtual bool restartUpdateAfterConnection() const = 0;
    virtual double percentProgress() const = 0;
    virtual double timeRemaining() const = 0;
    // One complete frame from the device.
    virtual void dataReceived(const QByteArray& data) = 0;
    virtual void startUpdate(const std::optional<QByteArray>& fileData) = 0;
    virtual void abort() = 0;
    virtual void commitConfirm(bool value) = 0;
    virtual void confirmForceUpgradeResponse(bool value) = 0;
    virtual void commitTransferRequired(UpdateCommitOptions value) = 0;
    virtual void batteryWarningConfirmed() = 0;
    virtual void pause() = 0;
    virtual void unpause() = 0;
};

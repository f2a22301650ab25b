#pragma once
#include "GaiaOTA/Base/ConnectionKinds.h"
#include "GaiaOTA/GaiaDeviceConnectionProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// Everything of an upgrade that depends on the transport: it turns the engine's abstract requests
// into bytes for the connection and classifies the device's command numbers. An updater holds its
// connection strongly and lives as long as the engine's current upgrade.
class GaiaDeviceUpdaterProtocol {
public:
    explicit GaiaDeviceUpdaterProtocol(std::shared_ptr<GaiaDeviceConnectionProtocol> connection)
        : m_connection(std::move(connection)) {}
    virtual ~GaiaDeviceUpdaterProtocol() = default;

    bool dataPacketsRequireACKs() const { return m_dataPacketsRequireACKs; }
    void setDataPacketsRequireACKs(bool on) { m_dataPacketsRequireACKs = on; }

    virtual bool isSetDataEndpointModeCommand(quint16 command) const = 0;
    // Connect, disconnect, control, register, get, cancel or event notification (not the data
    // endpoint mode).
    bool isUpgradeCommand(quint16 command) const;
    virtual bool isUpgradeConnectCommand(quint16 command) const = 0;
    virtual bool isUpgradeDisconnectCommand(quint16 command) const = 0;
    virtual bool isUpgradeControlCommand(quint16 command) const = 0;
    virtual bool isRegisterNotificationCommand(quint16 command) const = 0;
    virtual bool isGetNotificationCommand(quint16 command) const = 0;
    virtual bool isCancelNotificationCommand(quint16 command) const = 0;
    virtual bool isEventNotificationCommand(quint16 command) const = 0;
    virtual bool isVMUpgradeProtocolPacket(quint8 notificationID) const = 0;

    virtual void getDataEndpointMode() = 0;
    virtual void setDataEndpointMode(bool on) = 0;
    virtual void registerForUpgradeNotifications() = 0;
    virtual void cancelUpgradeNotificationRegistration() = 0;
    virtual void vmUpgradeConnect() = 0;
    virtual void vmUpgradeDisconnect() = 0;
    virtual void vmUpgradeAbort() = 0;
    virtual void vmUpgradeStartDataRequest() = 0;
    virtual void vmUpgradeStartRequest() = 0;
    // Both send bytes 12 to 15 of the 16-byte digest.
    virtual void vmUpgradeSyncRequest(const QByteArray& md5) = 0;
    virtual void vmUpgradeIsValidationDoneRequest(const QByteArray& md5) = 0;
    virtual void vmUpgradeTransferConfirmRequest(UpdateCommitOptions reply) = 0;
    virtual void vmUpgradeUpdateComplete() = 0;
    virtual void vmUpgradeRequestIsSilentCommitAvailable() = 0;
    virtual void vmUpgradeCommitConfirmRequest(bool reply) = 0;
    virtual void vmUpgradeConfirmError(quint16 errorCode) = 0;
    // The complete transport message of one UPGRADE_DATA packet, not sent.
    virtual QByteArray vmUpgradeDataPacket(QByteArrayView bytes, bool moreComing) const = 0;
    // Sends a message made by vmUpgradeDataPacket unchanged on the data channel.
    virtual void vmUpgradeSendPreformedDataPacketViaGaia(const QByteArray& packet) = 0;

    const std::shared_ptr<GaiaDeviceConnectionProtocol>& connection() const { return m_connection; }

protected:
    std::shared_ptr<GaiaDeviceConnectionProtocol> m_connection;
    bool m_dataPacketsRequireACKs = false;
};

/*
 * Gives the upgrade's steps their version 3 numbers and reads raw numbers back. commandFromRaw()
 * and eventFromRaw() yield an enumerator or nothing, while the predicates answer for code that
 * sees only the base class. Commands and events are numbered separately, so a caller must know
 * which kind it holds: 0 is vmUpgradeConnect as a command and vmUpgradeProtocolPacket as an event.
 */
#pragma once
#include "GaiaOTA/GaiaDeviceUpdaterProtocol.h"
#include "GaiaOTA/V3/GaiaDeviceQCPluginFeatureID.h"

#include <optional>

// The upgrade over GAIA version 3: the core feature negotiates the transport and registers for
// notifications; the upgrade feature's command 2 carries the protocol's messages.
class GaiaV3Updater final : public GaiaDeviceUpdaterProtocol {
public:
    enum class Commands : quint16 {
        vmUpgradeConnect = 0,
        vmUpgradeDisconnect = 1,
        vmUpgradeControl = 2,
        getDataEndPointMode = 3,
        setDataEndPointMode = 4,
        getTransportLength = 0x0C,
        setTransportVersion = 0x0D,
    };
    // A number without an enumerator comes back empty, not as an unnamed Commands value. The
    // numbers have a gap: 4 gives setDataEndPointMode, 5 to 0x0B give nothing, 0x0C gives
    // getTransportLength. A new enumerator must be added to this test too.
    static std::optional<Commands> commandFromRaw(quint16 raw) {
        if (raw <= 4 || raw == 0x0C || raw == 0x0D) return static_cast<Commands>(raw);
        return std::nullopt;
    }
    enum class Events : quint8 { vmUpgradeProtocolPacket = 0, vmUpgradeStopRequest = 1, vmUpgradeStartRequest = 2 };
    // The enumerators run from 0 without a gap and raw is unsigned, so the upper bound is enough:
    // 2 converts, 3 gives nothing.
    static std::optional<Events> eventFromRaw(quint8 raw) {
        if (raw <= 2) return static_cast<Events>(raw);
        return std::nullopt;
    }

    explicit GaiaV3Updater(std::shared_ptr<GaiaDeviceConnectionProtocol> connection)
        : GaiaDeviceUpdaterProtocol(std::move(connection)) {}

    bool isSetDataEndpointModeCommand(quint16 c) const override { return c == 4; }
    bool isUpgradeConnectCommand(quint16 c) const override { return c == 0; }
    bool isUpgradeDisconnectCommand(quint16 c) const override { return c == 1; }
    bool isUpgradeControlCommand(quint16 c) const override { return c == 2; }
    // 7 is no enumerator of Commands: commandFromRaw(7) is empty, and the number is recognised
    // here instead.
    bool isRegisterNotificationCommand(quint16 c) const override { return c == 7; }
    // These three answer false whatever the number, so a branch that depends on them is not
    // entered with this updater.
    bool isGetNotificationCommand(quint16) const override { return false; }
    bool isCancelNotificationCommand(quint16) const override { return false; }
    bool isEventNotificationCommand(quint16) const override { return false; }
    bool isVMUpgradeProtocolPacket(quint8 id) const override { return id == 0; }

    void getDataEndpointMode() override;
    void setDataEndpointMode(bool on) override;
    void registerForUpgradeNotifications() override;
    void cancelUpgradeNotificationRegistration() override;
    void vmUpgradeConnect() override;
    void vmUpgradeDisconnect() override;
    void vmUpgradeAbort() override;
    void vmUpgradeStartDataRequest() override;
    void vmUpgradeStartRequest() override;
    void vmUpgradeSyncRequest(const QByteArray& md5) override;
    void vmUpgradeIsValidationDoneRequest(const QByteArray& md5) override;
    void vmUpgradeTransferConfirmRequest(UpdateCommitOptions reply) override;
    void vmUpgradeUpdateComplete() override;
    void vmUpgradeRequestIsSilentCommitAvailable() override;
    void vmUpgradeCommitConfirmRequest(bool reply) override;
    void vmUpgradeConfirmError(quint16 errorCode) override;
    QByteArray vmUpgradeDataPacket(QByteArrayView bytes, bool moreComing) const override;
    void vmUpgradeSendPreformedDataPacketViaGaia(const QByteArray& packet) override;

    // Transport set-up, before the upgrade starts.
    void setTransportVersion();
    void getTransportLength();
    void vmUpgradeTransferComplete();
    void vmUpgradeTransferAborted();

private:
    void send(GaiaDeviceQCPluginFeatureID feature, quint16 command, const QByteArray& payload = {});
    void sendControl(const QByteArray& message);
};

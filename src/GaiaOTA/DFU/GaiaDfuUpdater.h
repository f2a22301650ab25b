#pragma once
#include "GaiaOTA/GaiaDeviceUpdaterProtocol.h"

#include <optional>

// The upgrade of a dongle's own firmware: the protocol's messages go bare to the firmware
// interface (`dfu`, and the short report `dfu63` for the dongle's own sync and clean commands).
// The connect and reconnect sequences are paced on the Scheduler from the main queue; the call
// that starts one returns at once.
class GaiaDfuUpdater final : public GaiaDeviceUpdaterProtocol, public std::enable_shared_from_this<GaiaDfuUpdater> {
public:
    enum class Commands : quint8 { syncCfm = 0x00, sync = 0x02, clean = 0x07, startConnect = 0x19, startConnectCfm = 0x1A };
    static std::optional<Commands> commandFromRaw(quint8 raw) {
        switch (raw) {
        case 0x00: case 0x02: case 0x07: case 0x19: case 0x1A: return static_cast<Commands>(raw);
        default: return std::nullopt;
        }
    }
    enum class Events : quint8 { vmUpgradeProtocolPacket = 0x12 };
    static std::optional<Events> eventFromRaw(quint8 raw) {
        return raw == 0x12 ? std::optional(Events::vmUpgradeProtocolPacket) : std::nullopt;
    }

    explicit GaiaDfuUpdater(std::shared_ptr<GaiaDeviceConnectionProtocol> connection)
        : GaiaDeviceUpdaterProtocol(std::move(connection)) {}

    bool isSetDataEndpointModeCommand(quint16) const override { return false; }
    bool isUpgradeConnectCommand(quint16) const override { return false; }
    bool isUpgradeDisconnectCommand(quint16) const override { return false; }
    bool isUpgradeControlCommand(quint16) const override { return false; }
    bool isRegisterNotificationCommand(quint16) const override { return false; }
    bool isGetNotificationCommand(quint16) const override { return false; }
    bool isCancelNotificationCommand(quint16) const override { return false; }
    bool isEventNotificationCommand(quint16) const override { return false; }
    bool isVMUpgradeProtocolPacket(quint8) const override { return true; }

    void getDataEndpointMode() override {}
    void setDataEndpointMode(bool) override {}
    void registerForUpgradeNotifications() override {}
    void cancelUpgradeNotificationRegistration() override {}
    // sync, startConnect, clean, sync, abort; spaced 0.01 s, 0.01 s, 0.1 s, 0.01 s.
    void vmUpgradeConnect() override;
    void vmUpgradeDisconnect() override {}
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

    // After the dongle restarted: sync, then 0.1 s later the sync request with the stored digest
    // (skipped when no digest was ever sent: there is nothing to resume).
    void vmUpgradeReconnect();

    bool isStartConnecting() const { return m_isStartConnecting; }
    void setIsStartConnecting(bool on) { m_isStartConnecting = on; }
    const std::optional<QByteArray>& fileMd5() const { return m_fileMd5; }

private:
    void sendControl(const QByteArray& message, bool logIt = true);
    void sendCommand(Commands command);

    bool m_isStartConnecting = false;
    std::optional<QByteArray> m_fileMd5;
};

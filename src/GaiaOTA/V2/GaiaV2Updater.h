/*
 * Declares the version 2 form of the updater interface, which lets its user run an upgrade without
 * knowing command numbers. The predicates classify the command and event numbers of incoming
 * packets, while the remaining overrides send requests or prepare data frames. The connection
 * passed to the constructor is handed to the base class, and this class adds no state of its own.
 */
#pragma once
#include "GaiaOTA/GaiaDeviceUpdaterProtocol.h"
#include "GaiaOTA/UpdateEnums.h"

#include <optional>

// The upgrade over GAIA version 2: control messages inside command 0x0642 on the command channel,
// data packets inside the same command on the data channel.
class GaiaV2Updater final : public GaiaDeviceUpdaterProtocol {
public:
    // The values are the 16-bit command numbers as they stand in the frame, without the
    // acknowledgement bit. commandFromRaw() repeats them, so both lists must change together.
    enum class Commands : quint16 {
        setDataEndPointMode = 0x022E,
        getDataEndPointMode = 0x02AE,
        vmUpgradeConnect = 0x0640,
        vmUpgradeDisconnect = 0x0641,
        vmUpgradeControl = 0x0642,
        registerNotification = 0x4001,
        getNotification = 0x4081,
        cancelNotification = 0x4002,
        eventNotification = 0x4003,
    };
    static std::optional<Commands> commandFromRaw(quint16 raw);
    enum class Events : quint8 { vmUpgradeProtocolPacket = 0x12 };
    // Any number other than 0x12 gives nullopt, so callers can tell foreign events apart.
    static std::optional<Events> eventFromRaw(quint8 raw) {
        return raw == 0x12 ? std::optional(Events::vmUpgradeProtocolPacket) : std::nullopt;
    }

    explicit GaiaV2Updater(std::shared_ptr<GaiaDeviceConnectionProtocol> connection)
        : GaiaDeviceUpdaterProtocol(std::move(connection)) {}

    // These predicates compare the whole number, so the acknowledgement bit has to be stripped
    // first, as GaiaV2GATTPacket::fromData() does. With the bit left in, 0x822E would not match
    // 0x022E.
    bool isSetDataEndpointModeCommand(quint16 c) const override { return c == quint16(Commands::setDataEndPointMode); }
    bool isUpgradeConnectCommand(quint16 c) const override { return c == quint16(Commands::vmUpgradeConnect); }
    bool isUpgradeDisconnectCommand(quint16 c) const override { return c == quint16(Commands::vmUpgradeDisconnect); }
    bool isUpgradeControlCommand(quint16 c) const override { return c == quint16(Commands::vmUpgradeControl); }
    bool isRegisterNotificationCommand(quint16 c) const override { return c == quint16(Commands::registerNotification); }
    bool isGetNotificationCommand(quint16 c) const override { return c == quint16(Commands::getNotification); }
    bool isCancelNotificationCommand(quint16 c) const override { return c == quint16(Commands::cancelNotification); }
    bool isEventNotificationCommand(quint16 c) const override { return c == quint16(Commands::eventNotification); }
    // Takes the event number, which is the first payload byte of an eventNotification packet, and
    // not a command number.
    bool isVMUpgradeProtocolPacket(quint8 id) const override { return id == quint8(Events::vmUpgradeProtocolPacket); }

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
    // The result includes the frame header, so it is longer than the file bytes passed in;
    // moreComing goes into the upgrade message itself.
    QByteArray vmUpgradeDataPacket(QByteArrayView bytes, bool moreComing) const override;
    void vmUpgradeSendPreformedDataPacketViaGaia(const QByteArray& packet) override;

private:
    // An empty payload is valid and gives a frame of just the header, as for the connect and
    // disconnect commands.
    void send(Commands command, const QByteArray& payload = {});
    // Expects a complete, non-empty upgrade message and wraps it in vmUpgradeControl.
    void sendControl(const QByteArray& message);
};

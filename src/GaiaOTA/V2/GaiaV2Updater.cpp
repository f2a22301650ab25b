/*
 * Sends the upgrade's requests as version 2 frames. Control messages built by UpgradeMessages pass
 * through sendControl(), which logs them and wraps them in the vmUpgradeControl command, and then
 * through send(), which makes the frame and hands it to the connection's command channel. Data
 * packets take two steps instead: one method builds the finished frame, another puts it on the
 * data channel.
 */
#include "GaiaOTA/V2/GaiaV2Updater.h"

#include "GaiaOTA/Base/UpgradeMessages.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "GaiaOTA/V2/GaiaV2GATTPacket.h"

// Casts only listed numbers, so a result always names an enumerator. A new command must be added
// here as well as to the enum. The acknowledgement bit must already be removed: 0x8640 gives
// nullopt, 0x0640 gives vmUpgradeConnect.
std::optional<GaiaV2Updater::Commands> GaiaV2Updater::commandFromRaw(quint16 raw) {
    switch (raw) {
    case 0x022E: case 0x02AE: case 0x0640: case 0x0641: case 0x0642:
    case 0x4001: case 0x4081: case 0x4002: case 0x4003:
        return static_cast<Commands>(raw);
    default:
        return std::nullopt;
    }
}

void GaiaV2Updater::send(Commands command, const QByteArray& payload) {
    GaiaV2GATTPacket packet;
    packet.commandID = static_cast<quint16>(command);
    packet.payload = payload;
    m_connection->sendData(GaiaDeviceConnectionChannel::command, packet.data());
}

// The message must not be empty, since its first byte is read as the operation code. An unknown
// code is still sent, only without a log line.
void GaiaV2Updater::sendControl(const QByteArray& message) {
    // Error responses are left out here because vmUpgradeConfirmError() logs them itself at a
    // lower level.
    if (auto op = UpdateControlOperationsInfo::fromRaw(static_cast<quint8>(message[0]));
        op && *op != UpdateControlOperations::UPGRADE_ERROR_RES) {
        LOG(GaiaLoggerLevel::medium, QStringLiteral("Sending: ") + UpdateControlOperationsInfo::caseName(*op));
    }
    send(Commands::vmUpgradeControl, message);
}

void GaiaV2Updater::getDataEndpointMode() { send(Commands::getDataEndPointMode); }
void GaiaV2Updater::setDataEndpointMode(bool on) { send(Commands::setDataEndPointMode, QByteArray(1, on ? 1 : 0)); }

void GaiaV2Updater::registerForUpgradeNotifications() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("Registering for Upgrade Notifications"));
    // The payload names the event wanted; cancelling must name the same one.
    send(Commands::registerNotification, QByteArray(1, char(Events::vmUpgradeProtocolPacket)));
}

void GaiaV2Updater::cancelUpgradeNotificationRegistration() {
    send(Commands::cancelNotification, QByteArray(1, char(Events::vmUpgradeProtocolPacket)));
}

void GaiaV2Updater::vmUpgradeConnect() { send(Commands::vmUpgradeConnect); }
void GaiaV2Updater::vmUpgradeDisconnect() { send(Commands::vmUpgradeDisconnect); }
void GaiaV2Updater::vmUpgradeAbort() { sendControl(UpgradeMessages::abortRequest()); }
void GaiaV2Updater::vmUpgradeStartDataRequest() { sendControl(UpgradeMessages::startDataRequest()); }
void GaiaV2Updater::vmUpgradeStartRequest() { sendControl(UpgradeMessages::startRequest()); }
void GaiaV2Updater::vmUpgradeSyncRequest(const QByteArray& md5) { sendControl(UpgradeMessages::syncRequest(md5)); }
void GaiaV2Updater::vmUpgradeIsValidationDoneRequest(const QByteArray& md5) {
    sendControl(UpgradeMessages::isValidationDoneRequest(md5));
}
void GaiaV2Updater::vmUpgradeTransferConfirmRequest(UpdateCommitOptions reply) {
    sendControl(UpgradeMessages::transferCompleteResponse(reply));
}
// Sends the proceed-to-commit message; the reply to a completed transfer is
// vmUpgradeTransferConfirmRequest().
void GaiaV2Updater::vmUpgradeUpdateComplete() { sendControl(UpgradeMessages::proceedToCommit()); }
void GaiaV2Updater::vmUpgradeRequestIsSilentCommitAvailable() {
    sendControl(UpgradeMessages::silentCommitSupportedRequest());
}
void GaiaV2Updater::vmUpgradeCommitConfirmRequest(bool reply) { sendControl(UpgradeMessages::commitConfirm(reply)); }
void GaiaV2Updater::vmUpgradeConfirmError(quint16 errorCode) {
    LOG(GaiaLoggerLevel::low, QStringLiteral("Sending: UPGRADE_ERROR_RES"));
    sendControl(UpgradeMessages::errorResponse(errorCode));
}

// Builds the complete frame without sending it, so the caller can queue it and pass it on later.
QByteArray GaiaV2Updater::vmUpgradeDataPacket(QByteArrayView bytes, bool moreComing) const {
    GaiaV2GATTPacket packet;
    packet.commandID = static_cast<quint16>(Commands::vmUpgradeControl);
    packet.payload = UpgradeMessages::dataPacket(bytes, moreComing);
    return packet.data();
}

// Sends the bytes unchanged, so the packet must already be a whole frame as returned by
// vmUpgradeDataPacket().
void GaiaV2Updater::vmUpgradeSendPreformedDataPacketViaGaia(const QByteArray& packet) {
    m_connection->sendData(GaiaDeviceConnectionChannel::data, packet);
}

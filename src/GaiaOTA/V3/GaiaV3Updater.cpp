/*
 * Sends the upgrade's requests as version 3 frames, each addressed by a feature and a command
 * number. Transport settings and notification registration go to the core feature, the upgrade
 * itself to the upgrade feature. Control messages run through sendControl() and send() to the
 * command channel. Data frames are built first and handed over separately for the data channel.
 */
#include "GaiaOTA/V3/GaiaV3Updater.h"

#include "GaiaOTA/Base/UpgradeMessages.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "GaiaOTA/UpdateEnums.h"
#include "GaiaOTA/V3/GaiaV3GATTPacket.h"

using Feature = GaiaDeviceQCPluginFeatureID;

// Builds the packet with the default arguments, so requests go out as type command with a one-byte
// length. That limits the payload to 255 bytes.
void GaiaV3Updater::send(Feature feature, quint16 command, const QByteArray& payload) {
    m_connection->sendData(GaiaDeviceConnectionChannel::command, GaiaV3GATTPacket(feature, command, payload).data());
}

// The message must not be empty, as its first byte is read as the operation code for the log. A
// code that is not recognised is sent all the same.
void GaiaV3Updater::sendControl(const QByteArray& message) {
    if (auto op = UpdateControlOperationsInfo::fromRaw(static_cast<quint8>(message[0]));
        op && *op != UpdateControlOperations::UPGRADE_ERROR_RES) {
        LOG(GaiaLoggerLevel::medium, QStringLiteral("Sending: ") + UpdateControlOperationsInfo::caseName(*op));
    }
    send(Feature::upgrade, quint16(Commands::vmUpgradeControl), message);
}

void GaiaV3Updater::setTransportVersion() {
    // Key 07 (protocol version) with the 32-bit value 4.
    send(Feature::core, quint16(Commands::setTransportVersion), QByteArray::fromHex("0700000004"));
}

void GaiaV3Updater::getTransportLength() {
    send(Feature::core, quint16(Commands::getTransportLength), QByteArray(1, 0x04));
}

void GaiaV3Updater::getDataEndpointMode() { send(Feature::upgrade, quint16(Commands::getDataEndPointMode)); }
void GaiaV3Updater::setDataEndpointMode(bool on) {
    send(Feature::upgrade, quint16(Commands::setDataEndPointMode), QByteArray(1, on ? 1 : 0));
}

void GaiaV3Updater::registerForUpgradeNotifications() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("[GaiaUpdate] Registering for Upgrade Notifications"));
    // The payload is the feature whose notifications are wanted, not an event number as in version
    // 2. Command 7 is also one of the two that data() marks with version byte 0x03.
    send(Feature::core, 7, QByteArray(1, char(Feature::upgrade)));
}

void GaiaV3Updater::cancelUpgradeNotificationRegistration() {
    // Must name the same feature as the registration; command 8 goes out with version byte 0x04.
    send(Feature::core, 8, QByteArray(1, char(Feature::upgrade)));
}

void GaiaV3Updater::vmUpgradeConnect() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate Sending connect"));
    send(Feature::upgrade, quint16(Commands::vmUpgradeConnect));
}

void GaiaV3Updater::vmUpgradeDisconnect() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate Sending Disconnect"));
    send(Feature::upgrade, quint16(Commands::vmUpgradeDisconnect));
}

void GaiaV3Updater::vmUpgradeAbort() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate vmUpgradeAbort"));
    sendControl(UpgradeMessages::abortRequest());
}

void GaiaV3Updater::vmUpgradeStartDataRequest() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate vmUpgradeStartDataRequest"));
    sendControl(UpgradeMessages::startDataRequest());
}

void GaiaV3Updater::vmUpgradeStartRequest() {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate vmUpgradeStartRequest"));
    sendControl(UpgradeMessages::startRequest());
}

void GaiaV3Updater::vmUpgradeSyncRequest(const QByteArray& md5) {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate vmUpgradeSyncRequest"));
    sendControl(UpgradeMessages::syncRequest(md5));
}

void GaiaV3Updater::vmUpgradeIsValidationDoneRequest(const QByteArray& md5) {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate vmUpgradeIsValidationDoneRequest"));
    sendControl(UpgradeMessages::isValidationDoneRequest(md5));
}

void GaiaV3Updater::vmUpgradeTransferConfirmRequest(UpdateCommitOptions reply) {
    sendControl(UpgradeMessages::transferCompleteResponse(reply));
}
void GaiaV3Updater::vmUpgradeUpdateComplete() { sendControl(UpgradeMessages::proceedToCommit()); }
void GaiaV3Updater::vmUpgradeRequestIsSilentCommitAvailable() {
    sendControl(UpgradeMessages::silentCommitSupportedRequest());
}
void GaiaV3Updater::vmUpgradeCommitConfirmRequest(bool reply) { sendControl(UpgradeMessages::commitConfirm(reply)); }
// No log line is written for this message, since sendControl() skips error responses.
void GaiaV3Updater::vmUpgradeConfirmError(quint16 errorCode) {
    sendControl(UpgradeMessages::errorResponse(errorCode));
}

// Sends the same bytes as vmUpgradeTransferConfirmRequest() with the interactive option.
void GaiaV3Updater::vmUpgradeTransferComplete() {
    sendControl(UpgradeMessages::transferCompleteResponse(UpdateCommitOptions::interactive));
}
// Answers the completed transfer with the cancel option; vmUpgradeAbort() sends a different
// message, the abort request.
void GaiaV3Updater::vmUpgradeTransferAborted() {
    sendControl(UpgradeMessages::transferCompleteResponse(UpdateCommitOptions::cancel));
}

// Passing true selects the two-byte length, so a data message may exceed 255 bytes: 300 bytes are
// written as 0x01 0x2C. The frame is only returned, which lets the caller queue it before sending.
QByteArray GaiaV3Updater::vmUpgradeDataPacket(QByteArrayView bytes, bool moreComing) const {
    return GaiaV3GATTPacket(Feature::upgrade, quint16(Commands::vmUpgradeControl),
                            UpgradeMessages::dataPacket(bytes, moreComing), true)
        .data();
}

// Adds no header, so the packet must be a finished frame from vmUpgradeDataPacket(); wrapping it
// again through send() would nest two frames.
void GaiaV3Updater::vmUpgradeSendPreformedDataPacketViaGaia(const QByteArray& packet) {
    m_connection->sendData(GaiaDeviceConnectionChannel::data, packet);
}

/*
 * Drives one firmware upgrade from file to finished state. Frames enter at dataReceived, are
 * parsed for the device's version, sorted into notification, response or error, and answered
 * through m_updater, which holds what differs between transports. After the connect and sync
 * exchange the device asks for stretches of the file; dataRequest cuts them into packets and
 * handleDataSent sends them one at a time, released by responses or, for DFU, by a timer. The
 * steps share m_updateProgress, whose userState, didAbort and dataBuffer decide what an incoming
 * message may still do. Nothing is locked: calls belong on the main thread.
 */
#include "GaiaOTA/GaiaUpdateManager.h"

#include "Extensions/StringLocalizable.h"
#include "GaiaOTA/Base/UpgradeMessages.h"
#include "GaiaOTA/DFU/GaiaDfuPacket.h"
#include "GaiaOTA/DFU/GaiaDfuUpdater.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "GaiaOTA/Utils/Data+MD5.h"
#include "GaiaOTA/Utils/UInt16+ByteOrder.h"
#include "GaiaOTA/Utils/UInt32+ByteOrder.h"
#include "GaiaOTA/V2/GaiaV2GATTPacket.h"
#include "GaiaOTA/V2/GaiaV2Updater.h"
#include "GaiaOTA/V3/GaiaV3GATTPacket.h"
#include "GaiaOTA/V3/GaiaV3Updater.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;
using Progress = UpdateStateProgress;
using DoneKind = UpdateStateDone::Kind;
using ErrorKind = GaiaUpdateError::Kind;

namespace {
constexpr quint16 kV3GetTransportLength = 0x0C;
constexpr quint16 kV3SetTransportVersion = 0x0D;
// v2 file bytes per data packet: 250 less the 13 the format reserves.
constexpr std::size_t kV2PacketBytes = 237;
// A version 2 data frame carries 12 bytes besides its file bytes (8-byte frame header, 4-byte data
// header); counting exactly lets the progress reach 100 %.
constexpr qsizetype kV2DataOverhead = 12;
constexpr qsizetype kV3DataOverhead = 13;
// DFU: 255, the largest report, less the 4-byte data header and the report's own 2 bytes.
constexpr std::size_t kDfuPacketBytes = 249;
constexpr qsizetype kDfuDataOverhead = 4;
constexpr auto kDfuPacing = 10ms;

// Adds in 64 bits and stops at the 32-bit maximum instead of wrapping: 4294967290 + 10 gives
// 4294967295, not 4.
quint32 saturatingAdd(quint32 a, quint32 b) {
    const quint64 sum = quint64(a) + b;
    return sum > std::numeric_limits<quint32>::max() ? std::numeric_limits<quint32>::max() : quint32(sum);
}
} // namespace

GaiaUpdateManager::GaiaUpdateManager(GaiaDeviceVersion deviceVersion,
                                     std::shared_ptr<GaiaDeviceConnectionProtocol> connection)
    : m_deviceVersion(deviceVersion), m_connection(std::move(connection)) {
    switch (m_deviceVersion) {
    case GaiaDeviceVersion::v2:
        m_updater = std::make_shared<GaiaV2Updater>(m_connection);
        break;
    case GaiaDeviceVersion::v3:
        m_updater = std::make_shared<GaiaV3Updater>(m_connection);
        break;
    case GaiaDeviceVersion::dfu:
        m_updater = std::make_shared<GaiaDfuUpdater>(m_connection);
        break;
    case GaiaDeviceVersion::unknown:
        break;
    }
}

GaiaUpdateManager::~GaiaUpdateManager() {
    if (m_dfuPacingTimer) Platform::Scheduler::instance().cancel(m_dfuPacingTimer);
}

QString GaiaUpdateManager::title() const { return localizable(QStringLiteral("Software Updates")); }

std::optional<QString> GaiaUpdateManager::subtitle() const {
    if (!isUpdating()) return std::nullopt;
    return localizable(QStringLiteral("Currently Updating"));
}

// An aborted upgrade is taken up again after a reconnect only if the abort was the first half of a
// forced restart (syncAfterAbort).
bool GaiaUpdateManager::restartUpdateAfterConnection() const {
    return m_updateProgress.updateInProgress && (!m_updateProgress.didAbort || m_updateProgress.syncAfterAbort);
}

double GaiaUpdateManager::now() const {
    return static_cast<double>(Platform::Scheduler::instance().now().count()) / 1000.0;
}

// Skipped bytes count as done, since dataRequest adds them to `progress`: 50,000 of 200,000 bytes
// gives 25. A size of 0 gives 0 rather than a division by zero.
double GaiaUpdateManager::percentProgress() const {
    if (m_updateProgress.transferSize == 0) return 0;
    return double(m_updateProgress.progress) / double(m_updateProgress.transferSize) * 100.0;
}

// Extrapolates from the average rate since startTime, leaving out the bytes the device skipped,
// which were not sent. With 1000 bytes, 200 skipped, progress 600 and 10 s elapsed, 400 of 800 are
// done, so 10 s remain.
double GaiaUpdateManager::timeRemaining() const {
    const auto& p = m_updateProgress;
    // Skips can outgrow the file; then there is nothing meaningful left to estimate.
    if (p.skipped >= p.transferSize || p.skipped >= p.progress) return 0;
    const double total = double(p.transferSize - p.skipped);
    const double done = double(p.progress - p.skipped);
    const double elapsed = now() - p.startTime;
    const double remaining = elapsed / (done / total) - elapsed;
    return remaining < 0 ? 0 : remaining;
}

void GaiaUpdateManager::report(const UpdateState& state) {
    m_updateProgress.userState = state;
    m_connection->upgradeStateUpdate(state);
}

// Drops the whole record, including the state and its abort reason. A caller that still needs the
// reason has to copy it first, and reports the final state afterwards.
void GaiaUpdateManager::freshRecord() { m_updateProgress = UpdateProgressInfo(); }

// Returns to the beginning of the file but leaves transferSize, the flags and the packet buffer
// alone. With `progress` at 0 the next data request counts as the first.
void GaiaUpdateManager::resetTransferCounters() {
    m_updateProgress.progress = 0;
    m_updateProgress.skipped = 0;
    m_updateProgress.startOffset = 0;
    m_updateProgress.bytesToSend = 0;
}

// MARK: - Owner operations

void GaiaUpdateManager::startUpdate(const std::optional<QByteArray>& fileData) {
    if (!m_updateProgress.userState.isBusy(Progress::paused) && m_updateProgress.updateInProgress) return;
    if (!fileData) {
        print(QStringLiteral("Failed to load data"));
        return;
    }
    if (quint64(fileData->size()) > std::numeric_limits<quint32>::max()) {
        // The protocol counts the file in 32 bits; a larger file cannot be offered.
        Logger::error(QStringLiteral("【OTA】File too large for the upgrade protocol. size = %1").arg(fileData->size()));
        report(UpdateState::stopped(UpdateStateDone::aborted(GaiaUpdateError::of(ErrorKind::invalidParameters))));
        return;
    }
    Logger::info(QStringLiteral("【OTA】File data loaded successfully. size = %1").arg(fileData->size()));
    m_fileData = fileData;
    m_isSendingPackage = false;
    freshRecord();
    // The member copy outlives freshRecord, so sync and validation requests can still name the
    // file after the record was replaced.
    m_fileMD5 = GaiaData::md5(*fileData);
    m_updateProgress.fileMD5 = m_fileMD5;
    m_updateProgress.transferSize = quint32(fileData->size());
    m_updateProgress.updateInProgress = true;
    m_updateProgress.startTime = now();

    // The versions enter the exchange at different points. v2 registers for notifications, whose
    // response leads to connect and then sync; v3 first settles transport version and length, then
    // registers; DFU goes straight to its connect sequence.
    switch (m_deviceVersion) {
    case GaiaDeviceVersion::v2:
        m_updater->registerForUpgradeNotifications();
        m_updateProgress.dataHeaderLen = kV2DataOverhead;
        m_updateProgress.dataPacketMaxBytes = kV2PacketBytes;
        break;
    case GaiaDeviceVersion::v3:
        m_updateProgress.dataHeaderLen = kV3DataOverhead;
        // Until the device reports its transport length.
        m_updateProgress.dataPacketMaxBytes = defaultTransportLength - kV3DataOverhead;
        static_cast<GaiaV3Updater&>(*m_updater).setTransportVersion();
        break;
    case GaiaDeviceVersion::dfu:
    case GaiaDeviceVersion::unknown:
        m_updateProgress.dataHeaderLen = kDfuDataOverhead;
        m_updateProgress.dataPacketMaxBytes = kDfuPacketBytes;
        if (m_updater) m_updater->vmUpgradeConnect();
        break;
    }
}

// Reports the abort as pending. Where the transport acknowledges a disconnect, the final state
// follows in dispatchResponse, after the device has confirmed the abort and the disconnect.
void GaiaUpdateManager::abort() {
    m_updateProgress.didAbort = true;
    report(UpdateState::stopped(UpdateStateDone::of(DoneKind::userAbortPending)));
    abortUpdateInProgress();
}

void GaiaUpdateManager::pause() {
    if (!m_updateProgress.updateInProgress || m_updateProgress.userState.isBusy(Progress::paused)) return;
    LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate PAUSING"));
    m_updateProgress.dataBuffer.clear();
    // Set before the disconnect goes out: dispatchResponse keeps the record while the state is
    // paused or unpausing, and otherwise discards it on the acknowledgement.
    report(UpdateState::busy(Progress::paused));
    if (m_updater) m_updater->vmUpgradeDisconnect();
}

void GaiaUpdateManager::unpause() {
    if (m_detached) return;
    if (!m_updateProgress.updateInProgress || !m_updateProgress.userState.isBusy(Progress::paused)) return;
    LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate RESUMING"));
    m_updateProgress.updateInProgress = true;
    report(UpdateState::busy(Progress::unpausing));
    m_updateProgress.startTime = now();
    // The position starts from zero again because the device's next data request says how much to
    // skip.
    resetTransferCounters();
    // DFU resumes with its own reconnect sequence. The others go back through registration and
    // connect, and the connect response turns `unpausing` into `transferring`.
    if (m_deviceVersion == GaiaDeviceVersion::dfu) {
        if (auto dfu = std::dynamic_pointer_cast<GaiaDfuUpdater>(m_updater)) dfu->vmUpgradeReconnect();
    } else if (m_updater) {
        m_updater->registerForUpgradeNotifications();
    }
}

void GaiaUpdateManager::commitConfirm(bool value) {
    if (m_updater) m_updater->vmUpgradeCommitConfirmRequest(value);
    if (!value) {
        m_updateProgress.didAbort = true;
        report(UpdateState::stopped(UpdateStateDone::of(DoneKind::userAbortPending)));
        abortUpdateInProgress();
    }
}

void GaiaUpdateManager::confirmForceUpgradeResponse(bool value) {
    if (value) {
        // Makes UPGRADE_ABORT_CFM begin again with a sync instead of disconnecting, so it has to
        // be set before the abort goes out.
        m_updateProgress.syncAfterAbort = true;
        m_updateProgress.didAbort = true;
        report(UpdateState::stopped(UpdateStateDone::of(DoneKind::userAbortPending)));
        abortUpdateInProgress();
        return;
    }
    m_updateProgress.didAbort = true;
    m_updateProgress.dataBuffer.clear();
    if (m_updater) m_updater->vmUpgradeDisconnect();
    report(UpdateState::stopped(UpdateStateDone::aborted(GaiaUpdateError::of(ErrorKind::updateCancelledByUser))));
}

void GaiaUpdateManager::commitTransferRequired(UpdateCommitOptions value) {
    if (m_updater) m_updater->vmUpgradeTransferConfirmRequest(value);
    if (value == UpdateCommitOptions::cancel) {
        m_updateProgress.didAbort = true;
        report(UpdateState::stopped(UpdateStateDone::of(DoneKind::userAbortPending)));
        abortUpdateInProgress();
    } else {
        willDisconnectDevice(false);
    }
}

// Takes up the upgrade after errorBatteryLow, which is reported without an abort. The sync makes
// the device state its resume point afresh, hence the cleared counters.
void GaiaUpdateManager::batteryWarningConfirmed() {
    m_updateProgress.startTime = now();
    resetTransferCounters();
    if (m_updater) sendSyncRequest();
}

// Cuts the engine off from the device: with the flag set, received frames, unpause, packet sending
// and validation requests return at once. The timer number is cleared too, because a nonzero one
// means that a step is pending.
void GaiaUpdateManager::detach() {
    m_detached = true;
    m_updateProgress.dataBuffer.clear();
    if (m_dfuPacingTimer) Platform::Scheduler::instance().cancel(m_dfuPacingTimer);
    m_dfuPacingTimer = 0;
}

void GaiaUpdateManager::stopPlugin() {
    if (m_updater) m_updater->cancelUpgradeNotificationRegistration();
}

// MARK: - Receiving

void GaiaUpdateManager::reportMalformedFrame(const QByteArray& frame, const char* why) {
    ++m_malformedFrameCount;
    Logger::error(QStringLiteral("GaiaUpdate dropped a malformed frame (%1, %2 bytes): %3")
                      .arg(QLatin1String(why))
                      .arg(frame.size())
                      .arg(QString::fromLatin1(frame.left(32).toHex(' ').toUpper())));
}

void GaiaUpdateManager::dataReceived(const QByteArray& data) {
    if (m_detached) return;
    switch (m_deviceVersion) {
    case GaiaDeviceVersion::unknown:
        return;
    case GaiaDeviceVersion::v2: {
        if (data.size() > GaiaV2GATTPacket::maxFrameSize) return reportMalformedFrame(data, "oversized");
        auto packet = GaiaV2GATTPacket::fromData(data);
        if (!packet) return reportMalformedFrame(data, "short");
        return responseReceived(packet->messageDescription());
    }
    case GaiaDeviceVersion::v3: {
        if (data.size() > GaiaV3GATTPacket::maxFrameSize) return reportMalformedFrame(data, "oversized");
        auto packet = GaiaV3GATTPacket::fromData(data);
        if (!packet) return reportMalformedFrame(data, "short");
        return responseReceived(packet->messageDescription());
    }
    case GaiaDeviceVersion::dfu: {
        if (data.size() > GaiaDfuPacket::maxMessageSize) return reportMalformedFrame(data, "oversized");
        auto packet = GaiaDfuPacket::fromData(data);
        if (!packet) return reportMalformedFrame(data, "empty");
        return responseReceived(packet->messageDescription());
    }
    }
}

void GaiaUpdateManager::responseReceived(const IncomingMessageDescription& description) {
    // Checked once here, so that the dispatch methods and message handlers below can rely on
    // m_updater.
    if (!m_updater) return;
    switch (description.kind) {
    case IncomingMessageDescription::Kind::notification:
        return dispatchNotification(description.notificationID, description.data);
    case IncomingMessageDescription::Kind::response:
        return dispatchResponse(description.command, description.data);
    case IncomingMessageDescription::Kind::error:
        return dispatchError(description.command, description.errorCode);
    case IncomingMessageDescription::Kind::unknown:
        return;
    }
}

void GaiaUpdateManager::dispatchNotification(quint8 notificationID, const QByteArray& data) {
    if (!isUpdating()) return;
    if (m_deviceVersion == GaiaDeviceVersion::v3) {
        if (notificationID == quint8(GaiaV3Updater::Events::vmUpgradeStopRequest)) {
            LOG(GaiaLoggerLevel::medium, QStringLiteral("vmUpgradeStopRequest"));
            return;
        }
        if (notificationID == quint8(GaiaV3Updater::Events::vmUpgradeStartRequest)) {
            LOG(GaiaLoggerLevel::medium, QStringLiteral("vmUpgradeStartRequest"));
            return;
        }
    }
    if (m_updateProgress.userState.isBusy(Progress::paused)) return;
    if (!m_updater->isVMUpgradeProtocolPacket(notificationID)) return;
    if (data.size() < 3) {
        // Dongles answer their own sync and connect commands with bytes that are no upgrade message.
        LOG(GaiaLoggerLevel::low, QStringLiteral("GaiaUpdate ignored a %1-byte notification").arg(data.size()));
        return;
    }
    // Byte 0 is the opcode. A message of three bytes has an empty body; with five, bytes 3 and 4
    // are the body.
    const auto op = UpdateControlOperationsInfo::fromRaw(static_cast<quint8>(data[0]));
    if (!op) return;
    // Bytes 1 and 2 carry the body length; the body is taken as what follows, whatever it says.
    const QByteArray payload = data.size() >= 4 ? data.mid(3) : QByteArray();
    LOG(GaiaLoggerLevel::medium, QStringLiteral("Notification Received: ") + UpdateControlOperationsInfo::caseName(*op));
    handleUpgradeMessage(*op, payload);
}

// Advances the exchange: registration leads to connect, connect to sync, and the v3 set-up
// responses to the next set-up step and then registration. During a transfer, a response that did
// not return at one of these steps counts as the receipt for a packet.
void GaiaUpdateManager::dispatchResponse(quint16 command, const QByteArray& data) {
    if (!isUpdating()) return;
    if (m_updater->isUpgradeDisconnectCommand(command)) {
        LOG(GaiaLoggerLevel::high, QStringLiteral("VMUpgradeDisconnect acknowledged."));
        if (!m_updateProgress.didAbort) {
            const auto& state = m_updateProgress.userState;
            // The acknowledgement may arrive after unpause was already called, so both states keep
            // the record.
            if (state.isBusy(Progress::paused) || state.isBusy(Progress::unpausing)) return;
            freshRecord();
            // A normal completion was already reported with UPGRADE_COMPLETE_IND; a silent commit
            // is reported here, after the disconnect.
            if (m_silentCommitConfirmed) report(UpdateState::stopped(UpdateStateDone::of(DoneKind::completedAwaitingReboot)));
        } else {
            const GaiaUpdateError* previous = m_updateProgress.userState.abortError();
            // Copied before freshRecord replaces the state that holds it. Without a stored error
            // the abort counts as the user's cancellation.
            const GaiaUpdateError error = previous ? *previous : GaiaUpdateError::of(ErrorKind::updateCancelledByUser);
            freshRecord();
            report(UpdateState::stopped(UpdateStateDone::aborted(error)));
        }
        return;
    }
    if (m_updater->isUpgradeConnectCommand(command)) {
        if (m_updateProgress.userState.isBusy(Progress::unpausing)) report(UpdateState::busy(Progress::transferring));
        LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate receive UpgradeConnect"));
        sendSyncRequest();
        return;
    }
    if (m_updater->isRegisterNotificationCommand(command)) {
        LOG(GaiaLoggerLevel::low, QStringLiteral("GaiaUpdate Updater is registered for notifications"));
        m_registeredForNotifications = true;
        m_updater->vmUpgradeConnect();
        return;
    }
    if (m_deviceVersion == GaiaDeviceVersion::v3) {
        if (command == kV3GetTransportLength) {
            quint32 mtu = UInt32ByteOrder::read(data, 1).value_or(defaultTransportLength);
            LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate receive  getTransportLength MTU:%1)").arg(mtu));
            if (mtu <= quint32(kV3DataOverhead) || mtu > maximumTransportLength) {
                // Too small to carry a file byte, or too large for a data packet's length field.
                const quint32 clamped = mtu <= quint32(kV3DataOverhead) ? minimumTransportLength : maximumTransportLength;
                Logger::warning(QStringLiteral("GaiaUpdate transport length %1 unusable, using %2").arg(mtu).arg(clamped));
                mtu = clamped;
            }
            // startUpdate set dataHeaderLen to 13 for v3, so a length of 256 gives 243 file bytes,
            // and 14, the smallest length accepted as it is, gives 1.
            m_updateProgress.dataPacketMaxBytes = std::size_t(mtu) - std::size_t(m_updateProgress.dataHeaderLen);
            m_updater->registerForUpgradeNotifications();
        } else if (command == kV3SetTransportVersion) {
            LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate receive  setTransportVersion"));
            static_cast<GaiaV3Updater&>(*m_updater).getTransportLength();
        }
    }
    // One response releases one packet, which keeps the host from running ahead of the device.
    // With the buffer empty, the same call decides whether validation is due.
    if (m_isSendingPackage) handleDataSent();
}

void GaiaUpdateManager::dispatchError(quint16 command, quint8 errorCode) {
    LOG(GaiaLoggerLevel::medium, QStringLiteral("Error Received command:0x%1 errorCode:0x%2")
                                     .arg(command, 0, 16)
                                     .arg(errorCode, 0, 16));
    // A refused connect ends the attempt without an abort message. Other errors go through
    // abortWithError: a control command gives `unexpectedCommand`, the rest carry the device's
    // number.
    if (m_updater->isUpgradeConnectCommand(command)) {
        if (errorCode == 6) {
            // Already in upgrade mode: carry on from the synchronisation.
            sendSyncRequest();
            return;
        }
        freshRecord();
        report(UpdateState::stopped(UpdateStateDone::aborted(GaiaUpdateError::of(ErrorKind::connectFailed))));
        return;
    }
    if (!m_updater->isUpgradeControlCommand(command)) {
        abortWithError(GaiaUpdateError::unknownDeviceError(errorCode));
        return;
    }
    LOG(GaiaLoggerLevel::high, QStringLiteral("Error Received - Connect or Control"));
    abortWithError(GaiaUpdateError::of(ErrorKind::unexpectedCommand));
}

// MARK: - Upgrade messages

void GaiaUpdateManager::handleUpgradeMessage(UpdateControlOperations op, const QByteArray& payload) {
    auto& p = m_updateProgress;
    switch (op) {
    case UpdateControlOperations::UPGRADE_START_CFM:
        return handleStartConfirm(payload);
    case UpdateControlOperations::UPGRADE_DATA_BYTES_REQ:
        if (p.didAbort) {
            // A request already on its way when the upgrade was aborted: serving it would report
            // `transferring` over the abort and lose its reason.
            LOG(GaiaLoggerLevel::medium, QStringLiteral("GaiaUpdate data request after abort ignored"));
            return;
        }
        // Also true after a resume or restart, since resetTransferCounters clears the progress, so
        // the clock runs from the first request of the new transfer. From here on
        // m_isSendingPackage lets responses release packets.
        if (p.progress == 0) {
            LOG(GaiaLoggerLevel::low, QStringLiteral("First request"));
            p.startTime = now();
            m_isSendingPackage = true;
            report(UpdateState::busy(Progress::startTransfer));
        }
        return dataRequest(payload);
    case UpdateControlOperations::UPGRADE_ABORT_CFM:
        // The abort was the first half of a forced restart. Clearing both flags lets data requests
        // be served again and makes a later abort final; the sync then starts the exchange over.
        if (p.syncAfterAbort) {
            p.syncAfterAbort = false;
            p.didAbort = false;
            resetTransferCounters();
            p.transferSize = m_fileData ? quint32(m_fileData->size()) : 0;
            p.updateInProgress = true;
            p.resumePoint = GaiaUpdateResumePoint::start;
            sendSyncRequest();
            return;
        }
        if (m_deviceVersion == GaiaDeviceVersion::dfu) {
            auto dfu = std::dynamic_pointer_cast<GaiaDfuUpdater>(m_updater);
            // The DFU connect sequence ends with an abort of its own, so this confirmation is the
            // cue for the sync. Clearing the flag lets the next confirmation count as a real
            // abort.
            if (dfu && dfu->isStartConnecting()) {
                LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate DFU start!"));
                dfu->setIsStartConnecting(false);
                sendSyncRequest();
                return;
            }
        }
        LOG(GaiaLoggerLevel::high, QStringLiteral("Abort successful"));
        // Set even if the owner did not ask for an abort, so that the disconnect acknowledgement
        // reports an abort and not a normal end.
        p.didAbort = true;
        m_updater->vmUpgradeDisconnect();
        return;
    case UpdateControlOperations::UPGRADE_TRANSFER_COMPLETE_IND:
        // A repeat must not confirm the transfer a second time. The flag is cleared when a
        // transfer starts from the beginning.
        if (p.transferCompleteAcknowledged) {
            LOG(GaiaLoggerLevel::medium,
                QStringLiteral("***** UPGRADE_TRANSFER_COMPLETE_IND received more than once. Ignoring *****"));
            return;
        }
        p.transferCompleteAcknowledged = true;
        m_updater->vmUpgradeTransferConfirmRequest(UpdateCommitOptions::interactive);
        willDisconnectDevice(false);
        return;
    case UpdateControlOperations::UPGRADE_COMMIT_REQ:
        m_updater->vmUpgradeCommitConfirmRequest(true);
        return;
    case UpdateControlOperations::UPGRADE_ERROR_IND:
        return handleErrorIndication(payload);
    case UpdateControlOperations::UPGRADE_COMPLETE_IND:
        m_updater->vmUpgradeDisconnect();
        report(UpdateState::stopped(UpdateStateDone::of(DoneKind::completed)));
        return;
    case UpdateControlOperations::UPGRADE_SYNC_CFM: {
        // A missing first byte is read as 0, and a value that names no resume point falls back to
        // the start. The protocol version is byte 5; a body shorter than six bytes counts as
        // version 3.
        const quint8 raw = payload.isEmpty() ? 0 : static_cast<quint8>(payload[0]);
        const auto resume = UpdateProgressInfo::resumePointFromRaw(raw).value_or(GaiaUpdateResumePoint::start);
        m_protocolVersion = payload.size() >= 6 ? static_cast<quint8>(payload[5]) : 3;
        LOG(GaiaLoggerLevel::medium, QStringLiteral("ProtocolVersion:%1").arg(m_protocolVersion));
        p.resumePoint = resume;
        m_updater->vmUpgradeStartRequest();
        return;
    }
    case UpdateControlOperations::UPGRADE_IS_VALIDATION_DONE_CFM:
        return handleValidationDoneConfirm(payload);
    case UpdateControlOperations::UPGRADE_SILENT_COMMIT_SUPPORTED_CFM:
        m_silentCommitConfirmed = false;
        m_silentCommitSupported = !payload.isEmpty() && static_cast<quint8>(payload[0]) == 1;
        report(UpdateState::busy(Progress::awaitingConfirmTransferRequired));
        return;
    case UpdateControlOperations::UPGRADE_SILENT_COMMIT_COMPLETE_CFM:
        // Set before the disconnect, whose acknowledgement uses it to report
        // completedAwaitingReboot.
        m_silentCommitConfirmed = true;
        m_updater->vmUpgradeDisconnect();
        return;
    case UpdateControlOperations::UPGRADE_PUT_EARBUDS_IN_CASE_REQ:
        report(UpdateState::busy(Progress::awaitingEarbudsInCase));
        return;
    case UpdateControlOperations::UPGRADE_PUT_EARBUDS_IN_CASE_CFM:
        report(UpdateState::busy(Progress::awaitingEarbudsInCaseConfirmed));
        return;
    default:
        // Opcodes the host sends are ignored when a device echoes them.
        return;
    }
}

// The first byte must be 0 for the start to count as accepted; an empty body is a refusal. The
// resume point stored by UPGRADE_SYNC_CFM then picks the next step, so an upgrade interrupted
// after its transfer does not send the file again.
void GaiaUpdateManager::handleStartConfirm(const QByteArray& payload) {
    auto& p = m_updateProgress;
    if (payload.isEmpty() || payload[0] != 0) {
        freshRecord();
        report(UpdateState::stopped(UpdateStateDone::aborted(GaiaUpdateError::of(ErrorKind::startFailed))));
        return;
    }
    switch (p.resumePoint) {
    case GaiaUpdateResumePoint::start:
        LOG(GaiaLoggerLevel::medium, QStringLiteral("UPGRADE_START_CFM - Resume Point Start"));
        p.transferCompleteAcknowledged = false;
        p.startTime = now();
        m_updater->vmUpgradeStartDataRequest();
        return;
    case GaiaUpdateResumePoint::validate:
        LOG(GaiaLoggerLevel::medium, QStringLiteral("UPGRADE_START_CFM - Resume Point Validate"));
        report(UpdateState::busy(Progress::validating));
        sendValidationDoneRequest();
        return;
    case GaiaUpdateResumePoint::reboot:
        LOG(GaiaLoggerLevel::medium, QStringLiteral("UPGRADE_START_CFM - Resume Point Reboot"));
        m_updater->vmUpgradeTransferConfirmRequest(UpdateCommitOptions::interactive);
        willDisconnectDevice(false);
        return;
    case GaiaUpdateResumePoint::postReboot:
        LOG(GaiaLoggerLevel::medium, QStringLiteral("UPGRADE_START_CFM - Resume Point Post Reboot"));
        m_updater->vmUpgradeUpdateComplete();
        return;
    case GaiaUpdateResumePoint::commit:
        LOG(GaiaLoggerLevel::medium, QStringLiteral("UPGRADE_START_CFM - Resume Point Commit"));
        m_updater->vmUpgradeCommitConfirmRequest(true);
        return;
    }
}

void GaiaUpdateManager::handleErrorIndication(const QByteArray& payload) {
    // The status is byte 1, so a shorter body is ignored. It is confirmed to the device before it
    // is judged, even when it is unknown or means success.
    if (payload.size() < 2) return;
    const auto raw = static_cast<quint8>(payload[1]);
    m_updater->vmUpgradeConfirmError(raw);
    const auto code = UpdateResponseCodesInfo::fromRaw(raw);
    if (!code) {
        abortWithError(GaiaUpdateError::unknownDeviceError(raw));
        return;
    }
    const auto deviceError = [&] { return GaiaUpdateError::deviceError(UpdateResponseCodesInfo::userDescription(*code)); };
    switch (*code) {
    case UpdateResponseCodes::success:
        return;
    case UpdateResponseCodes::errorBatteryLow:
        report(UpdateState::busy(Progress::awaitingConfirmBatteryLow));
        return;
    case UpdateResponseCodes::errorHandoverDFUAbort:
        // A handover is treated as a pause, not a failure: the record survives and unpause resumes
        // it.
        pause();
        return;
    case UpdateResponseCodes::errorTimeout:
        report(UpdateState::busy(Progress::awaitingEarbudsInCaseTimedOut));
        abortWithError(deviceError());
        return;
    case UpdateResponseCodes::warnSyncIdIsDifferent:
        report(UpdateState::busy(Progress::awaitingConfirmForceUpgrade));
        abortWithError(deviceError());
        return;
    default:
        abortWithError(deviceError());
        return;
    }
}

void GaiaUpdateManager::handleValidationDoneConfirm(const QByteArray& payload) {
    // The device says how long to wait before asking again: 300 means 3000 ms. A body too short
    // for the 16-bit delay makes the host ask at once.
    const auto delay = UInt16ByteOrder::read(payload, 0);
    if (!delay) {
        sendValidationDoneRequest();
        return;
    }
    // The delay is in hundredths of a second.
    ++m_validationRepeatsPending;
    // The weak reference lets the engine be destroyed during the wait, which can last 655,350 ms;
    // the DFU pacing step, in contrast, holds the engine.
    Platform::Dispatch::main().after(std::chrono::milliseconds(qint64(*delay) * 10), [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Counted down before the early return, so the counter stays right even if the upgrade
        // ended during the wait.
        --self->m_validationRepeatsPending;
        if (!self->m_updateProgress.updateInProgress || !self->m_updater) return;
        self->sendValidationDoneRequest();
    });
}

// MARK: - Internal steps

void GaiaUpdateManager::sendSyncRequest() {
    // Empty until a file has been loaded. Callers must make sure that m_updater is set, as it is
    // used unchecked below.
    if (m_fileMD5.isEmpty()) {
        LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate no file digest: sync request skipped"));
        return;
    }
    m_updater->vmUpgradeSyncRequest(m_fileMD5);
}

void GaiaUpdateManager::sendValidationDoneRequest() {
    if (m_detached) return;
    if (m_fileMD5.isEmpty()) {
        LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate no file digest: validation request skipped"));
        return;
    }
    m_updater->vmUpgradeIsValidationDoneRequest(m_fileMD5);
}

// Reports last, so the error is the state that stays and the disconnect acknowledgement can repeat
// it. The report is made even when no update was in progress.
void GaiaUpdateManager::abortWithError(const GaiaUpdateError& error) {
    abortUpdateInProgress();
    report(UpdateState::stopped(UpdateStateDone::aborted(error)));
}

// Once didAbort is set, data requests are ignored and no further packet goes out. The record
// itself stays, since the device has yet to confirm. With no update in progress nothing is sent.
void GaiaUpdateManager::abortUpdateInProgress() {
    if (!m_updateProgress.updateInProgress) return;
    m_updateProgress.didAbort = true;
    LOG(GaiaLoggerLevel::high, QStringLiteral("GaiaUpdate_AbortRequest > vmUpgradeControl"));
    m_updateProgress.dataBuffer.clear();
    if (m_updater) m_updater->vmUpgradeAbort();
}

// During an update the coming loss of the link is expected: the record stays in progress for the
// reconnect, with its counters at zero. Otherwise the outcome is reported on a new record.
void GaiaUpdateManager::willDisconnectDevice(bool aborted) {
    if (m_updateProgress.updateInProgress) {
        report(UpdateState::busy(Progress::restarting));
        resetTransferCounters();
        return;
    }
    freshRecord();
    if (aborted) {
        report(UpdateState::stopped(UpdateStateDone::aborted(GaiaUpdateError::of(ErrorKind::updateCancelledByUser))));
    } else if (m_silentCommitConfirmed) {
        report(UpdateState::stopped(UpdateStateDone::of(DoneKind::completedAwaitingReboot)));
    } else {
        report(UpdateState::stopped(UpdateStateDone::of(DoneKind::completed)));
    }
}

// MARK: - Data requests

void GaiaUpdateManager::dataRequest(const QByteArray& upgradePayload) {
    auto& p = m_updateProgress;
    const quint32 fileLength = m_fileData ? quint32(m_fileData->size()) : 0;
    // The body holds two 32-bit numbers, the byte count and the skip. They are added in 64 bits so
    // that the sum cannot wrap: with a file of 1000 bytes, 200 bytes after a skip of 900 are
    // refused, as 1100 lies past the end.
    const auto wanted = UInt32ByteOrder::read(upgradePayload, 0);
    const auto skip = UInt32ByteOrder::read(upgradePayload, 4);
    if (!wanted || !skip || quint64(*wanted) + *skip > fileLength || !m_updater) {
        abortWithError(GaiaUpdateError::of(ErrorKind::invalidDataRequest));
        return;
    }
    report(UpdateState::busy(Progress::transferring));
    LOG(GaiaLoggerLevel::medium, QStringLiteral("Requested: %1 from start offset %2").arg(*wanted).arg(*skip));
    p.bytesToSend = *wanted;
    if (*skip != 0) {
        // The skip is relative to the current position. It counts as progress but is also kept
        // apart, so that timeRemaining can leave it out.
        p.skipped = saturatingAdd(p.skipped, *skip);
        p.progress = saturatingAdd(p.progress, *skip);
        if (quint64(p.startOffset) + *skip < fileLength) p.startOffset += *skip;
    }
    // The check above does not include the current position, so the count is cut to what is left:
    // at 900 of 1000, a request for 200 yields 100.
    p.bytesToSend = std::min(p.bytesToSend, fileLength - std::min(p.startOffset, fileLength));
    LOG(GaiaLoggerLevel::medium, QStringLiteral("Starting bytes at %1").arg(p.startOffset));

    // Never zero, so every packet moves the offset on.
    const auto maxBytes = quint32(std::clamp<std::size_t>(p.dataPacketMaxBytes, 1, std::size_t(UpgradeMessages::maxDataBytes)));
    const char* file = m_fileData ? m_fileData->constData() : nullptr;
    // For 1000 bytes of a 1000-byte file at 237 a packet, this queues four packets of 237 and one
    // of 52; the last is marked as having nothing after it and sets needToValidate. For the first
    // 500 bytes it queues 237, 237 and 26, each with more to come.
    while (p.bytesToSend != 0 && !p.didAbort) {
        const quint32 n = std::min(p.bytesToSend, maxBytes);
        const quint32 remaining = fileLength - p.startOffset;
        p.dataBuffer.push_back(m_updater->vmUpgradeDataPacket(QByteArrayView(file + p.startOffset, n), n < remaining));
        if (n >= remaining) p.needToValidate = true;
        p.bytesToSend -= n;
        p.startOffset += n;
    }
    // A DFU pacing step already pending sends the next packet; sending now too would double the rate.
    if (!m_dfuPacingTimer) handleDataSent();
    LOG(GaiaLoggerLevel::medium, QStringLiteral("Done adding bytes"));
}

void GaiaUpdateManager::handleDataSent() {
    if (m_detached) return;
    auto& p = m_updateProgress;
    // An abort or pause can fall between two packets, while a response or timer step is still on
    // its way here.
    if (p.didAbort || p.userState.isBusy(Progress::paused)) return;
    if (!p.dataBuffer.empty()) {
        QByteArray packet = std::move(p.dataBuffer.front());
        p.dataBuffer.pop_front();
        // The queued packet is a whole message, so its header is taken off before counting: a full
        // DFU packet of 253 bytes counts as 249. The floor of 0 keeps a negative difference from
        // becoming a huge unsigned number.
        const qsizetype fileBytes = std::max<qsizetype>(0, packet.size() - p.dataHeaderLen);
        p.progress = saturatingAdd(p.progress, quint32(fileBytes));
        if (GaiaLogger::shared().wouldLog(GaiaLoggerLevel::low))
            LOG(GaiaLoggerLevel::low, QStringLiteral("Sending packet. %1 remaining.").arg(p.dataBuffer.size()));
        if (m_updater) m_updater->vmUpgradeSendPreformedDataPacketViaGaia(packet);
        const double fileSize = m_fileData ? double(m_fileData->size()) : 0.0;
        m_connection->upgradeProgress(fileSize > 0 ? float(double(p.progress) / fileSize * 100.0) : 0.0f);
        // Also scheduled after the last packet: the step then finds the buffer empty and starts
        // the validation.
        if (m_deviceVersion == GaiaDeviceVersion::dfu) scheduleDfuPacing();
        return;
    }
    // An empty buffer by itself means that the current request is served. Validation is due once
    // the file's last byte was queued and the position has reached the file size.
    if (p.needToValidate && quint64(p.startOffset) + p.bytesToSend >= p.transferSize) {
        p.needToValidate = false;
        report(UpdateState::busy(Progress::validating));
        m_isSendingPackage = false;
        sendValidationDoneRequest();
    }
}

void GaiaUpdateManager::scheduleDfuPacing() {
    // The dongle takes no answer per packet: the next one follows after a fixed pause. The step
    // holds the engine until it has run.
    auto self = weak_from_this().lock();
    if (!self) {
        Logger::error(QStringLiteral("GaiaUpdate engine not held by a shared_ptr: DFU packets cannot be paced"));
        return;
    }
    // The stored number marks a step as pending. At most 249 file bytes every 10 ms limits the
    // rate to about 24,900 bytes a second.
    m_dfuPacingTimer = Platform::Dispatch::main().after(kDfuPacing, [self] {
        // Cleared first, because handleDataSent may schedule the next step and store its number
        // here.
        self->m_dfuPacingTimer = 0;
        self->handleDataSent();
    });
}

/*
 * Sends the upgrade protocol to the dongle through m_connection, as bare messages built by
 * UpgradeMessages. Named requests pass through sendControl(), which can log them; file data goes
 * straight to the connection, and one-byte commands take the 63-byte report channel. Connecting
 * and reconnecting run as delayed steps on the main queue that hold the updater weakly. No call
 * here waits for a reply.
 */
#include "GaiaOTA/DFU/GaiaDfuUpdater.h"

#include "GaiaOTA/Base/UpgradeMessages.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

#include <chrono>

using namespace std::chrono_literals;

// The message must not be empty, since logging reads its first byte. An opcode that fromRaw() does
// not know is sent all the same, just not logged.
void GaiaDfuUpdater::sendControl(const QByteArray& message, bool logIt) {
    if (logIt) {
        if (auto op = UpdateControlOperationsInfo::fromRaw(static_cast<quint8>(message[0])))
            LOG(GaiaLoggerLevel::medium, QStringLiteral("Sending: ") + UpdateControlOperationsInfo::caseName(*op));
    }
    m_connection->sendData(GaiaDeviceConnectionChannel::dfu, message);
}

void GaiaDfuUpdater::sendCommand(Commands command) {
    m_connection->sendData(GaiaDeviceConnectionChannel::dfu63, QByteArray(1, static_cast<char>(command)));
}

void GaiaDfuUpdater::vmUpgradeConnect() {
    Logger::info(QStringLiteral("GaiaUpdate dfu vmUpgradeConnect..."));
    m_isStartConnecting = true;
    // Each step runs on the main queue after the pause that the dongle needs after the previous one;
    // an updater dropped meanwhile ends the sequence.
    struct Step {
        std::chrono::milliseconds delayBefore;
        std::function<void(GaiaDfuUpdater&)> action;
    };
    // Each delay counts from the step before, so the sends fall at about 0, 10, 20, 120 and 130
    // ms. The first delay is not used, as step 0 is queued with async().
    static const std::vector<Step> steps{
        {0ms, [](GaiaDfuUpdater& u) { u.sendCommand(Commands::sync); }},
        {10ms, [](GaiaDfuUpdater& u) {
             u.m_connection->sendData(GaiaDeviceConnectionChannel::dfu, QByteArray::fromHex("190000"));
         }},
        {10ms, [](GaiaDfuUpdater& u) { u.sendCommand(Commands::clean); }},
        {100ms, [](GaiaDfuUpdater& u) { u.sendCommand(Commands::sync); }},
        {10ms, [](GaiaDfuUpdater& u) { u.sendControl(UpgradeMessages::abortRequest(), false); }},
    };
    // The function refers to itself weakly, as a strong capture would be a cycle that never frees
    // it. Between steps the pending timer's copy of the pointer keeps it alive, and the last step
    // queues no timer, so it is then released.
    auto run = std::make_shared<std::function<void(std::size_t)>>();
    *run = [weak = weak_from_this(), weakRun = std::weak_ptr(run)](std::size_t index) {
        // Empty unless a shared_ptr owns the updater; without one no step would be sent.
        auto self = weak.lock();
        auto next = weakRun.lock();
        if (!self || !next || index >= steps.size()) return;
        steps[index].action(*self);
        if (index + 1 < steps.size()) {
            Platform::Dispatch::main().after(steps[index + 1].delayBefore, [next, index] { (*next)(index + 1); });
        }
    };
    Platform::Dispatch::main().async([run] { (*run)(0); });
}

void GaiaDfuUpdater::vmUpgradeReconnect() {
    Logger::info(QStringLiteral("GaiaUpdate dfu vmUpgradeReconnect..."));
    Platform::Dispatch::main().async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->sendCommand(Commands::sync);
        // The timer captures the weak pointer, not self, so the wait does not prolong the
        // updater's life and it has to be looked up again.
        Platform::Dispatch::main().after(100ms, [weak] {
            auto again = weak.lock();
            if (!again) return;
            if (!again->m_fileMd5) {
                Logger::warning(QStringLiteral("GaiaUpdate dfu reconnect without a digest: nothing to resume"));
                return;
            }
            again->vmUpgradeSyncRequest(*again->m_fileMd5);
        });
    });
}

void GaiaDfuUpdater::vmUpgradeAbort() { sendControl(UpgradeMessages::abortRequest()); }
void GaiaDfuUpdater::vmUpgradeStartDataRequest() { sendControl(UpgradeMessages::startDataRequest()); }
void GaiaDfuUpdater::vmUpgradeStartRequest() { sendControl(UpgradeMessages::startRequest()); }
void GaiaDfuUpdater::vmUpgradeSyncRequest(const QByteArray& md5) {
    // Kept so that vmUpgradeReconnect() can repeat the sync with the same digest.
    m_fileMd5 = md5;
    sendControl(UpgradeMessages::syncRequest(md5));
}
void GaiaDfuUpdater::vmUpgradeIsValidationDoneRequest(const QByteArray& md5) {
    sendControl(UpgradeMessages::isValidationDoneRequest(md5));
}
void GaiaDfuUpdater::vmUpgradeTransferConfirmRequest(UpdateCommitOptions reply) {
    sendControl(UpgradeMessages::transferCompleteResponse(reply));
}
void GaiaDfuUpdater::vmUpgradeUpdateComplete() { sendControl(UpgradeMessages::proceedToCommit()); }
void GaiaDfuUpdater::vmUpgradeRequestIsSilentCommitAvailable() {
    sendControl(UpgradeMessages::silentCommitSupportedRequest());
}
void GaiaDfuUpdater::vmUpgradeCommitConfirmRequest(bool reply) { sendControl(UpgradeMessages::commitConfirm(reply)); }
void GaiaDfuUpdater::vmUpgradeConfirmError(quint16 errorCode) {
    // Logged here at low level, so sendControl() is told not to log it a second time at medium.
    LOG(GaiaLoggerLevel::low, QStringLiteral("Sending: UPGRADE_ERROR_RES"));
    sendControl(UpgradeMessages::errorResponse(errorCode), false);
}

QByteArray GaiaDfuUpdater::vmUpgradeDataPacket(QByteArrayView bytes, bool moreComing) const {
    return UpgradeMessages::dataPacket(bytes, moreComing);
}

// Takes a packet already built by vmUpgradeDataPacket() and skips sendControl(), so file data adds
// no log line per packet.
void GaiaDfuUpdater::vmUpgradeSendPreformedDataPacketViaGaia(const QByteArray& packet) {
    m_connection->sendData(GaiaDeviceConnectionChannel::dfu, packet);
}

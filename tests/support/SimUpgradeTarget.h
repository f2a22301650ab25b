#pragma once
#include "GaiaOTA/Base/GaiaDeviceConnectionChannel.h"
#include "GaiaOTA/UpdateEnums.h"
#include "GaiaOTA/UpdateProgressInfo.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// A simulated upgrade target: the device side of the VM upgrade protocol over GAIA v2, GAIA v3 (with
// a chosen transport length) or raw DFU messages. Bytes come in through receive() with the channel
// they were sent on; every answer leaves through `onOutput` on a later turn of the main queue (after
// `replyDelay` on the Scheduler when set), never inside receive(). How bytes reach it is the
// caller's business: the engine's connection, a simulated dongle's reports, ...
//
// The target pulls the expected image with data requests (optionally skipping), validates it for a
// while, reports transfer-complete, reboots (disappears and comes back after `rebootTime`) and
// commits. Errors, silence and bad frames can be scripted.
class SimUpgradeTarget {
public:
    enum class Protocol { v2, v3, dfu };
    using ResumePoint = GaiaUpdateResumePoint;

    explicit SimUpgradeTarget(Protocol protocol, quint32 transportLength = 500);
    ~SimUpgradeTarget();
    SimUpgradeTarget(const SimUpgradeTarget&) = delete;
    SimUpgradeTarget& operator=(const SimUpgradeTarget&) = delete;

    // Wiring.
    void receive(GaiaDeviceConnectionChannel channel, const QByteArray& bytes);
    std::function<void(const QByteArray&)> onOutput;
    // The reboot: the target leaves, then comes back with the same identity.
    std::function<void()> onDisappear;
    std::function<void()> onReappear;

    // Set-up.
    void setExpectedImage(const QByteArray& image) { m_expected = image; }
    void setTransportLength(quint32 length) { m_transportLength = length; }
    // File bytes asked for per data request.
    void setRequestSize(quint32 bytes) { m_requestSize = bytes; }
    // When the next request would start at `offset`, skip `bytes` first (the device already has them).
    void addSkip(quint32 offset, quint32 bytes) { m_skips[offset] = bytes; }
    // How long validation takes, counted from the first validation-done request.
    void setValidationTime(std::chrono::milliseconds t) { m_validationTime = t; }
    // The longest pause one "validation done?" answer asks for (0: all the time still left).
    void setValidationPause(std::chrono::milliseconds t) { m_validationPause = t; }
    // How long the device takes to answer each "validation done?" request (0: at once).
    void setValidationAnswerDelay(std::chrono::milliseconds t) { m_validationAnswerDelay = t; }
    void setRebootTime(std::chrono::milliseconds t) { m_rebootTime = t; }
    void setReplyDelay(std::chrono::milliseconds t) { m_replyDelay = t; }
    // Replaces the main queue for answers without delay (a benchmark's own pump, a link simulator's
    // report queue). Whatever it is, it must run the work later, never inside the call.
    void setDeliver(std::function<void(std::function<void()>)> deliver) { m_deliver = std::move(deliver); }
    // Where the next synchronisation resumes (an interrupted earlier upgrade), with its sync id.
    void setResumePoint(ResumePoint point, const QByteArray& syncId = {});
    // Where the device resumes after its reboot (post-reboot unless set).
    void setResumePointAfterReboot(ResumePoint point) { m_resumeAfterReboot = point; }
    void setProtocolVersion(quint8 v) { m_protocolVersion = v; }
    void setStartStatus(quint8 status) { m_startStatus = status; }

    // Scripting.
    // The next `times` messages with this opcode are answered with UPGRADE_ERROR_IND carrying `code`.
    void failOn(UpdateControlOperations hostOp, quint16 code, int times = 1) { m_failOn[hostOp] = {code, times}; }
    // Messages with this opcode get no upgrade answer (the GAIA acknowledgement still goes out).
    void ignore(UpdateControlOperations hostOp) { m_ignored.insert(hostOp); }
    void stopIgnoring(UpdateControlOperations hostOp) { m_ignored.erase(hostOp); }
    // The GAIA upgrade-connect command is refused with this status (0 accepts it again).
    void setConnectStatus(quint8 status) { m_connectStatus = status; }
    // Nothing at all goes out while silent.
    void setSilent(bool silent) { m_silent = silent; }
    // Sends raw bytes as if the device had sent them (bad frames, unsolicited messages).
    void injectFrame(const QByteArray& frame);
    // Sends an upgrade protocol message framed for the protocol.
    void sendUpgradeMessage(const QByteArray& message);
    static QByteArray upgradeMessage(UpdateControlOperations op, const QByteArray& body = {});
    // Makes the target leave and come back as in a reboot.
    void reboot();

    // Inspection.
    Protocol protocol() const { return m_protocol; }
    bool isPresent() const { return m_present; }
    ResumePoint resumePoint() const { return m_resumePoint; }
    const QByteArray& image() const { return m_image; }
    bool imageComplete() const { return m_dataComplete; }
    int rebootCount() const { return m_rebootCount; }
    int completedCount() const { return m_completedCount; }
    int abortCount() const { return m_abortCount; }
    int dataRequestCount() const { return m_dataRequestCount; }
    int dataPacketCount() const { return m_dataPacketCount; }
    // Data frames larger than the transport length, data beyond a request, data outside a transfer.
    int protocolViolations() const { return m_violations; }
    qsizetype largestDataFrame() const { return m_largestDataFrame; }
    // Every upgrade message received (opcode first), in order.
    const std::vector<QByteArray>& receivedMessages() const { return m_messages; }
    std::vector<UpdateControlOperations> receivedOpcodes() const;
    // Every frame sent to the host.
    const std::vector<QByteArray>& sentFrames() const { return m_sentFrames; }
    const std::vector<quint16>& confirmedErrors() const { return m_confirmedErrors; }
    const QByteArray& syncId() const { return m_syncId; }

private:
    void receiveV2(const QByteArray& frame);
    void receiveV3(const QByteArray& frame);
    void receiveDfu(GaiaDeviceConnectionChannel channel, const QByteArray& bytes);
    void handleUpgradeMessage(const QByteArray& message);
    void handleData(const QByteArray& body);
    void handleValidationRequest();
    void answerValidationRequest();
    void issueNextRequest();
    void resetTransfer();
    void emitFrame(const QByteArray& frame);
    void ackV2(quint16 command, quint8 status, const QByteArray& extra = {});
    void answerV3(quint8 feature, quint16 command, quint8 type, const QByteArray& payload);
    void errorIndication(quint16 code);

    Protocol m_protocol;
    quint32 m_transportLength;
    QByteArray m_expected;
    quint32 m_requestSize = 4096;
    std::map<quint32, quint32> m_skips;
    std::chrono::milliseconds m_validationTime{0};
    std::chrono::milliseconds m_validationPause{0};
    std::chrono::milliseconds m_validationAnswerDelay{0};
    std::chrono::milliseconds m_rebootTime{2000};
    std::chrono::milliseconds m_replyDelay{0};
    std::function<void(std::function<void()>)> m_deliver;
    std::optional<ResumePoint> m_resumeAfterReboot;
    quint8 m_protocolVersion = 4;
    quint8 m_startStatus = 0;
    std::map<UpdateControlOperations, std::pair<quint16, int>> m_failOn;
    std::set<UpdateControlOperations> m_ignored;
    quint8 m_connectStatus = 0;
    bool m_silent = false;

    bool m_present = true;
    bool m_upgradeMode = false;
    ResumePoint m_resumePoint = ResumePoint::start;
    QByteArray m_syncId;
    QByteArray m_image;
    quint32 m_offset = 0;
    quint32 m_awaiting = 0;
    bool m_transferActive = false;
    bool m_dataComplete = false;
    std::optional<std::chrono::milliseconds> m_validationStartedAt;

    int m_rebootCount = 0;
    int m_completedCount = 0;
    int m_abortCount = 0;
    int m_dataRequestCount = 0;
    int m_dataPacketCount = 0;
    int m_violations = 0;
    qsizetype m_largestDataFrame = 0;
    std::vector<QByteArray> m_messages;
    std::vector<QByteArray> m_sentFrames;
    std::vector<quint16> m_confirmedErrors;
    // Work scheduled for later checks it before touching the target.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

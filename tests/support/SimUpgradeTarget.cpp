/*
 * Plays the device in an upgrade: bytes enter through receive(), which strips the v2, v3 or DFU
 * framing and hands the bare message to handleUpgradeMessage(), where one switch drives transfer,
 * validation, reboot and commit. Answers take the opposite way through sendUpgradeMessage() to
 * emitFrame(), which queues them for later. The resume point and sync id carry progress from one
 * synchronisation to the next, while the offset and awaited count belong to a single transfer.
 * Malformed input is counted in m_violations, and work queued for later checks m_alive first.
 */
#include "support/SimUpgradeTarget.h"

#include "GaiaOTA/Utils/Data+MD5.h"
#include "Platform/Dispatch.h"
#include "Platform/Scheduler.h"

#include <algorithm>

using Op = UpdateControlOperations;
using Channel = GaiaDeviceConnectionChannel;

namespace {
constexpr quint8 kV3Command = 0, kV3Notification = 1, kV3Response = 2, kV3Error = 3;
constexpr quint8 kFeatureCore = 0, kFeatureUpgrade = 6;

// Reads two bytes, high byte first; the caller makes sure at + 1 is inside the array. The casts to
// quint8 keep a byte such as 0xF4 from being sign-extended where char is signed.
quint16 be16(const QByteArray& b, qsizetype at) {
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}
// Big-endian: 500 becomes 00 00 01 F4.
QByteArray u32(quint32 v) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return out;
}
} // namespace

SimUpgradeTarget::SimUpgradeTarget(Protocol protocol, quint32 transportLength)
    : m_protocol(protocol), m_transportLength(transportLength) {}

// Work already queued holds only a weak reference to this flag, so it can tell that the target has
// gone before touching any member.
SimUpgradeTarget::~SimUpgradeTarget() { *m_alive = false; }

void SimUpgradeTarget::setResumePoint(ResumePoint point, const QByteArray& syncId) {
    m_resumePoint = point;
    m_syncId = syncId;
}

std::vector<UpdateControlOperations> SimUpgradeTarget::receivedOpcodes() const {
    std::vector<UpdateControlOperations> ops;
    for (const auto& m : m_messages) {
        // Stored messages have at least three bytes, so m[0] exists. Opcodes with no known value
        // are left out.
        if (auto op = UpdateControlOperationsInfo::fromRaw(static_cast<quint8>(m[0]))) ops.push_back(*op);
    }
    return ops;
}

QByteArray SimUpgradeTarget::upgradeMessage(UpdateControlOperations op, const QByteArray& body) {
    QByteArray m;
    m.append(static_cast<char>(op));
    m.append(static_cast<char>((body.size() >> 8) & 0xFF));
    m.append(static_cast<char>(body.size() & 0xFF));
    m.append(body);
    return m;
}

// MARK: - Output

void SimUpgradeTarget::emitFrame(const QByteArray& frame) {
    // Silence and absence are judged when the frame is made, not when it is delivered: frames
    // queued before a reboot still arrive.
    if (m_silent || !m_present) return;
    m_sentFrames.push_back(frame);
    std::weak_ptr<bool> alive = m_alive;
    auto deliver = [this, alive, frame] {
        auto a = alive.lock();
        if (!a || !*a || !onOutput) return;
        onOutput(frame);
    };
    if (m_replyDelay.count() > 0) {
        Platform::Dispatch::main().after(m_replyDelay, std::move(deliver));
    } else if (m_deliver) {
        m_deliver(std::move(deliver));
    } else {
        Platform::Dispatch::main().async(std::move(deliver));
    }
}

void SimUpgradeTarget::injectFrame(const QByteArray& frame) {
    const bool silent = m_silent;
    // Lifts the silence for this one frame. It can be restored straight away because emitFrame()
    // reads the flag before it queues; an absent device still sends nothing.
    m_silent = false;
    emitFrame(frame);
    m_silent = silent;
}

void SimUpgradeTarget::ackV2(quint16 command, quint8 status, const QByteArray& extra) {
    QByteArray payload(1, static_cast<char>(status));
    payload.append(extra);
    QByteArray f = QByteArray::fromHex("FF0100");
    f.append(static_cast<char>(payload.size()));
    f.append(QByteArray::fromHex("000A"));
    // The answer repeats the command with its top bit set, so 0x0642 is acknowledged as 0x8642.
    const quint16 acked = command | 0x8000;
    f.append(static_cast<char>(acked >> 8));
    f.append(static_cast<char>(acked & 0xFF));
    f.append(payload);
    emitFrame(f);
}

void SimUpgradeTarget::answerV3(quint8 feature, quint16 command, quint8 type, const QByteArray& payload) {
    QByteArray f = QByteArray::fromHex("FF04");
    f.append(char(0x00));
    f.append(static_cast<char>(payload.size()));
    f.append(QByteArray::fromHex("001D"));
    // Two bytes hold 7 bits of feature, 2 of type and 7 of command, the type split across them. A
    // response (2) to command 2 of feature 6 gives 0x0D 0x02; a notification (1) with command 0
    // gives 0x0C 0x80.
    f.append(static_cast<char>((feature << 1) | (type >> 1)));
    f.append(static_cast<char>(((type & 1) << 7) | (command & 0x7F)));
    f.append(payload);
    emitFrame(f);
}

void SimUpgradeTarget::sendUpgradeMessage(const QByteArray& message) {
    switch (m_protocol) {
    case Protocol::v2: {
        QByteArray f = QByteArray::fromHex("FF0100");
        f.append(static_cast<char>(message.size() + 1));
        f.append(QByteArray::fromHex("000A4003"));
        f.append(char(0x12));
        f.append(message);
        emitFrame(f);
        return;
    }
    case Protocol::v3:
        answerV3(kFeatureUpgrade, 0, kV3Notification, message);
        return;
    case Protocol::dfu:
        emitFrame(message);
        return;
    }
}

void SimUpgradeTarget::errorIndication(quint16 code) {
    QByteArray body(2, '\0');
    body[0] = static_cast<char>(code >> 8);
    body[1] = static_cast<char>(code & 0xFF);
    sendUpgradeMessage(upgradeMessage(Op::UPGRADE_ERROR_IND, body));
}

// MARK: - Input

void SimUpgradeTarget::receive(GaiaDeviceConnectionChannel channel, const QByteArray& bytes) {
    if (!m_present) return;
    switch (m_protocol) {
    case Protocol::v2:
        return receiveV2(bytes);
    case Protocol::v3:
        return receiveV3(bytes);
    case Protocol::dfu:
        return receiveDfu(channel, bytes);
    }
}

void SimUpgradeTarget::receiveV2(const QByteArray& frame) {
    if (frame.size() < 8 || static_cast<quint8>(frame[0]) != 0xFF) {
        ++m_violations;
        return;
    }
    const quint16 command = be16(frame, 6) & 0x7FFF;
    const QByteArray payload = frame.mid(8);
    // A wrong length byte is counted, yet the frame is still handled with the bytes that really
    // came.
    if (static_cast<quint8>(frame[3]) != payload.size()) ++m_violations;
    switch (command) {
    case 0x4001: // register notification
    case 0x4002: // cancel notification
        ackV2(command, 0, payload.left(1));
        return;
    case 0x0640: // upgrade connect
        if (m_connectStatus != 0) {
            ackV2(command, m_connectStatus);
            return;
        }
        m_upgradeMode = true;
        ackV2(command, 0);
        return;
    case 0x0641: // upgrade disconnect
        m_upgradeMode = false;
        ackV2(command, 0);
        return;
    case 0x0642: // upgrade control
        if (!payload.isEmpty() && static_cast<quint8>(payload[0]) == quint8(Op::UPGRADE_DATA))
            m_largestDataFrame = std::max(m_largestDataFrame, frame.size());
        // Acknowledged before it is handled, so the acknowledgement is queued ahead of any upgrade
        // answer the message brings.
        ackV2(command, 0);
        handleUpgradeMessage(payload);
        return;
    default:
        ackV2(command, 1); // not supported
        return;
    }
}

void SimUpgradeTarget::receiveV3(const QByteArray& frame) {
    if (frame.size() < 8 || static_cast<quint8>(frame[0]) != 0xFF) {
        ++m_violations;
        return;
    }
    // A 0x02 flag byte widens the length field to two bytes, moving the command bytes from 6 and 7
    // to 7 and 8 and the payload from 8 to 9.
    const bool twoByteLength = static_cast<quint8>(frame[2]) == 0x02;
    const qsizetype header = twoByteLength ? 9 : 8;
    if (frame.size() < header) {
        ++m_violations;
        return;
    }
    const qsizetype declared = twoByteLength ? be16(frame, 3) : static_cast<quint8>(frame[3]);
    const QByteArray payload = frame.mid(header);
    if (declared != payload.size()) ++m_violations;
    const auto high = static_cast<quint8>(frame[header - 2]);
    const auto low = static_cast<quint8>(frame[header - 1]);
    const quint8 feature = high >> 1;
    const quint8 type = static_cast<quint8>(((high & 1) << 1) | (low >> 7));
    const quint16 command = low & 0x7F;
    if (type != kV3Command) {
        ++m_violations;
        return;
    }
    if (feature == kFeatureCore) {
        switch (command) {
        case 0x0D: // set transport version
            answerV3(feature, command, kV3Response, payload.left(1));
            return;
        case 0x0C: // get transport length
            answerV3(feature, command, kV3Response, QByteArray(1, 0x04) + u32(m_transportLength));
            return;
        case 7: // register notification
        case 8: // cancel notification
            answerV3(feature, command, kV3Response, payload.left(1));
            return;
        default:
            answerV3(feature, command, kV3Error, QByteArray(1, 0x01));
            return;
        }
    }
    if (feature == kFeatureUpgrade) {
        switch (command) {
        case 0:
            if (m_connectStatus != 0) {
                answerV3(feature, command, kV3Error, QByteArray(1, static_cast<char>(m_connectStatus)));
                return;
            }
            m_upgradeMode = true;
            answerV3(feature, command, kV3Response, {});
            return;
        case 1:
            m_upgradeMode = false;
            answerV3(feature, command, kV3Response, {});
            return;
        case 2:
            if (!payload.isEmpty() && static_cast<quint8>(payload[0]) == quint8(Op::UPGRADE_DATA)) {
                m_largestDataFrame = std::max(m_largestDataFrame, frame.size());
                // The whole frame is measured, header included: with the default length of 500, a
                // data frame of 501 bytes is a violation but is still acknowledged and handled.
                if (quint32(frame.size()) > m_transportLength) ++m_violations;
            }
            answerV3(feature, command, kV3Response, {});
            handleUpgradeMessage(payload);
            return;
        default:
            answerV3(feature, command, kV3Error, QByteArray(1, 0x01));
            return;
        }
    }
    answerV3(feature, command, kV3Error, QByteArray(1, 0x01));
}

void SimUpgradeTarget::receiveDfu(GaiaDeviceConnectionChannel channel, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        ++m_violations;
        return;
    }
    if (channel == Channel::dfu63) {
        switch (static_cast<quint8>(bytes[0])) {
        case 0x02: // sync: answered with syncCfm
            emitFrame(QByteArray(1, 0x00));
            return;
        case 0x07: // clean: forget a half-done transfer
            m_transferActive = false;
            return;
        default:
            ++m_violations;
            return;
        }
    }
    if (channel != Channel::dfu) {
        ++m_violations;
        return;
    }
    // Compared before the general path because these three bytes also have the shape of an upgrade
    // message with an empty body.
    if (bytes == QByteArray::fromHex("190000")) { // startConnect
        emitFrame(QByteArray(1, 0x1A));
        return;
    }
    if (static_cast<quint8>(bytes[0]) == quint8(Op::UPGRADE_DATA)) {
        m_largestDataFrame = std::max(m_largestDataFrame, bytes.size());
        if (bytes.size() > 253) ++m_violations; // 255-byte report less its own 2 bytes
    }
    handleUpgradeMessage(bytes);
}

// MARK: - Upgrade protocol

void SimUpgradeTarget::handleUpgradeMessage(const QByteArray& message) {
    if (message.size() < 3) {
        ++m_violations;
        return;
    }
    // Kept before the opcode is checked, so tests also see messages that are unknown, ignored or
    // scripted to fail.
    m_messages.push_back(message);
    const auto op = UpdateControlOperationsInfo::fromRaw(static_cast<quint8>(message[0]));
    if (!op) {
        ++m_violations;
        return;
    }
    const QByteArray body = message.mid(3);
    if (be16(message, 1) != body.size()) ++m_violations;

    // A scripted failure comes before ignoring and replaces the normal handling altogether, so the
    // upgrade state stays as it was. With times = 2 the first two messages fail and the third is
    // handled; the spent entry stays in the map at 0.
    if (auto it = m_failOn.find(*op); it != m_failOn.end() && it->second.second > 0) {
        --it->second.second;
        errorIndication(it->second.first);
        return;
    }
    if (m_ignored.count(*op)) return;

    switch (*op) {
    case Op::UPGRADE_SYNC_REQ: {
        const QByteArray id = body.left(4);
        // An upgrade in progress belongs to one image: a different id is refused unless the device
        // is at the start. The stored id is kept on refusal, so the host can still resume with the
        // right one.
        if (!m_syncId.isEmpty() && m_syncId != id && m_resumePoint != ResumePoint::start) {
            errorIndication(quint16(UpdateResponseCodes::warnSyncIdIsDifferent));
            return;
        }
        m_syncId = id;
        QByteArray cfm(1, static_cast<char>(m_resumePoint));
        cfm.append(id);
        cfm.append(static_cast<char>(m_protocolVersion));
        sendUpgradeMessage(upgradeMessage(Op::UPGRADE_SYNC_CFM, cfm));
        return;
    }
    case Op::UPGRADE_START_REQ:
        // Status, then the battery level in millivolts.
        sendUpgradeMessage(upgradeMessage(Op::UPGRADE_START_CFM, QByteArray(1, static_cast<char>(m_startStatus)) +
                                                                     QByteArray::fromHex("0F3C")));
        return;
    case Op::UPGRADE_START_DATA_REQ:
        // resetTransfer() clears the active flag, so it must run before the flag is set.
        resetTransfer();
        m_transferActive = true;
        issueNextRequest();
        return;
    case Op::UPGRADE_DATA:
        handleData(body);
        return;
    case Op::UPGRADE_IS_VALIDATION_DONE_REQ:
        handleValidationRequest();
        return;
    case Op::UPGRADE_TRANSFER_COMPLETE_RES: {
        // No body counts as 0. Only 1 (abandon) and 2 (silent commit) are told apart; every other
        // value reboots.
        const quint8 action = body.isEmpty() ? 0 : static_cast<quint8>(body[0]);
        if (action == 1) {
            resetTransfer();
            m_resumePoint = ResumePoint::start;
            m_syncId.clear();
            return;
        }
        if (action == 2) {
            sendUpgradeMessage(upgradeMessage(Op::UPGRADE_SILENT_COMMIT_COMPLETE_CFM));
            return;
        }
        reboot();
        return;
    }
    case Op::UPGRADE_PROCEED_TO_COMMIT:
        m_resumePoint = ResumePoint::commit;
        sendUpgradeMessage(upgradeMessage(Op::UPGRADE_COMMIT_REQ));
        return;
    case Op::UPGRADE_COMMIT_CFM: {
        // Here a missing body counts as 1, a refusal, unlike the transfer-complete answer above: a
        // commit needs an explicit 0.
        const quint8 action = body.isEmpty() ? 1 : static_cast<quint8>(body[0]);
        if (action == 0) {
            ++m_completedCount;
            m_resumePoint = ResumePoint::start;
            m_syncId.clear();
            sendUpgradeMessage(upgradeMessage(Op::UPGRADE_COMPLETE_IND));
        } else {
            m_resumePoint = ResumePoint::start;
            m_syncId.clear();
            sendUpgradeMessage(upgradeMessage(Op::UPGRADE_ABORT_CFM));
        }
        return;
    }
    case Op::UPGRADE_ABORT_REQ:
        ++m_abortCount;
        resetTransfer();
        m_resumePoint = ResumePoint::start;
        m_syncId.clear();
        sendUpgradeMessage(upgradeMessage(Op::UPGRADE_ABORT_CFM));
        return;
    case Op::UPGRADE_ERROR_RES:
        m_confirmedErrors.push_back(body.size() >= 2 ? be16(body, 0) : 0);
        return;
    case Op::UPGRADE_SILENT_COMMIT_SUPPORTED_REQ:
        sendUpgradeMessage(upgradeMessage(Op::UPGRADE_SILENT_COMMIT_SUPPORTED_CFM, QByteArray(1, 0x00)));
        return;
    default:
        ++m_violations; // an opcode only the device sends
        return;
    }
}

void SimUpgradeTarget::resetTransfer() {
    // Sized up front so that data and skips overwrite in place; the expected image must therefore
    // be set before the transfer starts. The resume point, sync id and remaining skips are left
    // alone, and callers that give up the upgrade reset the first two themselves.
    m_image = QByteArray(m_expected.size(), '\0');
    m_offset = 0;
    m_awaiting = 0;
    m_transferActive = false;
    m_dataComplete = false;
    m_validationStartedAt.reset();
}

// Asks for the next block from m_offset. With 10000 bytes, requests of 4096 and a skip of 1000 at
// 4096, it asks for 4096, then skips 1000 and asks for 4096, then asks for the last 808.
void SimUpgradeTarget::issueNextRequest() {
    const auto total = quint32(m_expected.size());
    quint32 skip = 0;
    // A skip applies only when a request begins exactly at its offset, and only once. Cutting it
    // to what remains keeps the unsigned total - m_offset below from wrapping round.
    if (auto it = m_skips.find(m_offset); it != m_skips.end()) {
        skip = std::min(it->second, total - m_offset);
        m_skips.erase(it);
        // The device already holds the skipped part.
        m_image.replace(m_offset, skip, m_expected.mid(m_offset, skip));
    }
    m_offset += skip;
    const quint32 wanted = std::min(m_requestSize, total - m_offset);
    // May be 0 when a skip reaches the end; an empty data packet flagged as last then completes
    // the transfer.
    m_awaiting = wanted;
    ++m_dataRequestCount;
    sendUpgradeMessage(upgradeMessage(Op::UPGRADE_DATA_BYTES_REQ, u32(wanted) + u32(skip)));
}

void SimUpgradeTarget::handleData(const QByteArray& body) {
    ++m_dataPacketCount;
    if (!m_transferActive || body.isEmpty()) {
        ++m_violations;
        return;
    }
    // The body is a last-packet flag, then file bytes: a body of 253 bytes against 4096 awaited
    // leaves 3844.
    const bool last = static_cast<quint8>(body[0]) == 1;
    const QByteArray bytes = body.mid(1);
    const auto total = quint32(m_expected.size());
    if (quint32(bytes.size()) > m_awaiting || m_offset + quint32(bytes.size()) > total) {
        ++m_violations;
        return;
    }
    m_image.replace(m_offset, bytes.size(), bytes);
    m_offset += quint32(bytes.size());
    m_awaiting -= quint32(bytes.size());
    // The flag must be set on exactly the packet that ends the image; a wrong one is counted, but
    // the byte count decides when the transfer is complete.
    if (last != (m_offset == total)) ++m_violations;
    if (m_offset == total) {
        m_transferActive = false;
        m_dataComplete = true;
        // Nothing is sent here: the host must ask for validation itself, and a new synchronisation
        // would now resume there.
        m_resumePoint = ResumePoint::validate;
        return;
    }
    if (m_awaiting == 0) issueNextRequest();
}

void SimUpgradeTarget::handleValidationRequest() {
    if (!m_dataComplete && m_resumePoint != ResumePoint::validate) {
        errorIndication(quint16(UpdateResponseCodes::errorIncorrectState));
        return;
    }
    if (m_validationAnswerDelay.count() <= 0) {
        answerValidationRequest();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    Platform::Dispatch::main().after(m_validationAnswerDelay, [this, alive] {
        auto a = alive.lock();
        if (!a || !*a || !m_present) return;
        answerValidationRequest();
    });
}

void SimUpgradeTarget::answerValidationRequest() {
    const auto now = Platform::Scheduler::instance().now();
    // Time runs from the first answer worked out here, so the answer delay before it is not part
    // of it. Later requests reuse that start until resetTransfer() clears it.
    if (!m_validationStartedAt) m_validationStartedAt = now;
    const auto elapsed = now - *m_validationStartedAt;
    if (elapsed < m_validationTime) {
        // The wait is given in hundredths of a second.
        auto left = (m_validationTime - elapsed).count();
        if (m_validationPause.count() > 0) left = std::min<qint64>(left, m_validationPause.count());
        // Rounded up so that a host waiting the full time does not come back early: 1234 ms
        // becomes 124. The upper limit is what two bytes can carry.
        const auto hundredths = static_cast<quint16>(std::clamp<qint64>((left + 9) / 10, 1, 0xFFFF));
        sendUpgradeMessage(upgradeMessage(Op::UPGRADE_IS_VALIDATION_DONE_CFM,
                                          QByteArray(1, static_cast<char>(hundredths >> 8)) +
                                              QByteArray(1, static_cast<char>(hundredths & 0xFF))));
        return;
    }
    // Both must hold: the right bytes under a sync id that is not the last four bytes of their MD5
    // also fail.
    const bool digestMatches = GaiaData::md5(m_image).right(4) == m_syncId;
    if (m_image != m_expected || !digestMatches) {
        errorIndication(quint16(UpdateResponseCodes::errorSFSValidationFailed));
        return;
    }
    m_resumePoint = ResumePoint::reboot;
    sendUpgradeMessage(upgradeMessage(Op::UPGRADE_TRANSFER_COMPLETE_IND));
}

void SimUpgradeTarget::reboot() {
    // Cleared at once, before onDisappear is queued, so input and new answers are dropped from
    // here on. The sync id survives, so unless the resume point is start, the host must
    // synchronise with the same id afterwards.
    m_present = false;
    m_upgradeMode = false;
    m_transferActive = false;
    m_resumePoint = m_resumeAfterReboot.value_or(ResumePoint::postReboot);
    ++m_rebootCount;
    std::weak_ptr<bool> alive = m_alive;
    auto disappear = [this, alive] {
        auto a = alive.lock();
        if (a && *a && onDisappear) onDisappear();
    };
    if (m_deliver) {
        m_deliver(std::move(disappear));
    } else {
        Platform::Dispatch::main().async(std::move(disappear));
    }
    Platform::Dispatch::main().after(m_rebootTime, [this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // Set before the callback so that the host can talk to the device from inside onReappear.
        m_present = true;
        if (onReappear) onReappear();
    });
}

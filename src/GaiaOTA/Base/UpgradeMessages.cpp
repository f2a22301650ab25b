/*
 * Builds the byte strings sent to a device during an upgrade. Requests and replies go through
 * message(), which writes the three-byte header, so the other functions supply just an opcode and
 * a body. dataPacket() lays out the same header itself, because its flag byte has to come between
 * the length and the file bytes. Nothing is kept between calls.
 */
#include "GaiaOTA/Base/UpgradeMessages.h"

// The header carries the low 16 bits of the size, so a body must not exceed 65535 bytes.
QByteArray UpgradeMessages::message(UpdateControlOperations op, QByteArrayView body) {
    QByteArray out;
    out.reserve(3 + body.size());
    out.append(static_cast<char>(op));
    out.append(static_cast<char>((body.size() >> 8) & 0xFF));
    out.append(static_cast<char>(body.size() & 0xFF));
    out.append(body);
    return out;
}

// mid() returns whatever lies past offset 12: a 14-byte digest gives two bytes and two zeros, an
// empty one four zeros.
QByteArray UpgradeMessages::md5Tail(const QByteArray& md5) {
    QByteArray tail = md5.mid(12, 4);
    if (tail.size() < 4) tail.append(4 - tail.size(), '\0');
    return tail;
}

QByteArray UpgradeMessages::startRequest() { return message(UpdateControlOperations::UPGRADE_START_REQ); }
QByteArray UpgradeMessages::startDataRequest() { return message(UpdateControlOperations::UPGRADE_START_DATA_REQ); }
QByteArray UpgradeMessages::abortRequest() { return message(UpdateControlOperations::UPGRADE_ABORT_REQ); }
QByteArray UpgradeMessages::silentCommitSupportedRequest() {
    return message(UpdateControlOperations::UPGRADE_SILENT_COMMIT_SUPPORTED_REQ);
}
QByteArray UpgradeMessages::syncRequest(const QByteArray& md5) {
    return message(UpdateControlOperations::UPGRADE_SYNC_REQ, md5Tail(md5));
}
QByteArray UpgradeMessages::isValidationDoneRequest(const QByteArray& md5) {
    return message(UpdateControlOperations::UPGRADE_IS_VALIDATION_DONE_REQ, md5Tail(md5));
}
QByteArray UpgradeMessages::transferCompleteResponse(UpdateCommitOptions reply) {
    const char action = static_cast<char>(reply);
    return message(UpdateControlOperations::UPGRADE_TRANSFER_COMPLETE_RES, QByteArrayView(&action, 1));
}
QByteArray UpgradeMessages::proceedToCommit() {
    const char action = 0;
    return message(UpdateControlOperations::UPGRADE_PROCEED_TO_COMMIT, QByteArrayView(&action, 1));
}
QByteArray UpgradeMessages::commitConfirm(bool reply) {
    // Acceptance is 0 on the wire and refusal 1, the reverse of the bool.
    const char action = reply ? 0 : 1;
    return message(UpdateControlOperations::UPGRADE_COMMIT_CFM, QByteArrayView(&action, 1));
}
QByteArray UpgradeMessages::errorResponse(quint16 errorCode) {
    const char body[2] = {static_cast<char>(errorCode >> 8), static_cast<char>(errorCode & 0xFF)};
    return message(UpdateControlOperations::UPGRADE_ERROR_RES, QByteArrayView(body, 2));
}

QByteArray UpgradeMessages::dataPacket(QByteArrayView bytes, bool moreComing) {
    // The flag byte counts: 256 file bytes give 257, sent as 01 01. Past maxDataBytes the field
    // would wrap to 0.
    const qsizetype length = bytes.size() + 1;
    QByteArray out;
    out.reserve(4 + bytes.size());
    out.append(static_cast<char>(UpdateControlOperations::UPGRADE_DATA));
    out.append(static_cast<char>((length >> 8) & 0xFF));
    out.append(static_cast<char>(length & 0xFF));
    out.append(static_cast<char>(moreComing ? 0 : 1));
    out.append(bytes);
    return out;
}

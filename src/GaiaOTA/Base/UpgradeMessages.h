#pragma once
#include "GaiaOTA/Base/ConnectionKinds.h"
#include "GaiaOTA/UpdateEnums.h"

#include <QByteArray>
#include <QByteArrayView>

// The upgrade protocol's messages as every transport carries them: opcode, 16-bit big-endian body
// length, body. GAIA v2 and v3 wrap them in a frame; DFU sends them bare.
class UpgradeMessages {
public:
    static QByteArray message(UpdateControlOperations op, QByteArrayView body = {});
    static QByteArray startRequest();
    static QByteArray startDataRequest();
    static QByteArray abortRequest();
    static QByteArray silentCommitSupportedRequest();
    // Bytes 12 to 15 of the 16-byte digest (zeros for what a shorter digest lacks).
    static QByteArray syncRequest(const QByteArray& md5);
    static QByteArray isValidationDoneRequest(const QByteArray& md5);
    static QByteArray transferCompleteResponse(UpdateCommitOptions reply);
    static QByteArray proceedToCommit();
    static QByteArray commitConfirm(bool reply);
    static QByteArray errorResponse(quint16 errorCode);
    // UPGRADE_DATA: 04, length n + 1, last-packet byte (1 on the last), the n file bytes.
    static QByteArray dataPacket(QByteArrayView bytes, bool moreComing);
    // Largest file bytes one data packet's 16-bit length can describe.
    static constexpr qsizetype maxDataBytes = 0xFFFF - 1;

    static QByteArray md5Tail(const QByteArray& md5);
};

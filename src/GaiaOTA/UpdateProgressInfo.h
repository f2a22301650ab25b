#pragma once
#include "GaiaOTA/UpdateState.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <deque>
#include <optional>

// The whole transfer state of one upgrade. The engine holds exactly one and replaces it by a fresh
// one when an upgrade starts over or ends.
class UpdateProgressInfo {
public:
    // Where the device resumes an interrupted upgrade (reported in UPGRADE_SYNC_CFM).
    enum class GaiaUpdateResumePoint : quint8 { start = 0, validate = 1, reboot = 2, postReboot = 3, commit = 4 };
    static std::optional<GaiaUpdateResumePoint> resumePointFromRaw(quint8 raw) {
        if (raw > 4) return std::nullopt;
        return static_cast<GaiaUpdateResumePoint>(raw);
    }

    UpdateProgressInfo() = default;

    std::optional<QByteArray> fileMD5;
    // Complete transport messages not yet sent, oldest first.
    std::deque<QByteArray> dataBuffer;
    double startTime = 0;
    GaiaUpdateResumePoint resumePoint = GaiaUpdateResumePoint::start;
    UpdateState userState = UpdateState::ready();
    bool updateInProgress = false;
    bool needToValidate = false;
    bool transferCompleteAcknowledged = false;
    bool didAbort = false;
    bool syncAfterAbort = false;
    std::size_t dataPacketMaxBytes = 0;
    // Bytes of a queued message that are not file bytes.
    qsizetype dataHeaderLen = 0;
    quint32 skipped = 0;
    quint32 progress = 0;
    quint32 transferSize = 0;
    quint32 startOffset = 0;
    quint32 bytesToSend = 0;
};

using GaiaUpdateResumePoint = UpdateProgressInfo::GaiaUpdateResumePoint;

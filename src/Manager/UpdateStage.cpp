/*
 * Converts a raw stage index to its enum value, refusing numbers outside 0 to 4, and gives the
 * stage's name as text.
 */
#include "Manager/UpdateStage.h"

std::optional<UpdateStage> updateStageFromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<UpdateStage>(raw);
}

QString updateStageName(UpdateStage stage) {
    switch (stage) {
    case UpdateStage::download: return QStringLiteral("download");
    case UpdateStage::prepare: return QStringLiteral("prepare");
    case UpdateStage::sendData: return QStringLiteral("sendData");
    case UpdateStage::verify: return QStringLiteral("verify");
    case UpdateStage::restart: return QStringLiteral("restart");
    }
    // Reached only by a value that a cast made outside the five cases.
    return QString();
}

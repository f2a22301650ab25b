#pragma once
#include "DeviceCenter/Device/UpdateInfo.h"

#include <QString>
#include <functional>
#include <optional>

// The four backend routes of the update checks, sent through the request pipeline. Every answer
// arrives once, on the main thread. `succeeded` is the envelope's code 0; `error` is the failure's
// text for the "请求失败: " log line.
namespace UpdateCheckRequests {

struct Answer {
    bool succeeded = false;
    std::optional<UpdateInfo> info;   // the envelope's result, when it carried one
    QString error;
};

struct BoolAnswer {
    bool succeeded = false;
    std::optional<bool> value;
    QString error;
};

// The region the checks send: the user's selected region, empty when none is selected.
QString selectedRegionId();

void pcVersion(std::function<void(Answer)> done);
void firmwareLatest(qint64 productType, const QString& versionName, const QString& regionId, const QString& bdAddr,
                    std::function<void(Answer)> done);
void firmwareBetaExist(qint64 productType, const QString& versionName, const QString& regionId, const QString& bdAddr,
                       std::function<void(BoolAnswer)> done);
void firmwareBetaLatest(qint64 productType, const QString& versionName, const QString& secretKey,
                        const QString& regionId, const QString& bdAddr, std::function<void(Answer)> done);

} // namespace UpdateCheckRequests

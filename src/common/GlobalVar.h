#pragma once
#include "common/OVRegionModel.h"

#include <QList>
#include <mutex>
#include <optional>

inline const char* const kRegionDidChangeNotification = "RegionDidChangeNotification";

// The process-wide holder of the selected region, stored under "global.region".
class GlobalVar {
public:
    static GlobalVar& shareInstance();

    std::optional<OVRegionModel> selectedRegion() const;
    // Keeps the model, stores its value and posts "RegionDidChangeNotification" ("selectedRegion").
    void setSelectedRegion(const OVRegionModel& region);
    // The region list from the "region" resource, in reverse file order; empty on a read failure.
    QList<OVRegionModel> regionModes() const;

private:
    GlobalVar();
    mutable std::mutex m_mutex;
    std::optional<OVRegionModel> m_selected;
};

#include "common/GlobalVar.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

GlobalVar::GlobalVar() = default;

GlobalVar& GlobalVar::shareInstance() {
    static GlobalVar* g = new GlobalVar;
    return *g;
}

std::optional<OVRegionModel> GlobalVar::selectedRegion() const {
    std::lock_guard lock(m_mutex);
    return m_selected;
}

void GlobalVar::setSelectedRegion(const OVRegionModel& region) {
    {
        std::lock_guard lock(m_mutex);
        m_selected = region;
    }
    Platform::UserDefaults::standard().setValue(QStringLiteral("global.region"), region.value);
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kRegionDidChangeNotification), {},
                                                      {{QStringLiteral("selectedRegion"), region.value}});
}

QList<OVRegionModel> GlobalVar::regionModes() const { return {}; }

/*
 * Ties a device tile to one headset, filling it once and then following the headset's battery.
 * updateViewWithModel keeps a weak reference and installs a callback on the headset, which leads
 * back to refreshBatterylevel. The overrides lock that reference at each call, so a tile whose
 * headset has gone runs no action.
 */
#include "Controller/Device/View/HeadsetItem.h"

#include "Components/BatteryLevelView.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"

#include <QPointer>

HeadsetItem::HeadsetItem(QWidget* parent) : DeviceTile(parent), m_battery(new BatteryLevelView(bottomView())) {
    setObjectName(QStringLiteral("HeadsetItem"));
    m_battery->setObjectName(QStringLiteral("battery"));
    m_battery->setFixedSize(60, 24);
    m_battery->move(20, 20);
    m_battery->hide();
}

void HeadsetItem::updateViewWithModel(const std::shared_ptr<Headset>& headset) {
    m_headset = headset;
    if (!headset) return;
    switch (headset->headsetType()) {
    case HeadsetType::KTQ: setNamePicture(QStringLiteral("Dialon_name")); break;
    case HeadsetType::JWN: setNamePicture(QStringLiteral("Parlon3_name")); break;
    default: setNamePicture(QStringLiteral("Parlon2_name")); break;
    }
    setDevicePicture(headset->headsetImage());
    if (std::dynamic_pointer_cast<Headset_JWNKTQ>(headset) || std::dynamic_pointer_cast<Headset_MZK>(headset)) {
        refreshBatterylevel();
        // The headset may outlive the tile, so the callback it stores holds a guarded pointer.
        headset->batteryChangeBlock = [tile = QPointer<HeadsetItem>(this)] {
            if (tile) tile->refreshBatterylevel();
        };
    }
    refreshUpdateBadge();
}

void HeadsetItem::refreshBatterylevel() {
    const auto headset = m_headset.lock();
    if (auto mzk = std::dynamic_pointer_cast<Headset_MZK>(headset)) {
        const double volts = mzk->batteryLevel();
        // A negative level means there is no reading to show; 0 is a real level and stays visible.
        m_battery->setHidden(volts < 0);
        m_battery->setLevelWithParl2(volts);
    } else if (auto jwn = std::dynamic_pointer_cast<Headset_JWNKTQ>(headset)) {
        const double percent = jwn->batteryLevel();
        m_battery->setHidden(percent < 0);
        m_battery->setLevel(percent);
        m_battery->setIsCharging(jwn->isCharging());
    }
}

bool HeadsetItem::isLatestVersion() const {
    const auto headset = m_headset.lock();
    // Without a headset the tile answers that it is up to date, as there is nothing to update.
    return !headset || HeadsetUpdate::of(headset)->deviceUpdateViewModel()->isLatestVersion();
}

void HeadsetItem::handleUpdateAction() {
    // The locked pointer keeps the headset alive for the length of the action.
    if (auto headset = m_headset.lock(); headset && updateAction) updateAction(headset);
}

void HeadsetItem::handleItemAction() {
    if (auto headset = m_headset.lock(); headset && headsetAction) headsetAction(headset);
}

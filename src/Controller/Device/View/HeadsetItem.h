#pragma once
#include "Controller/Device/View/DeviceTile.h"

#include <functional>
#include <memory>

class BatteryLevelView;
class Headset;

// The tile of a connected headset: its picture, its model's name picture, its battery (hidden until
// the first reading) and the update badge.
class HeadsetItem : public DeviceTile {
    Q_OBJECT
public:
    explicit HeadsetItem(QWidget* parent = nullptr);

    std::function<void(const std::shared_ptr<Headset>&)> updateAction;
    std::function<void(const std::shared_ptr<Headset>&)> headsetAction;

    std::shared_ptr<Headset> headset() const { return m_headset.lock(); }
    // Binds the tile to the headset and refreshes all it shows; from now on every battery change of
    // the headset refreshes this tile (the last tile bound to a headset wins).
    void updateViewWithModel(const std::shared_ptr<Headset>& headset);
    BatteryLevelView* battery() const { return m_battery; }

protected:
    bool isLatestVersion() const override;
    void handleUpdateAction() override;
    void handleItemAction() override;

private:
    void refreshBatterylevel();
    BatteryLevelView* m_battery;
    std::weak_ptr<Headset> m_headset;
};

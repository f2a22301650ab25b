#pragma once
#include "Components/Languageable.h"
#include "DeviceCenter/Device/DeviceListDiff.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Dongle/DeviceManagerDelegate.h"
#include "Platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class Dongle;
class Headset;
namespace Platform {
class SerialQueue;
}
class NoDevicesView;
class QLabel;
class QPropertyAnimation;
class QScrollArea;

// The devices page: one tile per connected dongle and headset, in the shared device order, kept in
// step with plugging and unplugging (tiles fade in and out, then take the new order), with every
// listed device asked for newer firmware whenever the page is shown, a device comes or the region
// changes. A tile's click opens the device's settings page as a popup over the window.
class DeviceViewController : public QWidget, public DeviceManagerDelegate, public Languageable {
    Q_OBJECT
public:
    static constexpr int kTileSpacing = 16;
    static constexpr int kSectionInset = 47;
    static constexpr int kSideMargin = 48;
    static constexpr double kUpdateCheckBoundSeconds = 10.0;
    static constexpr int kAnimationMs = DeviceListDiff::Animation::kDurationMs;

    explicit DeviceViewController(QWidget* parent = nullptr);
    ~DeviceViewController() override;

    // The tiles' model, in display order.
    const DeviceList& devices() const { return m_devices; }
    // The tile widgets as shown, in display order. Once the page has settled that is one per
    // device in the list order; right after a device came or went it is the order from before with
    // the departed tile gone and the arrived one in its row, until the reload 0.3 s later.
    const std::vector<QWidget*>& tiles() const { return m_tiles; }
    // The rows the last device that came or went removed and inserted, and whether the tiles still
    // animate (the reload in the new order is still to come).
    const DeviceListDiff::RowChanges& lastRowChanges() const { return m_tileAnimation.lastRowChanges(); }
    bool tilesAnimating() const { return m_tileAnimation.running(); }
    QWidget* collectionView() const { return m_collectionView; }
    QScrollArea* scrollView() const { return m_scrollView; }
    NoDevicesView* noDevicesView() const { return m_noDevicesView; }
    // Rebuilds every tile from `devices` (each tile reads its device's update state afresh).
    void reloadData();
    int reloadCount() const { return m_reloadCount; }

    // Asks every listed device for update information; `completion` runs once on the main thread,
    // when all have answered or after 10 s, whichever comes first.
    void checkAllDeviceUpdate(std::function<void()> completion);

    // DeviceManagerDelegate
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didAddHeadset(const std::shared_ptr<Headset>& headset) override;
    void didRemoveHeadset(const std::shared_ptr<Headset>& headset) override;

    void languageChanged(const LanguageType& type) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The tiles follow the scroll area's visible width whenever it changes, also when the area first
    // gets its size as the page is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupView();
    void setDevices(DeviceList devices);
    QWidget* itemForRepresentedObjectAt(int index);
    void followTilesWithTab();
    // The width the shown scroll bar takes, given it in the page's right margin.
    int scrollBarRoom() const;
    // Places the tiles in their rows; with `slide`, tiles already shown move there within the
    // animation group instead of jumping.
    void layoutTiles(bool slide = false);
    void animateTiles(const DeviceListDiff::RowChanges& changes);
    void fade(QWidget* widget, bool in);
    void endTileAnimations();
    void changeDevices(const DeviceListDiff& diff);
    void updateDongleAction(const std::shared_ptr<Dongle>& dongle);
    void updateHeadsetAction(const std::shared_ptr<Headset>& headset);
    void openDetail(const std::shared_ptr<Dongle>& dongle, const std::shared_ptr<Headset>& headset);
    std::function<void()> reloadingCompletion();

    QLabel* m_titleLabel = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_collectionView = nullptr;
    NoDevicesView* m_noDevicesView = nullptr;
    DeviceList m_devices;
    std::vector<QWidget*> m_tiles;
    // The device each tile was made for, parallel to m_tiles (identity only, never dereferenced).
    std::vector<const void*> m_tileDevices;
    int m_reloadCount = 0;
    DeviceListDiff::Animation m_tileAnimation;
    // The running group's fades and moves, and the pictures of departed tiles fading out.
    std::vector<QPointer<QPropertyAnimation>> m_tileAnimations;
    std::vector<QPointer<QWidget>> m_ghosts;
    Platform::NotificationCenter::Token m_regionObserver = 0;
    // Counts the answers of the update checks: one queue (one thread) for all of the page's checks,
    // made on the first, so showing the page again starts no thread.
    std::shared_ptr<Platform::SerialQueue> m_updateCheckQueue;
};

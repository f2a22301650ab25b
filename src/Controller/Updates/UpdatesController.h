#pragma once
#include "Components/Languageable.h"
#include "DeviceCenter/Dongle/DeviceManagerDelegate.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class DeviceUpdateProtocol;
class DeviceUpdateViewModel;
class Dongle;
class Headset;
class QScrollArea;
class QVBoxLayout;
class Software;
class UpdateBetaView;
class UpdatesDeviceCell;

// The Software Updates page: every connected dongle and headset (headsets first, each followed by
// its dongle) and, last, the application itself, one row each with its current and latest version.
// Each appearance and each device change rebuilds the list and asks every item again; a row's
// update action starts the device update flow or the application's self-update, its beta action
// the beta-code entry.
class UpdatesController : public QWidget, public DeviceManagerDelegate, public Languageable {
    Q_OBJECT
public:
    // One listed item: a dongle, a headset or the application.
    struct Item {
        std::shared_ptr<Dongle> dongle;
        std::shared_ptr<Headset> headset;
        std::shared_ptr<Software> software;
        std::shared_ptr<DeviceUpdateProtocol> updatable;
    };

    explicit UpdatesController(QWidget* parent = nullptr);
    ~UpdatesController() override;

    // Asks every listed item for its update information; `completion` runs once on the main thread,
    // after the last answer or 10 s after the start, whichever comes first.
    void checkAllDeviceUpdate(std::function<void()> completion);
    // Shows what every item holds now.
    void reloadTable();
    // Rebuilds the list from the connected devices, shows it and starts a check.
    void updateDevices();

    void updateSoftware(std::shared_ptr<DeviceUpdateViewModel> updateViewModel);
    void updateDongleBeta(const std::shared_ptr<Dongle>& dongle);
    void updateHeadsetBeta(const std::shared_ptr<Headset>& headset);

    const std::vector<Item>& devices() const { return m_devices; }
    const std::shared_ptr<Software>& software() const { return m_software; }
    std::vector<UpdatesDeviceCell*> cells() const;
    UpdateBetaView* betaView() const;
    static int rowHeight(int index, bool isSoftware);

    // DeviceManagerDelegate
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didAddHeadset(const std::shared_ptr<Headset>& headset) override;
    void didRemoveHeadset(const std::shared_ptr<Headset>& headset) override;
    // Languageable
    void languageChanged(const LanguageType& type) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLater();
    void updateAction(const std::shared_ptr<DeviceUpdateProtocol>& item);
    void updateBetaAction(const std::shared_ptr<DeviceUpdateProtocol>& item);
    void showBetaView(const QPointer<UpdateBetaView>& view);
    QWidget* betaHost() const;
    void replaceBetaView();
    using BetaStart = std::function<void(QWidget* presenter, std::shared_ptr<DeviceUpdateViewModel>, std::function<void()> back)>;
    void openBetaView(int productType, const QString& version, const QString& deviceName, const QString& address, BetaStart start);

    std::vector<Item> m_devices;
    std::shared_ptr<Software> m_software;
    QScrollArea* m_scrollArea;
    QWidget* m_listView;
    QVBoxLayout* m_listLayout;
    QPointer<UpdateBetaView> m_betaView;
};

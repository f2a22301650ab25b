#pragma once
#include "Components/Languageable.h"
#include "DeviceCenter/Device/DeviceListDiff.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Dongle/DeviceManagerDelegate.h"
#include "Platform/Scheduler.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Headset;
class HoverRecheck;
class NewPairingDeviceCell;
class NoDevicesView;
class PairingTableRow;
class QScrollArea;
class QVBoxLayout;

// The pairing page: one card per connected dongle and per headset connected through a dongle, in the
// device order. It follows dongles and headsets as they come and go, refreshes histories and
// multipoint states every 10 s while shown, mirrors a card's busy state onto every card, and opens
// the dialogs the cards ask for.
class NewPairingController : public QWidget, public DeviceManagerDelegate, public Languageable {
    Q_OBJECT
public:
    static constexpr double kCycleSeconds = 10.0;
    static constexpr double kBusyResetSeconds = 10.0;
    static constexpr double kHistoryFreshSeconds = 7.0;
    static constexpr int kHeadsetRowHeight = 287;
    static constexpr int kDongleRowHeight = 276;
    // A row slides in or out, and the table is reloaded in the new order, over this time.
    static constexpr int kRowAnimationMs = DeviceListDiff::Animation::kDurationMs;

    explicit NewPairingController(QWidget* parent = nullptr);
    ~NewPairingController() override;

    const DeviceList& devices() const { return m_devices; }
    // The cards in list order, and the card of one device.
    std::vector<NewPairingDeviceCell*> cards() const;
    NewPairingDeviceCell* cardFor(const std::shared_ptr<DeviceProtocol>& device) const;
    NoDevicesView* blankView() const { return m_blankView; }
    QScrollArea* pairScrollView() const { return m_pairScrollView; }
    // The sheet presented last (scan, second device, message), while it is up.
    QDialog* presentedSheet() const { return m_presentedSheet; }
    bool refreshTimerRunning() const { return m_cycleTimer.has_value(); }

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);

    // The cards as the table shows them now, top to bottom. Right after a device came or went this
    // is the old order with the arrived card slid in and the departed one slid out; cards whose
    // device only moved take their new place when the table reloads 0.3 s later.
    std::vector<NewPairingDeviceCell*> shownCards() const;
    // How the last device that came or went changed the table: the rows slid out (to the left)
    // and the rows slid in (moving right), as row indexes; empty lists for a change that moved no row.
    const std::vector<int>& lastRemovedRows() const { return m_rowAnimation.lastRowChanges().removed; }
    const std::vector<int>& lastInsertedRows() const { return m_rowAnimation.lastRowChanges().inserted; }
    // A row slides (in or out) now.
    bool rowsSliding() const;

    static int heightOfRow(const DeviceProtocol& device);
    // Shows every listed device's card in the list order: arrived devices get a card, departed ones
    // lose theirs, every card is configured again.
    void reloadData();
    void cycleUpdateDeviceStatus(bool force = false);
    void updateCellsFetchHistory(const std::weak_ptr<Headset>& headset, bool added);
    // The cards' rows that slid under or away from a resting pointer show or hide their buttons. Runs
    // on its own after the page scrolls and after cards come, go, open or shut.
    void checkMouseHover();

    // DeviceManagerDelegate
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) override;
    void didAddHeadset(const std::shared_ptr<Headset>& headset) override;
    void didRemoveHeadset(const std::shared_ptr<Headset>& headset) override;
    // Languageable
    void languageChanged(const LanguageType& type) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDevices(const DeviceList& devices);
    // Keeps `devices` as the list without touching the table (a change's rows animate first).
    void storeDevices(const DeviceList& devices);
    void addDevice(const std::shared_ptr<DeviceProtocol>& device);
    void removeDevice(const std::shared_ptr<DeviceProtocol>& device);
    NewPairingDeviceCell* makeCard(const std::shared_ptr<DeviceProtocol>& device);
    void configureCard(NewPairingDeviceCell* card, const std::shared_ptr<DeviceProtocol>& device);
    void followDialonLinks(const std::shared_ptr<DeviceProtocol>& device);
    void scheduleCycle();
    void showAddNewDeviceAlert(const std::weak_ptr<DeviceProtocol>& device);
    void presentMessage(bool connectionFailed);
    bool historyIsFresh(const DeviceProtocol& device);
    void slideRows(const DeviceListDiff::RowChanges& changes);
    void finishPendingReload();
    void placeRows();
    void followRowsWithTab();
    PairingTableRow* rowFor(const std::shared_ptr<DeviceProtocol>& device);
    void dropCard(NewPairingDeviceCell* card);
    void placeBlankView();

    DeviceList m_devices;
    // The table's rows as shown, top to bottom; a row sliding out is no longer one of them.
    std::vector<QPointer<PairingTableRow>> m_rows;
    DeviceListDiff::Animation m_rowAnimation;
    std::map<const DeviceProtocol*, QPointer<NewPairingDeviceCell>> m_cards;
    bool m_isLoading = false;
    std::chrono::milliseconds m_lastUpdateIsLoadingTime{0};
    bool m_hasLoadingTime = false;
    std::optional<Platform::Scheduler::TimerId> m_cycleTimer;
    // When the page first saw each device's current history stamp (the fake clock in tests).
    std::map<const DeviceProtocol*, std::pair<QDateTime, std::chrono::milliseconds>> m_historySeen;
    // The Dialon link follow-up: one subscription per headset object.
    std::map<const DeviceProtocol*, std::pair<std::weak_ptr<Headset>, quint64>> m_dialonFollowUps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    NoDevicesView* m_blankView;
    QScrollArea* m_pairScrollView;
    QWidget* m_tableView;
    QVBoxLayout* m_tableLayout;
    HoverRecheck* m_hoverRecheck;
    QPointer<QDialog> m_presentedSheet;
};

/*
 * Keeps a scrolling table with a card per connected device in step with DongleManager's callbacks,
 * and refreshes the devices' pairing history while the page is shown. `m_devices` is the ordered
 * list, `m_cards` finds a device's card, and `m_rows` holds the rows around the cards. Arrivals
 * and departures go through `m_rowAnimation`, while other changes end in `reloadData`, which makes
 * the rows match the list again. One busy flag, reported by the cards and handed back to them,
 * holds off the periodic refresh. Answers can arrive late, so the callbacks hold the page and its
 * devices weakly.
 */
#include "Controller/Pairing/NewPairingController.h"

#include "AppStyle/NSColor.h"
#include "Components/HoverRecheck.h"
#include "Components/NoDevicesView.h"
#include "Components/RowPlace.h"
#include "Controller/Pairing/Alert/ConnectSecondDeviceAlert.h"
#include "Controller/Pairing/Alert/MultipointPairingAlert.h"
#include "Controller/Pairing/Alert/NotSuppotedTextController.h"
#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "Extensions/TabOrder.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/PairingSheet.h"
#include "Controller/Pairing/View/SearchView.h"
#include "DeviceCenter/Device/DeviceListDiff.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewPopup.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
Platform::Scheduler& scheduler() { return Platform::Scheduler::instance(); }
} // namespace

// One row of the pairing table: its card's place, which opens and shuts as the card slides.
class PairingTableRow : public RowPlace {
public:
    PairingTableRow(NewPairingDeviceCell* card, int height, QWidget* parent) : RowPlace(card, height, parent), m_card(card) {}
    NewPairingDeviceCell* card() const { return m_card; }
    bool leaving() const { return m_leaving; }
    bool sliding() const { return m_slide != nullptr; }
    void setCardHeight(int height) { setFullHeight(height); }

    // Slides the card in, moving right from beyond the left edge, while the row opens; or out to the
    // left while the row shuts, and then the row goes. Either lasts `ms`.
    void slide(bool in, int ms) {
        // Ends an earlier slide first, so two animations do not drive the same row.
        finishSlide();
        // Set after `finishSlide`, because the old slide's `finished` handler reads this mark to
        // decide whether the row goes away.
        m_leaving = !in;
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(ms);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this, in](const QVariant& value) { setShown(in ? value.toDouble() : 1.0 - value.toDouble(), -1); });
        connect(animation, &QVariantAnimation::finished, this, [this] {
            // Cleared by hand because the stopped animation is deleted later, and `sliding` must
            // be false from now on.
            m_slide = nullptr;
            if (m_leaving) {
                hide();
                deleteLater();
                return;
            }
            setShown(1.0, -1);
        });
        m_slide = animation;
        // Puts the row in its first position before the start, so an arriving row does not appear
        // at full height for a moment.
        setShown(in ? 0.0 : 1.0, -1);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Ends a slide at once where it was going.
    void finishSlide() {
        if (!m_slide) return;
        QVariantAnimation* animation = m_slide;
        animation->setCurrentTime(animation->duration()); // reaching the end stops it and runs `finished`
    }

private:
    QPointer<NewPairingDeviceCell> m_card;
    bool m_leaving = false;
    QPointer<QVariantAnimation> m_slide;
};

NewPairingController::NewPairingController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NewPairingController"));
    addLanguageChangeHandler(this);
    m_pairScrollView = new QScrollArea(this);
    m_pairScrollView->setFrameShape(QFrame::NoFrame);
    m_pairScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pairScrollView->setWidgetResizable(true);
    m_pairScrollView->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(NSColor::_2A2A2A().name()));
    m_tableView = new QWidget();
    m_tableView->setObjectName(QStringLiteral("pairingTable"));
    m_tableView->setAutoFillBackground(true);
    QPalette palette = m_tableView->palette();
    palette.setColor(QPalette::Window, NSColor::_2A2A2A());
    m_tableView->setPalette(palette);
    m_tableLayout = new QVBoxLayout(m_tableView);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    // This stretch stays the last item and pushes the rows to the top. `placeRows` counts on it
    // when it looks at `count() - 1` items.
    m_tableLayout->addStretch(1);
    m_pairScrollView->setWidget(m_tableView);
    // Scrolling moves the cards under the pointer; so does a card above that opens or shuts.
    m_hoverRecheck = new HoverRecheck(this, [this] { checkMouseHover(); });
    m_hoverRecheck->watch(m_tableView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pairScrollView);
    m_blankView = new NoDevicesView(this);
    m_blankView->setTitle(QStringLiteral("Connect your device and get started"));

    // These hooks are how `m_rowAnimation` reaches the table: the number of rows it has now, the
    // slide of single rows, and the full reload that settles everything.
    m_rowAnimation.rowCount = [this] { return int(m_rows.size()); };
    m_rowAnimation.animateRows = [this](const DeviceListDiff::RowChanges& changes) { slideRows(changes); };
    m_rowAnimation.reloadAll = [this] { finishPendingReload(); };
    setDevices(sortDeviceOrderByRule(DongleDevice::connectedDevices()));
    // Comes last because a delegate callback needs the table, the blank view and the hooks above.
    DongleManager::shared().addDelegate(this);
}

NewPairingController::~NewPairingController() {
    *m_alive = false;
    if (m_cycleTimer) scheduler().cancel(*m_cycleTimer);
    // A headset can outlive the page, so its listener is taken off here. A headset that is already
    // gone gives a null pointer and is skipped.
    for (auto& [key, followUp] : m_dialonFollowUps) {
        if (auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(followUp.first.lock())) headset->removeListener(followUp.second);
    }
    if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
}

int NewPairingController::heightOfRow(const DeviceProtocol& device) {
    return device.deviceClassType() == DeviceClassType::headset ? kHeadsetRowHeight : kDongleRowHeight;
}

// Follows the device list, while `shownCards` follows the rows. The two can differ between storing
// a new list and updating the table.
std::vector<NewPairingDeviceCell*> NewPairingController::cards() const {
    std::vector<NewPairingDeviceCell*> out;
    for (const auto& device : m_devices)
        if (auto* card = cardFor(device)) out.push_back(card);
    return out;
}

// Gives null both for an unknown device and for a card that has been destroyed, since the map
// holds QPointers. `rowFor` then makes a new card.
NewPairingDeviceCell* NewPairingController::cardFor(const std::shared_ptr<DeviceProtocol>& device) const {
    auto it = m_cards.find(device.get());
    return it == m_cards.end() ? nullptr : it->second.data();
}

void NewPairingController::setIsLoading(bool loading) {
    m_isLoading = loading;
    // Restamped on each call, even when the value stays the same, so the busy time-out counts from
    // the latest report. It uses the scheduler's clock, the one `cycleUpdateDeviceStatus` compares
    // with.
    m_lastUpdateIsLoadingTime = scheduler().now();
    m_hasLoadingTime = true;
}

// ---------------------------------------------------------------- list and cards

void NewPairingController::setDevices(const DeviceList& devices) {
    // The list goes in first because `reloadData` reads `m_devices`.
    storeDevices(devices);
    reloadData();
}

void NewPairingController::storeDevices(const DeviceList& devices) {
    m_devices = devices;
    m_blankView->setVisible(m_devices.empty());
}

// Matches the rows to `m_devices` while reusing the rows and cards that exist, so a device that
// moved keeps its card. Rows sliding out have already left `m_rows` and are not touched.
void NewPairingController::reloadData() {
    std::vector<QPointer<PairingTableRow>> rows;
    for (const auto& device : m_devices) {
        PairingTableRow* row = rowFor(device);
        row->setCardHeight(heightOfRow(*device));
        rows.push_back(row);
        configureCard(row->card(), device);
    }
    // Rows whose device is no longer listed.
    for (const auto& row : m_rows) {
        if (!row || std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
        // The card leaves the map before its row is deleted, as the deletion waits for the event
        // loop and `cardFor` must not find the card in the meantime.
        dropCard(row->card());
        row->hide();
        row->deleteLater();
    }
    m_rows = std::move(rows);
    placeRows();
}

// The device's row with its card, both made when the device has none yet.
PairingTableRow* NewPairingController::rowFor(const std::shared_ptr<DeviceProtocol>& device) {
    NewPairingDeviceCell* card = cardFor(device);
    if (!card) {
        card = makeCard(device);
        m_cards[device.get()] = card;
    }
    // A card just made is a child of the table and not of a row, so the cast gives null and a row
    // is built around it.
    auto* row = dynamic_cast<PairingTableRow*>(card->parentWidget());
    if (!row) {
        row = new PairingTableRow(card, heightOfRow(*device), m_tableView);
        m_hoverRecheck->watch(row);
    }
    return row;
}

// The rows stand in the table's layout in their order; a row sliding out keeps its place among them
// until it has gone.
void NewPairingController::placeRows() {
    int index = 0;
    for (const auto& row : m_rows) {
        if (!row) continue;
        // Rows sliding out are in the layout but not in `m_rows`, so they are stepped over. With a
        // layout of [A leaving, B, stretch] and `m_rows` of [B], the index moves from 0 to 1,
        // where B already stands, and B is not moved.
        auto leavingAt = [this](int i) {
            auto* other = dynamic_cast<PairingTableRow*>(m_tableLayout->itemAt(i)->widget());
            return other && other->leaving();
        };
        while (index < m_tableLayout->count() - 1 && leavingAt(index)) ++index;
        // A row in the wrong place stands further down, since the places before `index` are
        // settled. Taking it out therefore does not shift `index`. A new row reports -1 and is
        // simply inserted.
        if (m_tableLayout->indexOf(row) != index) {
            m_tableLayout->removeWidget(row);
            m_tableLayout->insertWidget(index, row);
        }
        row->show();
        ++index;
    }
    followRowsWithTab();
}

// Tab and assistive technologies take the cards in the order they are drawn, top to bottom, each
// card's own controls in their order: a card made for a device that came back would otherwise come
// after every card made before it, wherever it is drawn.
void NewPairingController::followRowsWithTab() {
    std::vector<QWidget*> shown;
    for (int i = 0; i < m_tableLayout->count(); ++i) {
        // The stretch has no widget, so the cast gives null and it is left out. Rows sliding out
        // are still included.
        if (auto* row = dynamic_cast<PairingTableRow*>(m_tableLayout->itemAt(i)->widget())) shown.push_back(row);
    }
    QList<QWidget*> stops;
    for (QWidget* row : shown) stops += TabOrder::stopsIn(row, false);
    TabOrder::chain(stops);
    // Each row stacked right under the one after it; the page's other children keep their places.
    for (std::size_t i = shown.size(); i-- > 1;) shown[i - 1]->stackUnder(shown[i]);
}

// Cuts the card's ties to the page while the widget itself lives on. If its operation was still
// running, its end no longer reaches `setIsLoading`, and the time-out in `cycleUpdateDeviceStatus`
// is what clears the busy state.
void NewPairingController::dropCard(NewPairingDeviceCell* card) {
    if (!card) return;
    card->isLoadingCallback = nullptr;
    card->reloadBlock = nullptr;
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        if (it->second == card) {
            m_cards.erase(it);
            break;
        }
    }
}

std::vector<NewPairingDeviceCell*> NewPairingController::shownCards() const {
    std::vector<NewPairingDeviceCell*> out;
    for (const auto& row : m_rows)
        if (row && row->card()) out.push_back(row->card());
    return out;
}

// Searches the layout and not `m_rows`, because a departing row leaves `m_rows` as soon as its
// slide begins.
bool NewPairingController::rowsSliding() const {
    for (int i = 0; i < m_tableLayout->count(); ++i) {
        auto* row = dynamic_cast<PairingTableRow*>(m_tableLayout->itemAt(i)->widget());
        if (row && row->sliding()) return true;
    }
    return false;
}

// A device came or went: the departed device's row slides out to the left and the arrived one's
// slides in, each within 0.3 s, while every other card stays in its row; then the table is
// reloaded, and cards whose device moved in the list order take their new places.
void NewPairingController::slideRows(const DeviceListDiff::RowChanges& changes) {
    // Removed indexes count in the old list, so they are taken from the back. For {1, 3}, erasing
    // 3 first leaves 1 valid; erasing 1 first would move old row 3 to place 2.
    for (auto it = changes.removed.rbegin(); it != changes.removed.rend(); ++it) {
        const int index = *it;
        QPointer<PairingTableRow> row = m_rows[std::size_t(index)];
        m_rows.erase(m_rows.begin() + index);
        if (!row) continue;
        // Forgets the card before the slide starts, so a device that returns meanwhile gets a new
        // card and row instead of the ones on their way out.
        dropCard(row->card());
        row->slide(false, kRowAnimationMs);
    }
    // Inserted indexes count in the new list, so `m_devices` must already hold it when this runs.
    // An index equal to `m_rows.size()` appends; a larger one would put the insert position past
    // the end and is skipped.
    for (int index : changes.inserted) {
        // The table asks for the arrived row's card by its row in the new list.
        if (index < 0 || std::size_t(index) >= m_devices.size() || std::size_t(index) > m_rows.size()) {
            print(QStringLiteral("pairing table: no device for row %1 of %2").arg(index).arg(m_devices.size()));
            continue;
        }
        const auto& device = m_devices[std::size_t(index)];
        PairingTableRow* row = rowFor(device);
        m_rows.insert(m_rows.begin() + index, row);
        configureCard(row->card(), device);
        // Puts the row into the layout before its slide begins, so it opens in its own place.
        placeRows();
        row->slide(true, kRowAnimationMs);
    }
    placeRows();
}

// The reload that ends a change: slides still running end where they were going, and every card
// takes its place in the list order.
void NewPairingController::finishPendingReload() {
    for (int i = m_tableLayout->count() - 1; i >= 0; --i) {
        if (auto* row = dynamic_cast<PairingTableRow*>(m_tableLayout->itemAt(i)->widget())) row->finishSlide();
    }
    // A departing row is hidden by now but remains in the layout until the event loop deletes it.
    // Its leaving mark is still set, so `placeRows` steps over it.
    reloadData();
}

NewPairingDeviceCell* NewPairingController::makeCard(const std::shared_ptr<DeviceProtocol>& device) {
    auto* card = new NewPairingDeviceCell(m_tableView);
    m_hoverRecheck->watch(card);
    card->setObjectName(QStringLiteral("NewPairingDeviceCell%1").arg(device->deviceLinkDate().toMSecsSinceEpoch() / 1000.0));
    QPointer<NewPairingController> weak = this;
    card->reloadBlock = [weak] {
        if (weak) weak->reloadData();
    };
    // One card's busy state becomes the page's: it is stored here, and the reload passes it to the
    // listed cards through `configureCard`. At the end of an operation the loading state of
    // PairedDeviceListCell is removed before that reload, so the cards are refreshed without it.
    card->isLoadingCallback = [weak](bool loading) {
        if (!weak) return;
        Logger::info(QStringLiteral("isLoadingCallback:") + flag(loading));
        weak->setIsLoading(loading);
        if (!loading) PairedDeviceListCell::removeLoadingState();
        weak->reloadData();
    };
    return card;
}

// Runs for the listed cards on each reload. The callbacks are assigned and so replaced, not added
// up, and `followDialonLinks` guards itself against repeats.
void NewPairingController::configureCard(NewPairingDeviceCell* card, const std::shared_ptr<DeviceProtocol>& device) {
    card->setDeviceModel(device);
    card->updateWithModel(device);
    card->setIsLoading(m_isLoading);
    followDialonLinks(device);
    QPointer<NewPairingController> weak = this;
    // Held weakly so that a card's callbacks do not keep a departed device alive.
    std::weak_ptr<DeviceProtocol> weakDevice = device;
    card->showMultiPointAlertCallback = [weak, weakDevice] {
        // Over the main window's whole content: the sidebar takes no clicks while it is up.
        QWidget* host = weak ? TAHelper::parentViewController(weak) : nullptr;
        if (!host) return;
        auto* alert = new MultipointPairingAlert();
        // A dongle, or a device that has gone, fails the cast and gets the common picture.
        if (auto headset = std::dynamic_pointer_cast<Headset>(weakDevice.lock())) alert->setHeadsetType(headset->headsetType());
        else alert->setHeadsetType(std::nullopt);
        ViewPopup::show(alert, host, QSize(392, 370), true);
    };
    card->showConnectErrorAlertCallback = [weak] {
        if (weak) weak->presentMessage(true);
    };
    card->showCallingDisableCallback = [weak] {
        if (weak) weak->presentMessage(false);
    };
    card->showAddNewDeviceAlertCallback = [weak, weakDevice] {
        if (weak) weak->showAddNewDeviceAlert(weakDevice);
    };
}

// Listens once per device of this type: an entry in `m_dialonFollowUps` makes later calls return
// early. The token is kept with the headset because it is needed to take the listener off.
void NewPairingController::followDialonLinks(const std::shared_ptr<DeviceProtocol>& device) {
    auto dialon = std::dynamic_pointer_cast<Headset_JWNKTQ>(device);
    if (!dialon || dialon->deviceType() != DeviceType::headsetKTQ || m_dialonFollowUps.count(device.get())) return;
    QPointer<NewPairingController> weak = this;
    // The headset keeps this listener, so capturing a shared pointer to itself would keep it alive
    // for good.
    std::weak_ptr<Headset_JWNKTQ> weakHeadset = dialon;
    const quint64 token = dialon->listenCurrentLinkStatus([weak, weakHeadset](const QString& address, bool connected, const QString& name) {
        Logger::info(QStringLiteral("Dialon link event %1 %2 %3").arg(address, flag(connected), deviceNameForLog(name)));
        // Events during an operation are dropped; the card's report that it has ended reloads the
        // page anyway.
        if (weak && weak->m_isLoading) return;
        auto headset = weakHeadset.lock();
        if (!headset) return;
        headset->fetchDeviceHistoryPairedList([weak](bool changed) {
            if (changed && weak) weak->reloadData();
        });
    });
    m_dialonFollowUps[device.get()] = {dialon, token};
}

void NewPairingController::addDevice(const std::shared_ptr<DeviceProtocol>& device) {
    if (!device) return;
    // The change is worked out against the present list. The closure stores the new one without a
    // reload, because the hooks set in the constructor update the rows.
    m_rowAnimation.apply(DeviceListDiff::adding(device, m_devices), [this](const DeviceList& list) { storeDevices(list); });
}

void NewPairingController::removeDevice(const std::shared_ptr<DeviceProtocol>& device) {
    if (!device) return;
    // Both maps are keyed by the device's address in memory. An entry left behind could be taken
    // for a new device at the same address, which would inherit an old time stamp or get no
    // listener.
    m_historySeen.erase(device.get());
    auto followUp = m_dialonFollowUps.find(device.get());
    if (followUp != m_dialonFollowUps.end()) {
        if (auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(followUp->second.first.lock()))
            headset->removeListener(followUp->second.second);
        m_dialonFollowUps.erase(followUp);
    }
    m_rowAnimation.apply(DeviceListDiff::removing(device, m_devices), [this](const DeviceList& list) { storeDevices(list); });
}

// ---------------------------------------------------------------- delegate

void NewPairingController::didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    addDevice(DongleDevice::asDevice(dongle));
}

void NewPairingController::didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    removeDevice(DongleDevice::asDevice(dongle));
}

void NewPairingController::didAddHeadset(const std::shared_ptr<Headset>& headset) {
    addDevice(headset);
    // Follows the list change and concerns another card: the one of the dongle that the headset is
    // connected through.
    updateCellsFetchHistory(headset, true);
}

void NewPairingController::didRemoveHeadset(const std::shared_ptr<Headset>& headset) {
    removeDevice(headset);
    updateCellsFetchHistory(headset, false);
}

// Marks the headset as connected or not in its dongle's history at once, then asks the dongle for
// the real list two seconds later. Nothing happens when the dongle is unknown or not on this page.
void NewPairingController::updateCellsFetchHistory(const std::weak_ptr<Headset>& weakHeadset, bool added) {
    auto headset = weakHeadset.lock();
    if (!headset) return;
    auto dongle = DongleDevice::asDevice(headset->dongle());
    if (!dongle) return;
    if (std::find(m_devices.begin(), m_devices.end(), dongle) == m_devices.end()) return;
    for (const auto& entry : dongle->deviceHistoryPairedList()) {
        // Matched by Bluetooth address, and the search stops at the first match. Null entries are
        // passed over.
        if (entry && entry->bluetoothAddress == headset->bluetoothAddress()) {
            entry->connectedStatus = added;
            break;
        }
    }
    QPointer<NewPairingController> weak = this;
    std::weak_ptr<DeviceProtocol> weakDongle = dongle;
    Platform::Dispatch::main().afterSeconds(2.0, [weak, weakDongle] {
        auto d = weakDongle.lock();
        if (!d) return;
        d->fetchDeviceHistoryPairedList([weak](bool changed) {
            if (changed && weak) weak->reloadData();
        });
    });
}

void NewPairingController::checkMouseHover() {
    // Each row hides or shows its buttons as the window tells it the pointer left or entered it.
    HoverRecheck::replayPointer(this);
}

// ---------------------------------------------------------------- refresh

void NewPairingController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeBlankView();
    // A timer in place means the cycle already runs, and a second show must not start another
    // chain beside it.
    if (m_cycleTimer) return;
    scheduleCycle();
    // Forced, so answers redraw the cards even when nothing differs. Devices whose history is
    // still fresh are not asked, forced or not.
    cycleUpdateDeviceStatus(true);
}

void NewPairingController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_cycleTimer) scheduler().cancel(*m_cycleTimer);
    // An empty timer also stops a cycle that was already due, since its callback tests this member
    // first.
    m_cycleTimer.reset();
}

void NewPairingController::scheduleCycle() {
    QPointer<NewPairingController> weak = this;
    // Each timer fires once and sets the next before refreshing, so the chain goes on even when
    // the refresh returns early.
    m_cycleTimer = scheduler().schedule(Platform::seconds(kCycleSeconds), [weak] {
        if (!weak || !weak->m_cycleTimer) return;
        weak->scheduleCycle();
        weak->cycleUpdateDeviceStatus(false);
    });
}

// Fresh means young by two clocks: the wall clock against the device's stamp, and the scheduler's
// clock since this page first saw that stamp. If the system time is set back an hour, the wall age
// becomes about -3600 and would pass for an hour or more, but the second age still grows past the
// limit. A device without a stamp is not fresh.
bool NewPairingController::historyIsFresh(const DeviceProtocol& device) {
    const auto stamp = device.deviceHistoryUpdatedTime();
    if (!stamp) return false;
    const auto now = scheduler().now();
    auto& seen = m_historySeen[&device];
    // A new stamp restarts the second age; the same stamp keeps the moment it was first seen.
    if (seen.first != *stamp) seen = {*stamp, now};
    const double wallAge = stamp->msecsTo(QDateTime::currentDateTime()) / 1000.0;
    const double seenAge = double((now - seen.second).count()) / 1000.0;
    return wallAge <= kHistoryFreshSeconds && seenAge <= kHistoryFreshSeconds;
}

// While the page is busy this only looks for a stale busy state. Otherwise it asks each device
// that is not fresh for its history, and headsets also for their multipoint state, and reloads as
// the answers require.
void NewPairingController::cycleUpdateDeviceStatus(bool force) {
    if (m_isLoading) {
        if (!m_hasLoadingTime) return;
        const auto busyFor = scheduler().now() - m_lastUpdateIsLoadingTime;
        // Taken over the cards still in the map, so a card dropped with its device no longer holds
        // the page busy. After 12 s, for example, the state is cleared if no card is working and
        // kept if one is.
        const bool running = std::any_of(m_cards.begin(), m_cards.end(), [](const auto& c) { return c.second && c.second->hasRunningOperation(); });
        // A busy state left behind by nothing is cleared once it is more than 10 s old. While a
        // card's operation still runs (a Parlon2 waits up to 15 s), the page stays busy: it ends
        // by its own time-out. Cleared under it, the rows' buttons would come back and a second
        // connect or switch could go out while the first still waits, whose end would then clear
        // the second's busy state too.
        if (busyFor > Platform::seconds(kBusyResetSeconds) && !running) {
            Logger::info(QStringLiteral("超时自动重置isLoading状态"));
            setIsLoading(false);
            PairedDeviceListCell::removeLoadingState();
            reloadData();
        }
        // Leaves even after a reset, so the devices are first asked again in a later cycle.
        return;
    }
    // Works on a copy, so a change to `m_devices` during the loop cannot disturb it.
    const DeviceList devices = m_devices;
    QPointer<NewPairingController> weak = this;
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const auto& device = devices[index];
        if (historyIsFresh(*device)) continue;
        std::weak_ptr<DeviceProtocol> weakDevice = device;
        device->fetchDeviceHistoryPairedList([weak, weakDevice, index, force](bool) {
            if (!weak) return;
            // The list may have become shorter while the fetch ran, so the row number is tested
            // against the present list.
            if (index >= weak->m_devices.size()) {
                print(QStringLiteral("pairing refresh: row %1 beyond %2 rows").arg(index).arg(weak->m_devices.size()));
                return;
            }
            NewPairingDeviceCell* card = weak->cardFor(weak->m_devices[index]);
            if (!card) return;
            auto d = weakDevice.lock();
            // Compares what the card shows with what the device now holds; equal lists need no
            // redraw unless forced. If the device has gone, there is nothing to compare and the
            // page reloads.
            if (!force && d && HistoryPairDevice::listsEqual(card->historyDevices(), d->deviceHistoryPairedList())) return;
            weak->reloadData();
        });
        if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
            std::weak_ptr<Headset> weakHeadset = headset;
            headset->getmultipointPairingState([weak, weakHeadset, force](bool on) {
                auto h = weakHeadset.lock();
                if (!weak || !h) return;
                // Reloads when the answer differs from the state the headset object holds, or when
                // forced.
                if (on != h->multipointPairingState() || force) weak->reloadData();
            });
        }
    }
}

// ---------------------------------------------------------------- dialogs

void NewPairingController::presentMessage(bool connectionFailed) {
    // A failure can be reported after the user has left the page or its window was hidden; then no
    // sheet appears.
    if (!isVisible() || !window() || !window()->isVisible()) return;
    auto* sheet = new NotSuppotedTextController();
    // Must come before the sheet is presented, as its contents are built for this type on the
    // first show.
    sheet->setErrorType(connectionFailed ? CallErrorType::connectionFailed : CallErrorType::callFailed);
    if (PairingSheet::present(this, sheet)) m_presentedSheet = sheet;
}

// Chooses the sheet by the kind of device: a Dongle480 gets the search sheet, and a headset gets
// the second-device sheet if its multipoint pairing is on. Other devices, and one that has gone,
// fail both casts and get nothing.
void NewPairingController::showAddNewDeviceAlert(const std::weak_ptr<DeviceProtocol>& weakDevice) {
    const auto device = weakDevice.lock();
    if (auto kivo = std::dynamic_pointer_cast<Dongle480>(device)) {
        auto* sheet = new SearchView();
        sheet->setDongle(kivo);
        QPointer<NewPairingController> weak = this;
        sheet->connectedError = [weak] {
            Logger::info(QStringLiteral("scan and pair: pairing failed"));
            // Reports a failed pairing with the page's own message sheet, which appears only if
            // the page is still visible.
            if (weak) weak->presentMessage(true);
        };
        if (PairingSheet::present(this, sheet)) m_presentedSheet = sheet;
        return;
    }
    auto headset = std::dynamic_pointer_cast<Headset>(device);
    if (!headset || !headset->multipointPairingState()) return;
    auto* sheet = new ConnectSecondDeviceAlert();
    sheet->setDeviceModel(headset);
    QPointer<NewPairingController> weak = this;
    sheet->pairResultBlock = [weak] {
        // Brings the cards up to date with the result of the pairing, provided the page still
        // exists.
        if (weak) weak->reloadData();
    };
    if (PairingSheet::present(this, sheet)) m_presentedSheet = sheet;
    else sheet->close(); // never shown: it still leaves pairing mode and stops its timers
}

void NewPairingController::languageChanged(const LanguageType&) {
    LocalizedKey::refreshLocalization(this);
    m_blankView->setTitle(QStringLiteral("Connect your device and get started"));
    // Passes the listed cards through `configureCard` again after the language change.
    reloadData();
}

void NewPairingController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBlankView();
}

// Centres the view at its preferred size: a page 500 wide with a hint of 200 puts it at x = 150.
// It is laid out by hand because the page's layout holds the scroll area alone, and raised because
// that area fills the page.
void NewPairingController::placeBlankView() {
    const QSize size = m_blankView->sizeHint();
    m_blankView->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    m_blankView->raise();
}

void NewPairingController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NSColor::_2A2A2A());
}

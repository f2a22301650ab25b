/*
 * Keeps a list of updatable items in step with the connected devices, paints it as rows and routes
 * the rows' button presses. A rebuild fills `m_devices`, paints the rows from what the items
 * already hold, then asks the items again and repaints when the check ends. A row hands back just
 * its updatable object, which is looked up in the current list to find the device or application
 * behind it. Delayed work and stored callbacks hold the page through a QPointer, so they do
 * nothing once it is destroyed.
 */
#include "Controller/Updates/UpdatesController.h"

#include "AppStyle/NSColor.h"
#include "Controller/Updates/AlertView/UpdateBetaView.h"
#include "Controller/Updates/AlertView/UpdateReleaseNotesAlert.h"
#include "Controller/Updates/UpdateStartFlow.h"
#include "Controller/Updates/UpdatesDeviceCell.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/Device/Software.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewPopup.h"
#include "Manager/SoftwareUpdateManager.h"
#include "Stability/LogRedaction.h"
#include "Platform/BoundedCompletion.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// An item as the version check's log line names it.
QString describeForLog(const UpdatesController::Item& item) {
    if (item.dongle) return DeviceUpdateProtocol::describeForLog(*item.dongle);
    if (item.headset) return DeviceUpdateProtocol::describeForLog(*item.headset);
    if (item.software) {
        return QStringLiteral("<Software %1 version=%2>")
            .arg(item.software->deviceName().value_or(QString()), item.software->versionName());
    }
    return QStringLiteral("<unknown item>");
}
} // namespace

UpdatesController::UpdatesController(QWidget* parent)
    : QWidget(parent), m_software(std::make_shared<Software>(QStringLiteral("Tarvo Studio"), std::nullopt)),
      m_scrollArea(new QScrollArea(this)), m_listView(new QWidget), m_listLayout(new QVBoxLayout(m_listView)) {
    setObjectName(QStringLiteral("UpdatesController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }").arg(NSColor::_2A2A2A().name()));
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch stays the last layout item and takes the spare height, which keeps the rows
    // packed at the top.
    m_listLayout->addStretch(1);
    m_scrollArea->setWidget(m_listView);
    addLanguageChangeHandler(this);
    DongleManager::shared().addDelegate(this);
    m_software->getUpdateInfo([](std::optional<UpdateInfo>) {});
    // The application is both the `software` and the `updatable` of its item: the first selects
    // the software behaviour, the second is what a pressed row is matched by. Until the first
    // rebuild this is the only row.
    m_devices.push_back(Item{nullptr, nullptr, m_software, m_software});
    reloadTable();
}

UpdatesController::~UpdatesController() {
    // A beta view without a parent is outside the widget tree, so nothing else would free it here.
    // One that has a parent is left to that parent.
    if (m_betaView && !m_betaView->parentWidget()) delete m_betaView.data();
    // Undoes the constructor's registration, so the manager does not go on calling a destroyed
    // page.
    if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
}

void UpdatesController::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), NSColor::_2A2A2A());
}

// The heights follow the cell's layout, which puts a 100 px box 12 px above the bottom and the
// section title 34 px above the box. At 164 the box starts at 52 and the title at 18. At 184 they
// start at 72 and 38, leaving room for the software row's separator at 12. At 124 the box starts
// at 12, with no room for a title, which such rows do not show.
int UpdatesController::rowHeight(int index, bool isSoftware) {
    if (index == 0) return 164;
    return isSoftware ? 184 : 124;
}

UpdateBetaView* UpdatesController::betaView() const { return m_betaView; }

std::vector<UpdatesDeviceCell*> UpdatesController::cells() const {
    std::vector<UpdatesDeviceCell*> out;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        // The stretch has no widget, so the cast gives null and it is skipped. The result is in
        // layout order, which is also the order of `m_devices` after a reload.
        if (auto* cell = qobject_cast<UpdatesDeviceCell*>(m_listLayout->itemAt(i)->widget())) out.push_back(cell);
    }
    return out;
}

void UpdatesController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The rows follow the devices connected now. They are made before the page is drawn, so it never
    // shows last time's rows; the rows already there are reused and extra ones go with deleteLater.
    updateDevices();
    // A package that arrived while no window could ask the user is offered once the page is up: the
    // sheet is not opened while the window is still showing it.
    QMetaObject::invokeMethod(this, [page = QPointer(this)] {
        // The call is queued, so the page may have been hidden or destroyed again by the time it
        // runs.
        if (page && page->isVisible()) SoftwareUpdateManager::shared().offerPendingInstaller();
    }, Qt::QueuedConnection);
}

void UpdatesController::updateDevices() {
    DeviceList connected;
    for (const auto& entry : DongleManager::shared().getConnectedDevices()) {
        if (const auto* dongle = std::get_if<std::shared_ptr<Dongle>>(&entry)) {
            // A dongle for which `asDevice` gives nothing gets no row.
            if (auto device = DongleDevice::asDevice(*dongle)) connected.push_back(device);
        } else if (const auto* headset = std::get_if<std::shared_ptr<Headset>>(&entry)) {
            connected.push_back(*headset);
        }
    }
    m_devices.clear();
    for (const auto& device : sortDeviceOrderByRule(connected)) {
        // Sorting works on the common device type, so the concrete type is recovered here to fill
        // the matching field of the item and to get its updatable object.
        if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
            m_devices.push_back(Item{nullptr, headset, nullptr, HeadsetUpdate::of(headset)});
        } else if (auto dongle = std::dynamic_pointer_cast<Dongle>(device)) {
            m_devices.push_back(Item{dongle, nullptr, nullptr, DongleUpdate::of(dongle)});
        }
    }
    // The same Software object is listed after every rebuild, so the application's row keeps what
    // that object already holds.
    m_devices.push_back(Item{nullptr, nullptr, m_software, m_software});
    reloadTable();
    checkAllDeviceUpdate([page = QPointer(this)] {
        if (page) page->reloadTable();
    });
}

void UpdatesController::reloadTable() {
    // Rows are reused in order; extra ones go.
    std::vector<UpdatesDeviceCell*> rows = cells();
    // Surplus rows go from the end, so the remaining ones keep their places: with 4 rows and 2
    // items, rows 3 and 2 are removed. Taking the widget out of the layout at once matters because
    // `deleteLater` leaves it alive for a while, and `cells()` would still find it.
    while (rows.size() > m_devices.size()) {
        UpdatesDeviceCell* extra = rows.back();
        rows.pop_back();
        m_listLayout->removeWidget(extra);
        extra->deleteLater();
    }
    while (rows.size() < m_devices.size()) {
        auto* cell = new UpdatesDeviceCell(m_listView);
        // Inserting at the current row count puts the new row after the existing rows and before
        // the stretch.
        m_listLayout->insertWidget(static_cast<int>(rows.size()), cell);
        rows.push_back(cell);
    }
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const Item& item = m_devices[i];
        UpdatesDeviceCell* cell = rows[i];
        const int index = static_cast<int>(i);
        cell->setFixedHeight(rowHeight(index, item.software != nullptr));
        cell->updateWithModel(item.updatable, item.software != nullptr, index);
        // The callbacks capture neither the item nor its index. The cell passes the device it
        // shows at the moment of the press, so a reused row cannot act on its former item.
        cell->updateActionBlock = [page = QPointer(this)](std::shared_ptr<DeviceUpdateProtocol> device) {
            if (page) page->updateAction(device);
        };
        cell->updateBetaActionBlock = [page = QPointer(this)](std::shared_ptr<DeviceUpdateProtocol> device) {
            if (page) page->updateBetaAction(device);
        };
    }
}

void UpdatesController::checkAllDeviceUpdate(std::function<void()> completion) {
    // Whichever comes first, the last answer or the time-out, runs the completion.
    auto bounded = Platform::BoundedCompletion::start(Platform::seconds(10.0), std::move(completion));
    auto fire = [bounded] { bounded->finish(); };
    const int expected = static_cast<int>(m_devices.size());
    // The counter is shared by this check's callbacks, which may outlive the call, and is separate
    // for each check, so overlapping checks do not mix their answers. With 3 items, the third
    // answer makes it 3 and finishes the check.
    auto counter = std::make_shared<int>(0);
    for (const Item& item : m_devices) {
        if (!item.updatable) continue;
        // The log text is made now, so the callback needs neither the item nor the list, which a
        // rebuild may have replaced before the answer comes.
        item.updatable->getUpdateInfo([counter, expected, fire, described = describeForLog(item)](std::optional<UpdateInfo> info) {
            DeviceUpdateProtocol::logUpdateAnswer(described, info);
            if (++*counter == expected) fire();
        });
        // The beta answer is not counted and does not delay the completion. The cell reads the
        // beta state when it is filled, so an answer arriving after the final repaint shows at the
        // next reload.
        item.updatable->getBetaExistInfo([](bool) {});
    }
}

void UpdatesController::updateLater() {
    // Calls are not merged: three device events within a second lead to three rebuilds, each
    // reading the devices connected when it runs.
    Platform::Dispatch::main().afterSeconds(1.0, [page = QPointer(this)] {
        if (page) page->updateDevices();
    });
}

// The delegate arguments are ignored because a rebuild reads the whole list from the manager. An
// added headset rebuilds at once, while the other three events wait a second.
void UpdatesController::didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) { updateLater(); }
void UpdatesController::didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>&) { updateLater(); }
void UpdatesController::didAddHeadset(const std::shared_ptr<Headset>&) { updateDevices(); }
void UpdatesController::didRemoveHeadset(const std::shared_ptr<Headset>&) { updateLater(); }

// The cells localise their texts while being filled, so a repaint is enough and no new check is
// started.
void UpdatesController::languageChanged(const LanguageType&) { reloadTable(); }

void UpdatesController::updateAction(const std::shared_ptr<DeviceUpdateProtocol>& device) {
    for (const Item& item : m_devices) {
        // Items are matched by object identity. A null device matches nothing, even an item
        // without an updatable object, and a device no longer listed is ignored.
        if (item.updatable != device || !device) continue;
        if (item.software) updateSoftware(item.software->deviceUpdateViewModel());
        else if (item.dongle) UpdateStartFlow::updateDongle(this, item.dongle);
        else if (item.headset) UpdateStartFlow::updateHeadset(this, item.headset);
        return;
    }
}

void UpdatesController::updateBetaAction(const std::shared_ptr<DeviceUpdateProtocol>& device) {
    for (const Item& item : m_devices) {
        if (item.updatable != device || !device) continue;
        // The application has no beta branch, so a match on its item ends without doing anything.
        if (item.dongle) updateDongleBeta(item.dongle);
        else if (item.headset) updateHeadsetBeta(item.headset);
        return;
    }
}

void UpdatesController::updateSoftware(std::shared_ptr<DeviceUpdateViewModel> updateViewModel) {
    auto* sheet = new UpdateReleaseNotesAlert();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The address and the presence of a model are taken before the pointer is moved into
    // `showAlert`. The callback must not use `updateViewModel`, which may be empty by then.
    const QString url = updateViewModel ? updateViewModel->url() : QString();
    const bool hasModel = updateViewModel != nullptr;
    sheet->showAlert(std::move(updateViewModel),
                     [url, hasModel] {
                         if (hasModel) SoftwareUpdateManager::shared().startUpdate(url, true);
                     },
                     nullptr);
    // Delete-on-close does not help a sheet that was never presented, so it is freed explicitly.
    if (!sheet->presentOn(this)) sheet->deleteLater();
}

void UpdatesController::replaceBetaView() {
    // A view kept for going back (closed, without a parent) is ours to free; a shown one goes with its mask.
    if (m_betaView && !m_betaView->parentWidget()) m_betaView->deleteLater();
    // Cleared at once, since a view handed to `deleteLater` still exists for a while and must not
    // be taken for the current one.
    m_betaView = nullptr;
}

QWidget* UpdatesController::betaHost() const {
    // Over the whole window content (the sidebar included), not only the page.
    return TAHelper::parentViewController(this);
}

void UpdatesController::showBetaView(const QPointer<UpdateBetaView>& view) {
    QWidget* host = betaHost();
    // The view may have been deleted while the release notes were open, in which case there is
    // nothing to return to.
    if (!view || !host) return;
    ViewPopup::show(view, host, QSize(392, 188), false);
}

void UpdatesController::updateDongleBeta(const std::shared_ptr<Dongle>& dongle) {
    if (!dongle || !betaHost()) return;
    const std::optional<int> productType = DongleUpdate::getProductType(*dongle);
    if (!productType || *productType == 0) return;
    // Only the two types below supply a version; for another type it stays unset and the entry is
    // not opened. The address comes from a Dongle480 alone and is otherwise empty.
    std::optional<QString> version;
    QString address;
    if (auto d480 = std::dynamic_pointer_cast<Dongle480>(dongle)) {
        version = d480->versionName();
        address = d480->bluetoothAddress().value_or(QString());
    } else if (auto d470 = std::dynamic_pointer_cast<Dongle470>(dongle)) {
        version = d470->versionName();
    }
    if (!version) {
        Logger::info(QStringLiteral("获取dongle版本失败"));
        return;
    }
    // The beta view stores the start callback, and a strong reference in it would keep a removed
    // dongle alive as long as the view. If the dongle has gone by the time a code is accepted,
    // nothing starts.
    std::weak_ptr<Dongle> weak = dongle;
    openBetaView(*productType, *version, dongle->product(), address,
                 [weak](QWidget* presenter, std::shared_ptr<DeviceUpdateViewModel> model, std::function<void()> back) {
                     if (auto d = weak.lock()) UpdateStartFlow::updateDongle(presenter, d, std::move(model), std::move(back));
                 });
}

void UpdatesController::updateHeadsetBeta(const std::shared_ptr<Headset>& headset) {
    if (!headset || !betaHost()) return;
    const std::optional<int> productType = HeadsetUpdate::getProductType(*headset);
    if (!productType || *productType == 0) return;
    const std::optional<QString> version = headset->hedsetVersion();
    // Without a version the entry is not opened, as for a dongle, but no log line is written.
    if (!version) return;
    std::weak_ptr<Headset> weak = headset;
    openBetaView(*productType, *version, headset->headsetName(), headset->bluetoothAddress(),
                 [weak](QWidget* presenter, std::shared_ptr<DeviceUpdateViewModel> model, std::function<void()> back) {
                     if (auto h = weak.lock()) UpdateStartFlow::updateHeadset(presenter, h, std::move(model), std::move(back));
                 });
}

void UpdatesController::openBetaView(int productType, const QString& version, const QString& deviceName, const QString& address,
                                     BetaStart start) {
    // The former view is released first, so the page tracks one beta entry at a time.
    replaceBetaView();
    auto* view = new UpdateBetaView();
    m_betaView = view;
    view->productType = productType;
    view->versionName = version;
    view->deviceName = deviceName;
    view->bluetoothAddress = address;
    // The view owns this callback and, through it, `start`. On success, `start` receives the page
    // as presenter, the beta's view model and a way back. The way back holds the view weakly: if
    // another entry has replaced it and it has been deleted, going back shows nothing.
    view->onSuccess = [page = QPointer(this), start = std::move(start)](std::shared_ptr<DeviceUpdateViewModel> model) {
        if (!page) return;
        // Leaving the release notes brings the same entry back, code and all.
        QPointer<UpdateBetaView> beta = page->m_betaView;
        start(page, std::move(model), [page, beta] {
            if (page) page->showBetaView(beta);
        });
    };
    showBetaView(view);
}

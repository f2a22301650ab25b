#include "Controller/Device/DeviceViewController.h"

#include "Controller/Updates/UpdateStartFlow.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/NoDevicesView.h"
#include "Controller/Device/DeviceDetailViewController.h"
#include "Controller/Device/View/DongleItem.h"
#include "Controller/Device/View/HeadsetItem.h"
#include "DeviceCenter/Device/DeviceListDiff.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Device/HeadsetUpdate.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Extensions/ViewControllerPopup.h"
#include "Platform/BoundedCompletion.h"
#include "Platform/Dispatch.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "common/OVRegionModel.h"
#include "common/ViewController/CustomAlertViewController.h"
#include "Extensions/TabOrder.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

DeviceViewController::DeviceViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceViewController"));
    addLanguageChangeHandler(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, NSColor::_2A2A2A());
    setPalette(palette);
    setupView();
    setDevices(sortDeviceOrderByRule(DongleDevice::connectedDevices()));
    reloadData();
    DongleManager::shared().addDelegate(this);
    m_regionObserver = Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRegionDidChangeNotification), this,
        [page = QPointer<DeviceViewController>(this)](const Platform::Notification& notification) {
            if (!page) return;
            // Only a real region choice carries its model; anything else is not a region change.
            if (!notification.userInfo.value(QStringLiteral("selectedRegion")).canConvert<OVRegionModel>()) return;
            page->checkAllDeviceUpdate(page->reloadingCompletion());
        },
        Platform::NotificationCenter::Queue::Main);
}

DeviceViewController::~DeviceViewController() {
    if (auto manager = DongleManager::sharedIfCreated()) manager->removeDelegate(this);
    Platform::NotificationCenter::defaultCenter().removeObserver(m_regionObserver);
}

void DeviceViewController::setupView() {
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(NSFont::pingFangeScMedium(20).value_or(NSFont::systemFont(20, QFont::Medium)));
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(titlePalette);
    LocalizedKey::setLocalizedKey(m_titleLabel, QStringLiteral("My Devices"));

    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(false);
    // Tiles cut by the window's foot (a low window, or the offline banner's room) show the scroll
    // bar, so the user sees there is more below.
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    m_collectionView = new QWidget;
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    m_collectionView->setAutoFillBackground(true);
    QPalette collection = m_collectionView->palette();
    collection.setColor(QPalette::Window, NSColor::_2A2A2A());
    m_collectionView->setPalette(collection);
    m_scrollView->setWidget(m_collectionView);
    m_scrollView->viewport()->installEventFilter(this);

    m_noDevicesView = new NoDevicesView(this);
    m_noDevicesView->setObjectName(QStringLiteral("noDevicesView"));
    m_noDevicesView->setTitle(QStringLiteral("Connect your device and get started"));
    m_noDevicesView->hide();
}

void DeviceViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_titleLabel->setGeometry(kSideMargin, 24, width() - 2 * kSideMargin, 32);
    // The scroll bar, when shown, lies in the right margin: the tiles keep the page's width.
    m_scrollView->setGeometry(kSideMargin, 56, std::max(0, width() - 2 * kSideMargin + scrollBarRoom()), std::max(0, height() - 56));
    const QSize empty = m_noDevicesView->sizeHint().expandedTo(QSize(400, 120));
    m_noDevicesView->setGeometry((width() - empty.width()) / 2, (height() - empty.height()) / 2, empty.width(), empty.height());
    layoutTiles();
}

bool DeviceViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize) layoutTiles();
    return QWidget::eventFilter(watched, event);
}

void DeviceViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    checkAllDeviceUpdate(reloadingCompletion());
}

std::function<void()> DeviceViewController::reloadingCompletion() {
    return [page = QPointer<DeviceViewController>(this)] {
        if (page) page->reloadData();
    };
}

void DeviceViewController::setDevices(DeviceList devices) {
    m_devices = std::move(devices);
    m_noDevicesView->setVisible(m_devices.empty());
}

// ---------------------------------------------------------------- tiles

QWidget* DeviceViewController::itemForRepresentedObjectAt(int index) {
    if (index < 0 || index >= int(m_devices.size())) return new QWidget(m_collectionView);
    const auto& device = m_devices[std::size_t(index)];
    QPointer<DeviceViewController> page(this);
    if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) {
        auto* item = new DongleItem(m_collectionView);
        item->updateViewWithModel(dongle);
        item->updateAction = [page](const std::shared_ptr<Dongle>& d) {
            if (page) page->updateDongleAction(d);
        };
        item->dongleAction = [page](const std::shared_ptr<Dongle>& d) {
            if (page) page->openDetail(d, nullptr);
        };
        return item;
    }
    auto headset = std::dynamic_pointer_cast<Headset>(device);
    auto* item = new HeadsetItem(m_collectionView);
    item->updateViewWithModel(headset);
    item->updateAction = [page](const std::shared_ptr<Headset>& h) {
        if (page) page->updateHeadsetAction(h);
    };
    item->headsetAction = [page](const std::shared_ptr<Headset>& h) {
        if (page) page->openDetail(nullptr, h);
    };
    return item;
}

void DeviceViewController::reloadData() {
    ++m_reloadCount;
    // A device still listed keeps its tile, refreshed from the device (pictures, badge, battery);
    // only a new device gets a new tile, and a departed one's tile goes.
    std::vector<QWidget*> tiles;
    std::vector<const void*> tileDevices;
    for (int i = 0; i < int(m_devices.size()); ++i) {
        const auto& device = m_devices[std::size_t(i)];
        QWidget* tile = nullptr;
        for (std::size_t j = 0; j < m_tiles.size() && !tile; ++j) {
            if (!m_tiles[j] || m_tileDevices[j] != device.get()) continue;
            if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) {
                if (auto* item = dynamic_cast<DongleItem*>(m_tiles[j])) {
                    item->updateViewWithModel(dongle);
                    tile = item;
                }
            } else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
                if (auto* item = dynamic_cast<HeadsetItem*>(m_tiles[j])) {
                    item->updateViewWithModel(headset);
                    tile = item;
                }
            }
            if (tile) m_tiles[j] = nullptr;
        }
        if (!tile) tile = itemForRepresentedObjectAt(i);
        tiles.push_back(tile);
        tileDevices.push_back(device.get());
        tile->show();
    }
    for (QWidget* old : m_tiles) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    m_tiles = std::move(tiles);
    m_tileDevices = std::move(tileDevices);
    layoutTiles();
    followTilesWithTab();
}

void DeviceViewController::followTilesWithTab() {
    // Tab goes through the tiles as they are laid out (rows left to right), each tile's own
    // controls in their order; tiles kept from before would otherwise keep their old place.
    QList<QWidget*> stops;
    for (QWidget* tile : m_tiles) stops += TabOrder::stopsIn(tile, false);
    TabOrder::chain(stops);
}

int DeviceViewController::scrollBarRoom() const {
    return std::min(kSideMargin, m_scrollView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollView->verticalScrollBar()));
}

void DeviceViewController::layoutTiles() {
    // As wide as the page between its margins, whether the scroll bar shows or not.
    const int available = std::max(DeviceTile::kWidth, m_scrollView->width() - scrollBarRoom());
    const int columns = std::max(1, (available + kTileSpacing) / (DeviceTile::kWidth + kTileSpacing));
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const int x = (i % columns) * (DeviceTile::kWidth + kTileSpacing);
        const int y = kSectionInset + (i / columns) * (DeviceTile::kHeight + kTileSpacing);
        m_tiles[std::size_t(i)]->setGeometry(x, y, DeviceTile::kWidth, DeviceTile::kHeight);
    }
    const int contentHeight = rows == 0 ? 0 : 2 * kSectionInset + rows * DeviceTile::kHeight + (rows - 1) * kTileSpacing;
    m_collectionView->resize(available, std::max(contentHeight, m_scrollView->viewport()->height()));
}

// Departed tiles fade out where they stood, then the collection is rebuilt in the new order and
// the arrived tiles fade in.
void DeviceViewController::applyDiff(const DeviceListDiff& diff) {
    const auto [removed, inserted] = diff.rowChanges(int(m_tiles.size()));
    for (int row : removed) {
        QWidget* old = m_tiles[std::size_t(row)];
        auto* ghost = new QLabel(m_collectionView);
        ghost->setPixmap(old->grab());
        ghost->setGeometry(old->geometry());
        auto* effect = new QGraphicsOpacityEffect(ghost);
        ghost->setGraphicsEffect(effect);
        ghost->show();
        auto* fade = new QPropertyAnimation(effect, "opacity", ghost);
        fade->setDuration(kAnimationMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
        fade->start();
    }
    reloadData();
    // An arrived device's row is its place in the new list.
    for (int row : inserted) {
        QWidget* tile = row < int(m_tiles.size()) ? m_tiles[std::size_t(row)] : nullptr;
        if (!tile) continue;
        auto* effect = new QGraphicsOpacityEffect(tile);
        tile->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", tile);
        fade->setDuration(kAnimationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QPropertyAnimation::finished, tile, [tile] { tile->setGraphicsEffect(nullptr); });
        fade->start();
    }
}

// ---------------------------------------------------------------- update checks

void DeviceViewController::checkAllDeviceUpdate(std::function<void()> completion) {
    auto box = Platform::BoundedCompletion::start(Platform::seconds(kUpdateCheckBoundSeconds), std::move(completion));
    const int n = int(m_devices.size());
    auto counter = std::make_shared<int>(0);
    // One queue per check counts its answers; the completion hops back to the main queue.
    auto queue = std::make_shared<Platform::SerialQueue>(QStringLiteral("com.checkDeviceUpdate.queue"));
    auto answered = [box, counter, queue, n](const QString& device, const std::optional<UpdateInfo>& info) {
        Logger::info(QStringLiteral("device.getUpdateInfo ") + device + QStringLiteral(" ") +
                     (info ? QString::fromUtf8(QJsonDocument(info->toJson()).toJson(QJsonDocument::Compact)) : QStringLiteral("nil")));
        queue->async([box, counter, n] {
            if (++*counter != n) return;
            Platform::Dispatch::main().async([box] { box->finish(); });
        });
    };
    for (const auto& device : m_devices) {
        if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) {
            auto update = DongleUpdate::of(dongle);
            update->getUpdateInfo([update, answered, name = dongle->deviceName()](std::optional<UpdateInfo> info) {
                answered(name, info);
            });
        } else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
            auto update = HeadsetUpdate::of(headset);
            update->getUpdateInfo([update, answered, name = headset->deviceName()](std::optional<UpdateInfo> info) {
                answered(name, info);
            });
        }
    }
}

// ---------------------------------------------------------------- dongle manager events

void DeviceViewController::didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    const auto device = DongleDevice::asDevice(dongle);
    if (!device) return;
    const DeviceListDiff diff = DeviceListDiff::adding(device, m_devices);
    setDevices(diff.newList);
    applyDiff(diff);
    Platform::Dispatch::main().afterSeconds(1.0, [page = QPointer<DeviceViewController>(this)] {
        if (page) page->checkAllDeviceUpdate(page->reloadingCompletion());
    });
}

void DeviceViewController::didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    const auto device = DongleDevice::asDevice(dongle);
    if (!device) return;
    const DeviceListDiff diff = DeviceListDiff::removing(device, m_devices);
    if (!diff.changed) return;
    setDevices(diff.newList);
    applyDiff(diff);
}

void DeviceViewController::didAddHeadset(const std::shared_ptr<Headset>& headset) {
    const DeviceListDiff diff = DeviceListDiff::adding(headset, m_devices);
    setDevices(diff.newList);
    applyDiff(diff);
    checkAllDeviceUpdate(reloadingCompletion());
}

void DeviceViewController::didRemoveHeadset(const std::shared_ptr<Headset>& headset) {
    const DeviceListDiff diff = DeviceListDiff::removing(headset, m_devices);
    if (!diff.changed) return;
    setDevices(diff.newList);
    applyDiff(diff);
}

// ---------------------------------------------------------------- actions

// The badge starts the same update flow as the Software Updates page's rows.
void DeviceViewController::updateDongleAction(const std::shared_ptr<Dongle>& dongle) {
    UpdateStartFlow::updateDongle(window(), dongle);
}

void DeviceViewController::updateHeadsetAction(const std::shared_ptr<Headset>& headset) {
    UpdateStartFlow::updateHeadset(window(), headset);
}

void DeviceViewController::openDetail(const std::shared_ptr<Dongle>& dongle, const std::shared_ptr<Headset>& headset) {
    QWidget* presenter = window();
    if (!presenter) return;
    auto* detail = new DeviceDetailViewController(dongle, headset);
    if (!ViewControllerPopup::presentAsPopupViewController(presenter, detail)) detail->deleteLater();
}

void DeviceViewController::languageChanged(const LanguageType&) { LocalizedKey::refreshLocalization(this); }

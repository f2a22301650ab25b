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
#include <utility>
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
    m_tileAnimation.rowCount = [this] { return int(m_tiles.size()); };
    m_tileAnimation.animateRows = [this](const DeviceListDiff::RowChanges& changes) { animateTiles(changes); };
    m_tileAnimation.reloadAll = [this] {
        endTileAnimations();
        reloadData();
    };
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
        // While tiles animate, the reload that ends their animation comes soon and reads the same.
        if (page && !page->m_tileAnimation.running()) page->reloadData();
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
    // Assistive technologies list the tiles in the same order: each is stacked right under the one
    // after it, the other children of the page (a departing tile's picture) keeping their places.
    for (std::size_t i = m_tiles.size(); i-- > 1;) m_tiles[i - 1]->stackUnder(m_tiles[i]);
}

int DeviceViewController::scrollBarRoom() const {
    return std::min(kSideMargin, m_scrollView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollView->verticalScrollBar()));
}

void DeviceViewController::layoutTiles(bool slide) {
    // As wide as the page between its margins, whether the scroll bar shows or not.
    const int available = std::max(DeviceTile::kWidth, m_scrollView->width() - scrollBarRoom());
    const int columns = std::max(1, (available + kTileSpacing) / (DeviceTile::kWidth + kTileSpacing));
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    // The rows keep their insets above and below where the page is high enough; where it is not (the
    // smallest window, above the offline banner) rows that fit are kept whole, the space above them
    // giving way first, and the page only scrolls for rows that cannot fit at all.
    const int block = rows == 0 ? 0 : rows * DeviceTile::kHeight + (rows - 1) * kTileSpacing;
    const int shown = m_scrollView->viewport()->height();
    const int top = block <= shown ? std::min(kSectionInset, shown - block) : kSectionInset;
    const int contentHeight = block <= shown ? 0 : block + 2 * kSectionInset;
    std::erase_if(m_tileAnimations, [](const QPointer<QPropertyAnimation>& a) { return !a; });
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        QWidget* tile = m_tiles[std::size_t(i)];
        const QRect to((i % columns) * (DeviceTile::kWidth + kTileSpacing), top + (i / columns) * (DeviceTile::kHeight + kTileSpacing),
                       DeviceTile::kWidth, DeviceTile::kHeight);
        // A move still under way would take the tile to where it belonged before.
        for (const auto& running : m_tileAnimations) {
            if (running->targetObject() == tile && running->propertyName() == "pos") running->stop();
        }
        // A tile just made has no place yet: it starts in its row.
        if (!slide || tile->size() != to.size() || tile->pos() == to.topLeft()) {
            tile->setGeometry(to);
            continue;
        }
        auto* move = new QPropertyAnimation(tile, "pos", tile);
        move->setDuration(kAnimationMs);
        move->setEasingCurve(QEasingCurve::InOutQuad);
        move->setStartValue(tile->pos());
        move->setEndValue(to.topLeft());
        m_tileAnimations.push_back(move);
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_collectionView->resize(available, std::max(contentHeight, m_scrollView->viewport()->height()));
}

// A device came or went. Within the animation group the departed tile's picture fades out where
// the tile stood (the tile itself goes at once, so it takes no click), the arrived device's tile
// fades in at its row, and the tiles between move to their rows. The order of the other tiles stays
// as it was: a tile whose device changed place in the list takes it when the group ends and the
// page reloads.
void DeviceViewController::changeDevices(const DeviceListDiff& diff) {
    m_tileAnimation.apply(diff, [this](const DeviceList& list) { setDevices(list); });
}

void DeviceViewController::animateTiles(const DeviceListDiff::RowChanges& changes) {
    for (auto row = changes.removed.rbegin(); row != changes.removed.rend(); ++row) {
        const auto at = std::ptrdiff_t(*row);
        QWidget* old = m_tiles[std::size_t(at)];
        m_tiles.erase(m_tiles.begin() + at);
        m_tileDevices.erase(m_tileDevices.begin() + at);
        auto* ghost = new QLabel(m_collectionView);
        ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        ghost->setPixmap(old->grab());
        ghost->setGeometry(old->geometry());
        ghost->show();
        ghost->lower(); // the tiles moving into its place pass over it
        fade(ghost, false);
        m_ghosts.push_back(ghost);
        old->hide();
        old->deleteLater();
    }
    for (int row : changes.inserted) {
        // The arrived tile is made for the device at its row in the new list.
        if (row >= int(m_devices.size()) || row > int(m_tiles.size())) {
            print(QStringLiteral("device page: no device for row %1 of %2").arg(row).arg(m_devices.size()));
            continue;
        }
        QWidget* tile = itemForRepresentedObjectAt(row);
        m_tiles.insert(m_tiles.begin() + row, tile);
        m_tileDevices.insert(m_tileDevices.begin() + row, m_devices[std::size_t(row)].get());
        tile->show();
        fade(tile, true);
    }
    layoutTiles(true);
    followTilesWithTab();
}

void DeviceViewController::fade(QWidget* widget, bool in) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(in ? 0.0 : 1.0);
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    if (in) connect(animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    m_tileAnimations.push_back(animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The group's end: fades and moves still under way end where they were going, and the pictures of
// departed tiles go.
void DeviceViewController::endTileAnimations() {
    for (const auto& animation : std::exchange(m_tileAnimations, {})) {
        if (animation) animation->setCurrentTime(animation->totalDuration()); // reaching the end stops it and runs `finished`
    }
    for (const auto& ghost : std::exchange(m_ghosts, {})) {
        if (!ghost) continue;
        ghost->hide();
        ghost->deleteLater();
    }
}

// ---------------------------------------------------------------- update checks

void DeviceViewController::checkAllDeviceUpdate(std::function<void()> completion) {
    auto box = Platform::BoundedCompletion::start(Platform::seconds(kUpdateCheckBoundSeconds), std::move(completion));
    const int n = int(m_devices.size());
    auto counter = std::make_shared<int>(0);
    // The page's one queue counts the answers of every check (each check its own counter); the
    // completion hops back to the main queue.
    if (!m_updateCheckQueue) m_updateCheckQueue = std::make_shared<Platform::SerialQueue>(QStringLiteral("com.checkDeviceUpdate.queue"));
    const std::shared_ptr<Platform::SerialQueue> queue = m_updateCheckQueue;
    auto answered = [box, counter, queue, n](const QString& device, const std::optional<UpdateInfo>& info) {
        DeviceUpdateProtocol::logUpdateAnswer(device, info);
        queue->async([box, counter, n] {
            if (++*counter != n) return;
            Platform::Dispatch::main().async([box] { box->finish(); });
        });
    };
    for (const auto& device : m_devices) {
        if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) {
            auto update = DongleUpdate::of(dongle);
            update->getUpdateInfo([update, answered, name = DeviceUpdateProtocol::describeForLog(*dongle)](std::optional<UpdateInfo> info) {
                answered(name, info);
            });
        } else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
            auto update = HeadsetUpdate::of(headset);
            update->getUpdateInfo([update, answered, name = DeviceUpdateProtocol::describeForLog(*headset)](std::optional<UpdateInfo> info) {
                answered(name, info);
            });
        }
    }
}

// ---------------------------------------------------------------- dongle manager events

void DeviceViewController::didAddDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    const auto device = DongleDevice::asDevice(dongle);
    if (!device) return;
    changeDevices(DeviceListDiff::adding(device, m_devices));
    Platform::Dispatch::main().afterSeconds(1.0, [page = QPointer<DeviceViewController>(this)] {
        if (page) page->checkAllDeviceUpdate(page->reloadingCompletion());
    });
}

void DeviceViewController::didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>&, const std::shared_ptr<Dongle>& dongle) {
    const auto device = DongleDevice::asDevice(dongle);
    if (!device) return;
    changeDevices(DeviceListDiff::removing(device, m_devices));
}

void DeviceViewController::didAddHeadset(const std::shared_ptr<Headset>& headset) {
    changeDevices(DeviceListDiff::adding(headset, m_devices));
    checkAllDeviceUpdate(reloadingCompletion());
}

void DeviceViewController::didRemoveHeadset(const std::shared_ptr<Headset>& headset) {
    changeDevices(DeviceListDiff::removing(headset, m_devices));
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

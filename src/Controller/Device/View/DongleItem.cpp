/*
 * Shows a connected dongle as a tile and passes clicks on to the callbacks set by its owner.
 * updateViewWithModel must run first: it stores a weak reference and sets up pictures, button and
 * cursor for the model. The click handlers lock that reference again, so a tile that outlives its
 * dongle does nothing.
 */
#include "Controller/Device/View/DongleItem.h"

#include "Controller/Device/View/UpdateView.h"

#include "AppStyle/NSColor.h"
#include "DeviceCenter/Device/DongleUpdate.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"

#include <QPushButton>

DongleItem::DongleItem(QWidget* parent) : DeviceTile(parent), m_squareButton(new QPushButton(bottomView())) {
    setObjectName(QStringLiteral("DongleItem"));
    m_squareButton->setObjectName(QStringLiteral("squareButton"));
    m_squareButton->setCursor(Qt::PointingHandCursor);
    m_squareButton->setIcon(QIcon(ImageAssets::image(QStringLiteral("icon_set_default"), QSize(16, 16))));
    m_squareButton->setIconSize(QSize(16, 16));
    m_squareButton->setGeometry(20, 16, 104, 32);
    m_squareButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: #BABABA; border: 1px solid rgba(74,74,74,128); border-radius: 16px; background: transparent; }"
        "QPushButton:hover { background: rgba(74,74,74,128); }"));
    LocalizedKey::setLocalizedKey(m_squareButton, QStringLiteral("Settings"));
    readWithDeviceName(m_squareButton);
    connect(m_squareButton, &QPushButton::clicked, this, [this] { handleItemAction(); });
    // The strip reads left to right: Settings, then the update badge.
    QWidget::setTabOrder(m_squareButton, updateView());
}

// A dongle that reports no type counts as not being a Kivo470, so its tile keeps the settings
// button.
bool DongleItem::isKivo470(const Dongle& dongle) {
    const auto type = dongle.dongleType();
    return type && (*type == DongleType::Kivo470A || *type == DongleType::Kivo470C);
}

void DongleItem::updateViewWithModel(const std::shared_ptr<Dongle>& dongle) {
    m_dongle = dongle;
    // With an empty pointer the reference is cleared but the tile keeps its last look.
    if (!dongle) return;
    const auto device = DongleDevice::asDevice(dongle);
    setNamePicture(device ? device->deviceNameImage() : QStringLiteral("KIVO470_name"));
    setDevicePicture(dongle->dongleImage());
    m_squareButton->setHidden(isKivo470(*dongle));
    // A Kivo470's tile opens nothing, so its picture is no Tab stop.
    mainImageButton()->setFocusPolicy(isKivo470(*dongle) ? Qt::NoFocus : Qt::TabFocus);
    setCursor(isKivo470(*dongle) ? Qt::ArrowCursor : Qt::PointingHandCursor);
    refreshUpdateBadge();
}

bool DongleItem::isLatestVersion() const {
    const auto dongle = m_dongle.lock();
    // A dongle that is gone counts as up to date, which also avoids asking for its update model.
    return !dongle || DongleUpdate::of(dongle)->deviceUpdateViewModel()->isLatestVersion();
}

void DongleItem::handleUpdateAction() {
    if (auto dongle = m_dongle.lock(); dongle && updateAction) updateAction(dongle);
}

void DongleItem::handleItemAction() {
    auto dongle = m_dongle.lock();
    // The model is tested here too, because hiding the button does not stop clicks on the rest of
    // the tile.
    if (!dongle || !dongleAction || isKivo470(*dongle)) return;
    dongleAction(dongle);
}

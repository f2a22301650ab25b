#include "Controller/Pairing/PairedDeviceListCell.h"

#include "Extensions/LocalizedKey.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Components/ConnectButton.h"
#include "Controller/Pairing/PairingPopover.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Stability/Logger.h"

#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
void setOpacity(QWidget* w, double alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}
} // namespace

QHash<QString, bool>& PairedDeviceListCell::loadingConfig() {
    static QHash<QString, bool> config;
    return config;
}

bool& PairedDeviceListCell::isConnectOperate() {
    static bool connect = true;
    return connect;
}

void PairedDeviceListCell::updateLoadingState(const std::optional<QString>& key, bool isLoading) {
    if (!key) return;
    if (isLoading) {
        loadingConfig().clear();
        loadingConfig().insert(*key, true);
    } else {
        loadingConfig().remove(*key);
    }
}

bool PairedDeviceListCell::getLoadingState(const std::optional<QString>& key) {
    return key && loadingConfig().value(*key, false);
}

void PairedDeviceListCell::removeLoadingState() { loadingConfig().clear(); }

PairedDeviceListCell::PairedDeviceListCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PairedDeviceListCell"));
    setFixedHeight(kHeight);
    m_titleLabel = new QLabel(QStringLiteral("deviceName"), this);
    m_titleLabel->setFont(NSFont::systemFont(12));
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setFont(NSFont::systemFont(10));
    m_statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_9A9A9A().name()));
    m_progressIndicator = new ActivityIndicator(this);
    m_progressIndicator->hide();
    m_switchBtn = new ConnectButton(this);
    m_deleteBtn = new QPushButton(this);
    m_deleteBtn->setObjectName(QStringLiteral("pairing_delete"));
    LocalizedKey::setAccessibleNameLocalizedKey(m_deleteBtn, QStringLiteral("Delete"));
    m_deleteBtn->setFlat(true);
    m_deleteBtn->setIcon(QIcon(ImageAssets::image(QStringLiteral("pairing_delete"), QSize(16, 16))));
    m_deleteBtn->setIconSize(QSize(16, 16));
    m_deleteBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_deleteBtn, &QPushButton::clicked, this, [this] { handleDeleteButton(); });
    // Every row has the same buttons: each is read with the device it is for ("Delete: Phone A").
    ViewAccessibility::setContextLabel(m_switchBtn, m_titleLabel);
    ViewAccessibility::setContextLabel(m_deleteBtn, m_titleLabel);

    QPointer<PairedDeviceListCell> weak = this;
    m_switchBtn->callback = [weak](bool isOn) {
        if (!weak) return;
        Logger::info(QStringLiteral("switchBtn callback: ") + (isOn ? QStringLiteral("true") : QStringLiteral("false")));
        // The direction first: the spinner is read as what it does.
        isConnectOperate() = isOn;
        weak->setIsProgressing(true);
        if (!weak->m_historyPairModel) return;
        const auto device = weak->deviceModel();
        const bool dongle = device && (device->deviceType() == DeviceType::dongle470 || device->deviceType() == DeviceType::dongle480);
        // Copies: the card reloads (and re-equips) this row while the action runs.
        const auto action = dongle ? weak->donglePairingAction : weak->headsetPairingAction;
        const auto entry = weak->m_historyPairModel;
        if (action) action(entry, isOn, weak->m_switchBtn);
    };
    // The keyboard on a button shows the row's buttons as the pointer over the row does.
    m_switchBtn->installEventFilter(this);
    m_deleteBtn->installEventFilter(this);
    setButtonAlpha(0.0);
    layoutParts();
}

QString PairedDeviceListCell::onlyKey() const {
    QString key = m_historyPairModel ? m_historyPairModel->bluetoothAddress : QString();
    const auto device = deviceModel();
    if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) key += dongle->serialNumber();
    else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) key += headset->bluetoothAddress();
    return key;
}

bool PairedDeviceListCell::ownerIsDongle() const {
    const auto device = deviceModel();
    return device && (device->deviceType() == DeviceType::dongle470 || device->deviceType() == DeviceType::dongle480);
}

void PairedDeviceListCell::assignDevice(const std::shared_ptr<HistoryPairDevice>& entry) {
    m_historyPairModel = entry;
    if (!entry) return;
    setIsProgressing(getLoadingState(onlyKey()));
    const QString before = m_titleLabel->text();
    m_titleLabel->setText(entry->deviceName.isEmpty() ? localizable(QStringLiteral("Unknown device")) : entry->deviceName);
    // The row shows another entry: its controls, named with the entry, are read by another name,
    // and a screen reader that keeps names learns it.
    if (m_titleLabel->text() != before) {
        for (QWidget* named : {static_cast<QWidget*>(m_switchBtn), static_cast<QWidget*>(m_deleteBtn), static_cast<QWidget*>(m_progressIndicator)}) {
            QAccessibleEvent renamed(named, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    }
    m_statusLabel->setText(localizable(entry->connectedStatus ? QStringLiteral("Connected") : QStringLiteral("Not Connected")));

    const auto device = deviceModel();
    const DeviceType type = device ? device->deviceType() : DeviceType::Invalid;
    bool switchShown = false, deleteShown = false;
    if (type == DeviceType::dongle480) {
        switchShown = deleteShown = true;
        m_switchBtn->setIsOn(entry->connectedStatus);
        m_switchBtn->setEnabled(true);
    } else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
        auto dongle = std::dynamic_pointer_cast<Dongle480>(headset->dongle());
        if (dongle) {
            const auto dongleAddress = dongle->bluetoothAddress();
            const bool ownDongle = dongleAddress && entry->bluetoothAddress == *dongleAddress && entry->connectedStatus &&
                                   entry->deviceClassType() == DeviceClassType::dongle;
            if (!ownDongle) {
                switchShown = deleteShown = true;
                m_switchBtn->setIsOn(entry->connectedStatus);
                m_switchBtn->setEnabled(headset->multipointPairingState());
            }
        }
    }
    // A connected entry cannot be deleted; every owner but a Kivo470 offers delete otherwise.
    if (type != DeviceType::dongle470) deleteShown = !entry->connectedStatus;
    m_switchBtn->setVisible(switchShown && !m_isProgressing);
    m_deleteBtn->setVisible(deleteShown);
    setButtonAlpha(keyboardInRow() && !m_isLoading ? 1.0 : 0.0);
    refreshSwitchBtnByConnectStatus();
    m_switchBtn->setText(localizable(m_switchBtn->isOn() ? QStringLiteral("Disconnect") : QStringLiteral("Connect")));
    if (m_isLoading) updateUIForLoading();
    giveKeyboardBack();
}

void PairedDeviceListCell::refreshSwitchBtnByConnectStatus() {
    const auto device = deviceModel();
    HistoryPairDeviceList connected;
    if (device) {
        for (const auto& e : device->deviceHistoryPairedList())
            if (e && e->connectedStatus) connected.push_back(e);
    }
    bool needed = false;
    if (!m_switchBtn->isOn() && device) {
        if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
            needed = headset->multipointPairingState() && connected.size() == 2;
        } else if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) {
            const auto kind = dongle->dongleType();
            needed = (kind == DongleType::Kivo480A || kind == DongleType::Kivo480C) && connected.size() == 1;
        }
    }
    m_switchBtn->isNeedForSure = needed;
    if (!needed) {
        m_switchBtn->needForSureBlock = nullptr;
        return;
    }
    const QString text = localizable(QStringLiteral("Switching this device will disconnect from %@"), connected.back()->deviceName);
    QPointer<PairedDeviceListCell> weak = this;
    m_switchBtn->needForSureBlock = [weak, text](ConnectButton::Completion proceed) {
        if (!weak) return;
        PairingPopover::showConfirm(weak->m_switchBtn, text, PairingPopover::Edge::minY, [proceed] { proceed(true); });
    };
}

void PairedDeviceListCell::setIsProgressing(bool progressing) {
    m_isProgressing = progressing;
    updateLoadingState(onlyKey(), progressing);
    if (progressing) {
        // The spinner, read as what is under way, holds the keyboard that was on the switch.
        LocalizedKey::setAccessibleNameLocalizedKey(m_progressIndicator,
                                                    isConnectOperate() ? QStringLiteral("Connecting") : QStringLiteral("Disconnecting"));
        m_progressIndicator->standIn(m_switchBtn);
        m_switchBtn->hide();
    } else if (!m_progressIndicator->holdsKeyboard()) {
        m_progressIndicator->finish(nullptr);
    }
    // A spinner holding the keyboard stays until the row's buttons are settled (giveKeyboardBack).
}

// The operation is over and the row shows its buttons again: the keyboard held by the spinner goes
// back to the switch, or, the switch gone, to the row's next control.
void PairedDeviceListCell::giveKeyboardBack() {
    if (m_isProgressing || m_isLoading || !m_progressIndicator->isVisible()) return;
    m_progressIndicator->finish(m_switchBtn);
}

void PairedDeviceListCell::setIsLoading(bool loading) {
    m_isLoading = loading;
    updateUIForLoading();
}

void PairedDeviceListCell::updateUIForLoading() {
    if (m_isLoading) {
        m_switchBtn->setEnabled(false);
        m_deleteBtn->hide();
        if (m_historyPairModel && getLoadingState(onlyKey())) {
            m_switchBtn->hide();
            m_statusLabel->setText(localizable(isConnectOperate() ? QStringLiteral("Connecting") : QStringLiteral("Disconnecting")));
        }
        return;
    }
    if (m_historyPairModel) assignDevice(m_historyPairModel);
}

void PairedDeviceListCell::setButtonAlpha(double alpha) {
    m_buttonAlpha = alpha;
    setOpacity(m_switchBtn, alpha);
    setOpacity(m_deleteBtn, alpha);
}

void PairedDeviceListCell::mouseEntered() {
    if (m_isLoading) return;
    setButtonAlpha(1.0);
}

void PairedDeviceListCell::mouseExited() {
    // The buttons stay while the keyboard is on one of them.
    if (keyboardInRow()) return;
    if (m_buttonAlpha != 0.0) setButtonAlpha(0.0);
}

bool PairedDeviceListCell::keyboardInRow() const {
    const QWidget* focus = window()->focusWidget();
    return focus && isAncestorOf(focus) && focus->isVisible();
}

bool PairedDeviceListCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_switchBtn || watched == m_deleteBtn) {
        if (event->type() == QEvent::FocusIn) {
            if (!m_isLoading) setButtonAlpha(1.0);
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Passing to another window or a popup (the switch's question), the keyboard comes back.
            const bool passing = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
            if (!passing && !keyboardInRow() && !underMouse() && m_buttonAlpha != 0.0) setButtonAlpha(0.0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PairedDeviceListCell::resetPairedMouseEvent() { mouseExited(); }

void PairedDeviceListCell::handleDeleteButton() {
    if (!m_historyPairModel) return;
    const auto action = ownerIsDongle() ? dongleDeleteAction : headsetDeleteAction;
    const auto entry = m_historyPairModel;
    if (action) action(entry, m_deleteBtn);
}

void PairedDeviceListCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void PairedDeviceListCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseExited();
}

void PairedDeviceListCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void PairedDeviceListCell::layoutParts() {
    const int w = width();
    m_titleLabel->setGeometry(16, 12, std::max(0, w - 100 - 16), 16);
    m_statusLabel->setGeometry(16, 12 + 16 + 5, 100, 12);
    const int centreY = 12 + 8;
    m_deleteBtn->setGeometry(w - 16 - 16, centreY - 8, 16, 16);
    const int switchWidth = std::max(72, m_switchBtn->fontMetrics().horizontalAdvance(m_switchBtn->text()) + 16);
    m_switchBtn->setGeometry(w - 40 - switchWidth, centreY - 9, switchWidth, 18);
    m_progressIndicator->setGeometry(w - 46 - 16, centreY - 8, 16, 16);
}

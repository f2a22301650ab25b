/*
 * Draws the rows of a device's pairing history with a painter and decides what each row offers.
 * lookOf turns an entry, its owner device and the loading state into a Look, and paint takes the
 * Look from the list's model and places the parts with the rect helpers. The busy entry and the
 * direction of its operation are kept in statics shared by every list, so both have to be set
 * before a Look is built from them. switchQuestion works out separately whether connecting an
 * entry needs a confirmation first.
 */
#include "Controller/Pairing/PairedDeviceListCell.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Pairing/View/HistoryListModel.h"
#include "Components/RecordListView.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Dongle/DongleDevice.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"

#include <QPainter>

namespace {
// Measured from the row's top: the name starts at 12 and is 16 high, so its middle is at 20. The
// button, delete icon and spinner all centre on it.
constexpr int kCentreY = 12 + 8;  // the middle of the name's line
} // namespace

QHash<QString, bool>& PairedDeviceListCell::loadingConfig() {
    static QHash<QString, bool> config;
    return config;
}

// True while the operation under way is a connect. lookOf reads it for the busy row's status,
// because the entry's own connectedStatus doesn't tell which way it is going.
bool& PairedDeviceListCell::isConnectOperate() {
    static bool connect = true;
    return connect;
}

void PairedDeviceListCell::updateLoadingState(const std::optional<QString>& key, bool isLoading) {
    if (!key) return;
    if (isLoading) {
        // Clearing first leaves at most one busy entry across all devices: marking a second one
        // ends the first one's busy state.
        loadingConfig().clear();
        loadingConfig().insert(*key, true);
    } else {
        // Removes just this key, so an operation that ends late doesn't clear the mark of an entry
        // that became busy after it.
        loadingConfig().remove(*key);
    }
}

bool PairedDeviceListCell::getLoadingState(const std::optional<QString>& key) { return key && loadingConfig().value(*key, false); }

void PairedDeviceListCell::removeLoadingState() { loadingConfig().clear(); }

// The owner's identifier is appended to the entry's address, so the same remembered device listed
// under two owners gets two keys and only one of its rows turns busy.
QString PairedDeviceListCell::onlyKey(const std::shared_ptr<DeviceProtocol>& device, const std::shared_ptr<HistoryPairDevice>& entry) {
    QString key = entry ? entry->bluetoothAddress : QString();
    if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) key += dongle->serialNumber();
    else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) key += headset->bluetoothAddress();
    return key;
}

PairedDeviceListCell::Look PairedDeviceListCell::lookOf(const std::shared_ptr<DeviceProtocol>& device,
                                                        const std::shared_ptr<HistoryPairDevice>& entry, bool cardLoading) {
    Look look;
    if (!entry) return look;
    look.name = entry->deviceName.isEmpty() ? localizable(QStringLiteral("Unknown device")) : entry->deviceName;
    look.busy = getLoadingState(onlyKey(device, entry));
    look.status = localizable(entry->connectedStatus ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    look.switchOn = entry->connectedStatus;
    const DeviceType type = device ? device->deviceType() : DeviceType::Invalid;
    if (type == DeviceType::dongle480) {
        look.switchShown = look.deleteShown = look.switchEnabled = true;
    } else if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
        if (auto dongle = std::dynamic_pointer_cast<Dongle480>(headset->dongle())) {
            const auto dongleAddress = dongle->bluetoothAddress();
            // The headset's link to its own dongle: a connected entry of dongle class at that
            // dongle's address. It gets no switch, and the rule for connected entries below also
            // keeps its delete hidden.
            const bool ownDongle = dongleAddress && entry->bluetoothAddress == *dongleAddress && entry->connectedStatus &&
                                   entry->deviceClassType() == DeviceClassType::dongle;
            if (!ownDongle) {
                look.switchShown = look.deleteShown = true;
                // With multipoint off the switch is still shown, but disabled, which paint draws
                // at half opacity.
                look.switchEnabled = headset->multipointPairingState();
            }
        }
    }
    // A connected entry cannot be deleted; every owner but a Kivo470 offers delete otherwise.
    if (type != DeviceType::dongle470) look.deleteShown = !entry->connectedStatus;
    // A busy entry shows its spinner in the switch's place.
    if (look.busy) look.switchShown = false;
    if (cardLoading) {
        // The card is busy: nothing can be pressed; the busy entry says what is under way.
        look.switchEnabled = false;
        look.deleteShown = false;
        if (look.busy) look.status = localizable(isConnectOperate() ? QStringLiteral("Connecting") : QStringLiteral("Disconnecting"));
    }
    return look;
}

// Returns the text to confirm before connecting `entry`, or nullopt when no question is needed, as
// for an entry that is already connected.
std::optional<QString> PairedDeviceListCell::switchQuestion(const std::shared_ptr<DeviceProtocol>& device,
                                                            const std::shared_ptr<HistoryPairDevice>& entry) {
    if (!device || !entry || entry->connectedStatus) return std::nullopt;
    HistoryPairDeviceList connected;
    for (const auto& e : device->deviceHistoryPairedList())
        if (e && e->connectedStatus) connected.push_back(e);
    bool needed = false;
    if (auto headset = std::dynamic_pointer_cast<Headset>(device)) {
        // A headset with multipoint on asks only when two entries are connected; with one
        // connected it returns nullopt. The two dongle kinds below ask at one.
        needed = headset->multipointPairingState() && connected.size() == 2;
    } else if (auto dongle = std::dynamic_pointer_cast<DongleDevice>(device)) {
        const auto kind = dongle->dongleType();
        needed = (kind == DongleType::Kivo480A || kind == DongleType::Kivo480C) && connected.size() == 1;
    }
    if (!needed) return std::nullopt;
    // `needed` implies at least one connected entry, so back() has an element; it is the last
    // connected one in the device's list order.
    return localizable(QStringLiteral("Switching this device will disconnect from %@"), connected.back()->deviceName);
}

// The width depends on the title, so a caller must pass the same text that paint draws. In a row
// 400 wide at x 0, a title 40 wide gives max(72, 56) = 72, so the button spans 288 to 360, 8 short
// of the delete icon at 368.
QRect PairedDeviceListCell::switchRect(const QRect& row, const QString& title) {
    const int width = std::max(72, QFontMetrics(NSFont::systemFont(12)).horizontalAdvance(title) + 16);
    return QRect(row.x() + row.width() - 40 - width, row.y() + kCentreY - 9, width, 18);
}

QRect PairedDeviceListCell::deleteRect(const QRect& row) { return QRect(row.x() + row.width() - 32, row.y() + kCentreY - 8, 16, 16); }

QRect PairedDeviceListCell::spinnerRect(const QRect& row) { return QRect(row.x() + row.width() - 62, row.y() + kCentreY - 8, 16, 16); }

PairedDeviceListCell::PairedDeviceListCell(RecordListView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize PairedDeviceListCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const { return {option.rect.width(), kHeight}; }

// Buttons appear on the hovered row and on the current row when the last press came from the
// keyboard, so two rows can show them at once. A loading model hides them everywhere.
bool PairedDeviceListCell::showsButtons(const QModelIndex& index) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (!model || model->loading()) return false;
    const bool keyboardOn = m_view->hasFocus() && m_view->currentIndex() == index && KeyboardFocusRing::lastPressByKeys();
    return m_view->hoveredIndex() == index || keyboardOn;
}

void PairedDeviceListCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (!model) return;
    const Look look = model->lookAt(index.row());
    // The row is drawn where its slide has taken it, so every part below is placed from `r`, not
    // from option.rect.
    const QRect r = option.rect.translated(m_view->displacement(index));
    painter->save();
    const QFont nameFont = NSFont::systemFont(12);
    painter->setFont(nameFont);
    painter->setPen(NSColor::_F1F1F1());
    // The max keeps the width from going negative in a row narrower than 116.
    const QRect nameRect(r.x() + 16, r.y() + 12, std::max(0, r.width() - 100 - 16), 16);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(nameFont).elidedText(look.name, Qt::ElideRight, nameRect.width()));
    painter->setFont(NSFont::systemFont(10));
    painter->setPen(NSColor::_9A9A9A());
    painter->drawText(QRect(r.x() + 16, r.y() + 12 + 16 + 5, 100, 12), Qt::AlignLeft | Qt::AlignVCenter, look.status);

    if (look.busy) {
        painter->drawPixmap(spinnerRect(r), ImageAssets::image(QStringLiteral("spinner_%1").arg(m_view->busyFrame()), QSize(16, 16)));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    if (showsButtons(index)) {
        if (look.switchShown) {
            const QString title = localizable(look.switchOn ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
            const QRect button = switchRect(r, title);
            painter->setPen(Qt::NoPen);
            painter->setBrush(NSColor::_4A4A4A());
            painter->setOpacity(look.switchEnabled ? 1.0 : 0.5);
            painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter->setFont(nameFont);
            painter->setPen(NSColor::_F1F1F1());
            painter->drawText(button, Qt::AlignCenter, title);
            // Back to full opacity, or the delete icon and the focus ring would fade with a
            // disabled button.
            painter->setOpacity(1.0);
        }
        if (look.deleteShown) painter->drawPixmap(deleteRect(r), ImageAssets::image(QStringLiteral("pairing_delete"), QSize(16, 16)));
    }
    // The ring shows where the keys are; a click gives none.
    if (m_view->hasFocus() && m_view->currentIndex() == index && KeyboardFocusRing::lastPressByKeys()) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(ButtonLook::focusRing(), 2));
        painter->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 4, 4);
    }
    painter->restore();
}

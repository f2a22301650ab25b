/*
 * Builds and runs one card of the pairing page: the device's picture and name, the multipoint
 * switch, the history of paired devices and the link that adds a new one. The device is held
 * weakly and owns the data; updateUI copies its history into m_historyDevices, and
 * reloadHistoryTable hands that copy to the list's model. A press in the list goes through
 * runAction to a delete request or to a PairingOperation, and the card is busy from the first
 * running operation to the end of the last. A multipoint change runs apart from these, with a
 * request number and a timer deciding whether its reply still counts. Replies come back later, so
 * the callbacks check a QPointer to the card before touching it.
 */
#include "Controller/Pairing/NewPairingDeviceCell.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Components/HoverRecheck.h"
#include "Components/MacToggle.h"
#include "Components/PairingBlankView.h"
#include "Components/ThinLineBorderView.h"
#include "Components/UnderlineTextArrowButton.h"
#include "Controller/Pairing/PairedDeviceListCell.h"
#include "Controller/Pairing/PairingPicture.h"
#include "Controller/Pairing/PairingPopover.h"
#include "Controller/Pairing/View/HistoryListModel.h"
#include "Components/RecordListView.h"
#include "DeviceCenter/Dongle/Dongle470.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/TabOrder.h"
#include "Stability/Logger.h"
#include "Extensions/Typography.h"
#include "Stability/LogRedaction.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace {
// Used three times across the card: as the margin left of the device tile, as the gap between the
// tile and the right column, and as the margin at the right edge. The popovers keep the same
// distance from both sides.
constexpr int kLeft = 48;
constexpr int kTop = 41;
constexpr int kDeviceW = 192;
constexpr int kDeviceH = 171;
constexpr int kRowH = 42;
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Counts the entries connected now and passes over null ones. With entries connected, null, idle,
// connected the result is 2, the count at which the card treats both multipoint places as taken.
int connectedCount(const HistoryPairDeviceList& list) {
    return int(std::count_if(list.begin(), list.end(), [](const auto& e) { return e && e->connectedStatus; }));
}
} // namespace

NewPairingDeviceCell::NewPairingDeviceCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NewPairingDeviceCell"));
    // The card is still hidden here, and Qt holds back a hidden widget's resize event until it is
    // shown. So resizeEvent, which lays out the parts, does not run before initSubviews has made
    // them.
    resize(parent ? parent->width() : 700, kCreatedHeight);
    initSubviews();
}

NewPairingDeviceCell::~NewPairingDeviceCell() {
    // The operations end with their card: nothing more is sent or shown for them.
    auto operations = std::move(m_operations);
    // The running operations now live in the local list alone. Should a cancel below call back
    // into operationEnded, it finds no such operation and returns, and the list is not changed
    // while it is walked. The callbacks are emptied first for the same reason: no busy state or
    // reload is reported from a card that is going away.
    m_operations.clear();
    isLoadingCallback = nullptr;
    reloadBlock = nullptr;
    for (const auto& operation : operations) operation->cancel();
    // A multipoint change may still be waiting for its reply; its timer goes with the card.
    if (m_titleTimer) Platform::Scheduler::instance().cancel(*m_titleTimer);
    if (m_addAvailableDeviceTipPopover) m_addAvailableDeviceTipPopover->close();
}

// Makes each part once, with no device yet. Parts are created before the blocks that use them, and
// the empty history and the first layout come last, because both reach for nearly all the parts.
void NewPairingDeviceCell::initSubviews() {
    m_deviceView = new ThinLineBorderView(QRect(), this);
    m_deviceTitleBg = new QWidget(m_deviceView);
    m_deviceTitleBg->setAutoFillBackground(true);
    QPalette bar = m_deviceTitleBg->palette();
    bar.setColor(QPalette::Window, NSColor::_4A4A4A());
    m_deviceTitleBg->setPalette(bar);
    m_devicePic = new QLabel(m_deviceView);
    m_devicePic->setAlignment(Qt::AlignCenter);
    m_deviceNameImage = new QLabel(m_deviceTitleBg);
    m_deviceNameImage->setAlignment(Qt::AlignCenter);
    m_deviceNameImage->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    // The name plate reads as the device's name (setDeviceModel); the picture above it only shows
    // the device the plate names.
    ViewAccessibility::setDecorative(m_devicePic);

    m_switchTitleView = new ThinLineBorderView(QRect(), this);
    m_titleButton = new QPushButton(m_switchTitleView);
    m_titleButton->setFlat(true);
    m_titleButton->setFont(NSFont::systemFont(12));
    m_titleButton->setIcon(QIcon(PairingPicture::image(QStringLiteral("device_question_mark"), QSize(14, 14))));
    m_titleButton->setLayoutDirection(Qt::RightToLeft); // the picture to the right of the title
    m_titleButton->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; background: transparent; }")
                                     .arg(NSColor::_F1F1F1().name()));
    connect(m_titleButton, &QPushButton::clicked, this, [this] { showMultiPointAlert(); });
    m_titleSwitch = new MacToggle(16, m_switchTitleView);
    m_titleSwitch->setFillColor(NSColor::systemOrange());
    // A child of the card, not of the switch's box, unlike the switch it stands in for.
    // layoutParts therefore converts the switch's place into card coordinates before centring the
    // spinner there.
    m_titleIndicator = new ActivityIndicator(this);
    m_titleIndicator->hide();
    // Read as the change it waits for.
    LocalizedKey::setAccessibleNameLocalizedKey(m_titleIndicator, QStringLiteral("MultiPoint pairing"));

    m_pairedDeviceListBgView = new ThinLineBorderView(QRect(), this);
    m_deviceListTitle = new QLabel(localizable(QStringLiteral("Paired devices")), m_pairedDeviceListBgView);
    m_deviceListTitle->setFont(NSFont::systemFont(12));
    m_deviceListTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(NSColor::_F1F1F1().name()));
    m_deviceListSeparator = new QWidget(m_pairedDeviceListBgView);
    m_deviceListSeparator->setAutoFillBackground(true);
    m_deviceListSeparator->setPalette(bar);
    // The history: a list of its entries (a dongle remembers up to 255), drawing only those in view.
    m_historyModel = new HistoryListModel(this);
    m_tableView = new RecordListView(PairedDeviceListCell::kHeight, m_pairedDeviceListBgView);
    m_tableView->setObjectName(QStringLiteral("historyTable"));
    m_tableView->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"
                                              "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                                              "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 20px; }"
                                              "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                              "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                   .arg(NSColor::_4A4A4A().name()));
    m_tableView->setModel(m_historyModel);
    m_tableView->setItemDelegate(new PairedDeviceListCell(m_tableView));
    // The delegate draws the ring round the entry the keyboard is on.
    KeyboardFocusRing::markDrawsOwnRing(m_tableView);
    // Read as a list named by the box's title.
    m_tableView->setHeading(m_deviceListTitle);
    // An entry's actions, as its row offers them now: the first is the one Return and Space do.
    m_tableView->actionsOf = [this](const QModelIndex& index) {
        QList<RecordListView::Action> offered;
        if (!index.isValid()) return offered;
        // Asked of the model at each call, so the offer follows the entry's present state and not
        // the state at the time the list was filled.
        const PairedDeviceListCell::Look look = m_historyModel->lookAt(index.row());
        // The row is laid at the origin, so the button rectangles offered below are relative to
        // the row's own top left corner and not to the list.
        const QRect row(QPoint(0, 0), QSize(m_tableView->viewport()->width(), PairedDeviceListCell::kHeight));
        if (look.switchShown && look.switchEnabled) {
            const QString title = localizable(look.switchOn ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
            // These ids are what runAction compares against: "delete" and "connect" are tested by
            // name, and whatever remains is carried out as a disconnect. A new action needs its
            // own branch there.
            offered.append({look.switchOn ? QStringLiteral("disconnect") : QStringLiteral("connect"), title,
                            PairedDeviceListCell::switchRect(row, title)});
        }
        if (look.deleteShown)
            offered.append({QStringLiteral("delete"), localizable(QStringLiteral("Delete")), PairedDeviceListCell::deleteRect(row), Qt::Key_Delete});
        return offered;
    };
    connect(m_tableView, &RecordListView::actionTriggered, this, [this](const QModelIndex& index, const QString& id) { runAction(index, id); });
    // Parts moving under a resting pointer.
    m_hoverRecheck = new HoverRecheck(this, [this] { checkMouseHover(); });
    m_hoverRecheck->watch(m_tableView);
    m_noDeviceView = new PairingBlankView(QStringLiteral("select_c_n_icon"), localizable(QStringLiteral("No Paired Device")),
                                          static_cast<int>(PairingBlankView::ImagePosition::imageLeft), m_pairedDeviceListBgView);
    m_noDeviceView->detailLabel()->setFont(NSFont::systemFont(10));
    m_noDeviceView->detailLabel()->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_BABABA().name()));
    m_noDeviceView->img()->setPixmap(PairingPicture::image(QStringLiteral("select_c_n_icon"), QSize(10, 10)));
    ViewAccessibility::setDecorative(m_noDeviceView->img());

    m_addAvailableDevice = new UnderlineTextArrowButton(this);
    m_addAvailableDevice->setText(localizable(QStringLiteral("Add available new devices")));
    connect(m_addAvailableDevice, &QPushButton::clicked, this, [this] { handleAddNewDeviceButton(); });
    // Each card has one: it says which device it adds to ("Add available new devices: Kivo480").
    ViewAccessibility::setContextLabel(m_addAvailableDevice, m_deviceNameImage);

    QPointer<NewPairingDeviceCell> weak = this;
    // The switch hands over the step that completes the change, and it is called only from the
    // popover's confirm action. If the question is dismissed, proceed is not called from here.
    m_titleSwitch->needForSureBlock = [weak](MacToggle::Completion proceed) {
        if (!weak) return;
        weak->showDeletePopover(weak->m_titleSwitch, true, [proceed] { proceed(true); });
    };
    m_titleSwitch->callback = [weak](bool on) {
        if (weak) weak->multipointSwitchChanged(on);
    };
    addAvailableButtonBindMouseEvent();
    // The card's popovers keep to its content, clear of the page's scroll bar beside it.
    PairingPopover::keepWithin(this, QMargins(kLeft, 0, kLeft, 0));
    // The card starts in its empty state: list hidden, "No Paired Device" shown. This also calls
    // layoutParts, so it has to stay below the creation of the add link, the last part the layout
    // places.
    setHistoryDevices({});
    layoutParts();
}

// ---------------------------------------------------------------- device and state

void NewPairingDeviceCell::setDeviceModel(const std::shared_ptr<DeviceProtocol>& device) {
    // The same device again changes nothing here, which keeps repeated updateWithModel calls from
    // asking the device for its history each time. The comparison is by object: a new object for
    // the same hardware counts as a new device.
    const auto old = m_deviceModel.lock();
    if (old == device) return;
    m_deviceModel = device;
    m_hasDevice = device != nullptr;
    // This type has a fixed name picture, drawn 30 high; the others name their own picture and get
    // 14. In the 42 high name bar that leaves 6 or 14 above the picture.
    if (device && device->deviceType() == DeviceType::headsetJWN) {
        m_deviceNameImageName = QStringLiteral("Parlon3_name2");
        m_nameImageHeight = 30;
    } else {
        m_deviceNameImageName = device ? device->deviceNameImage() : QString();
        m_nameImageHeight = 14;
    }
    if (device) {
        // Without a picture of that name the plate shows the device's name as text, so it is not
        // left blank.
        const QPixmap name = PairingPicture::image(m_deviceNameImageName, QSize(kDeviceW, m_nameImageHeight));
        if (!name.isNull()) m_deviceNameImage->setPixmap(name);
        else m_deviceNameImage->setText(device->deviceName());
        // The picture of the name reads as the product it spells, as the device's tile reads.
        const QString product = PairingPicture::spelledProduct(m_deviceNameImageName);
        m_deviceNameImage->setAccessibleName(product.isEmpty() ? device->deviceName() : product);
    }
    // The name height may have changed, so the plate is placed again. The forced history request
    // then runs reloadBlock on its answer even if the history is unchanged, since this card has
    // not shown it yet.
    layoutParts();
    updateHistoryList(true);
}

// The device is stored first because updateUI reads it back from the card. For an unchanged device
// the first call does nothing and the second still refreshes what is shown.
void NewPairingDeviceCell::updateWithModel(const std::shared_ptr<DeviceProtocol>& device) {
    setDeviceModel(device);
    updateUI();
}

// Takes on the busy state without reporting it. A state that comes from outside the card can be
// set here without isLoadingCallback sending it round again; showLoading is the way that does
// report.
void NewPairingDeviceCell::setIsLoading(bool loading) {
    m_isLoading = loading;
    m_historyModel->setLoading(loading);
    updateUIForLoading();
}

// For a busy state that begins in this card: startOperation and operationEnded call it when the
// first operation starts and the last one ends. The card changes itself before the callback hears
// of it.
void NewPairingDeviceCell::showLoading(bool loading) {
    setIsLoading(loading);
    if (isLoadingCallback) isLoadingCallback(loading);
}

// Replaces the card's copy of the history and swaps the list for the empty note or back. The model
// is not touched: callers follow with reloadHistoryTable, or have already removed the row from the
// model. The layout runs again because the box is 84 high when empty and 142 otherwise.
void NewPairingDeviceCell::setHistoryDevices(const HistoryPairDeviceList& list) {
    m_historyDevices = list;
    // The list about to hide with the keyboard on it: the keyboard goes to the nearest place first.
    if (list.empty() && m_tableView->hasFocus()) {
        if (QWidget* to = TabOrder::landingFor(m_tableView))
            to->setFocus(KeyboardFocusRing::lastMoveByKeyboard() ? Qt::TabFocusReason : Qt::PopupFocusReason);
    }
    m_tableView->setVisible(!list.empty());
    m_noDeviceView->setVisible(list.empty());
    layoutParts();
}

// Answered from a flag and not from isVisible(), which Qt reports as false for any child while the
// card itself is hidden. The layout would then place the history box as if there were no
// multipoint row.
bool NewPairingDeviceCell::multipointRowShown() const { return !m_multipointRowHidden; }

void NewPairingDeviceCell::setTitleProgressing(bool progressing) {
    m_titleProgressing = progressing;
    // The spinner in the switch's place holds the keyboard that was on the switch, and gives it
    // back when the switch returns: one move each way, never along the window's Tab order.
    if (progressing) {
        // Must come before the switch is hidden. Qt moves the focus off a widget as it hides, and
        // the spinner could then no longer tell that the keyboard was on the switch.
        m_titleIndicator->standIn(m_titleSwitch);
        m_titleSwitch->hide();
        return;
    }
    // Shown before the spinner finishes, because a hidden widget cannot take the keyboard back. On
    // a card without a multipoint row the switch stays hidden.
    m_titleSwitch->setVisible(multipointRowShown());
    m_titleIndicator->finish(m_titleSwitch);
}

// Brings the whole card in line with what the device holds now, without fetching the history. With
// the device gone the card keeps its last look. The texts are set before layoutParts, which sizes
// the title and the link from them, and refreshHeadsetStatusByMult comes last to settle whether
// the link can be used.
void NewPairingDeviceCell::updateUI() {
    const auto device = deviceModel();
    if (!device) return;
    setHistoryDevices(device->deviceHistoryPairedList());
    reloadHistoryTable();
    m_devicePic->setPixmap(PairingPicture::devicePicture(*device, QSize(120, 120)));
    m_titleButton->setEnabled(true);
    m_titleSwitch->setIsEnabled(true);
    m_addAvailableDevice->setEnabled(true);

    const DeviceType type = device->deviceType();
    auto headset = std::dynamic_pointer_cast<Headset>(device);
    bool rowShown = false;
    bool linkShown = false;
    switch (type) {
    case DeviceType::dongle470: break;
    case DeviceType::dongle480: linkShown = true; break;
    case DeviceType::headsetMZK:
        // This headset gets the multipoint row and the add link unless it is connected through a
        // Dongle470. With another dongle, or none, the cast gives null and both are shown.
        rowShown = linkShown = !(headset && std::dynamic_pointer_cast<Dongle470>(headset->dongle()));
        break;
    case DeviceType::headsetJWN:
    case DeviceType::headsetKTQ: rowShown = linkShown = true; break;
    // Leaves before any visibility is set, so the row and the link stay as they were.
    case DeviceType::Invalid: return;
    }
    m_multipointRowHidden = !rowShown;
    m_switchTitleView->setVisible(rowShown);
    // While a multipoint change is on its way the spinner holds this place; a refresh in the
    // middle of it must not bring the switch back beside it.
    m_titleSwitch->setVisible(rowShown && !m_titleProgressing);
    m_addAvailableDevice->setVisible(linkShown);
    if (rowShown && headset) {
        m_titleButton->setText(localizable(QStringLiteral("MultiPoint pairing")));
        m_titleSwitch->setAccessibleName(m_titleButton->text());
        // The title with its "?" opens what multipoint pairing is: named by what it opens.
        m_titleButton->setAccessibleName(captioned(localizable(QStringLiteral("Learn more")), m_titleButton->text()));
        // The state last known is shown at once, so the switch is not blank or wrong-footed while
        // the headset is asked; the reply below corrects it.
        m_titleSwitch->setIsOn(headset->multipointPairingState());
        std::weak_ptr<Headset> weakHeadset = headset;
        QPointer<NewPairingDeviceCell> weak = this;
        const bool parlon2 = type == DeviceType::headsetMZK;
        headset->getmultipointPairingState([weak, weakHeadset, parlon2](bool on) {
            auto h = weakHeadset.lock();
            if (!h) return;
            if (parlon2) Logger::info(QStringLiteral("Parlon2 multipoint state ") + flag(on));
            // The answer belongs to the headset and is stored even if this card is gone or shows
            // another device by now. The check after it guards only what is drawn.
            h->setMultipointPairingState(on);
            // A running change has the last word on the switch. A reply to this earlier question
            // may carry the old state and would otherwise flip the switch under the spinner.
            if (!weak || weak->deviceModel() != h || weak->m_titleProgressing) return;
            weak->m_titleSwitch->setIsOn(on);
            weak->refreshHeadsetStatusByMult();
        });
    }
    // Set on each refresh and not just at creation, so a refresh after a change of language shows
    // the new words.
    m_deviceListTitle->setText(localizable(QStringLiteral("Paired devices")));
    m_addAvailableDevice->setText(localizable(QStringLiteral("Add available new devices")));
    m_noDeviceView->detailLabel()->setText(localizable(QStringLiteral("No Paired Device")));
    layoutParts();
    refreshHeadsetStatusByMult();
}

// Becoming idle goes through the full updateUI, which works out afresh which controls apply.
// Becoming busy only switches them off and redraws the entries, leaving the device's picture,
// texts and history as they are.
void NewPairingDeviceCell::updateUIForLoading() {
    if (!m_isLoading) {
        updateUI();
        return;
    }
    m_titleButton->setEnabled(false);
    m_titleSwitch->setIsEnabled(false);
    m_addAvailableDevice->setEnabled(false);
    reloadHistoryTable();
}

// Derives from the multipoint state and the number of connected entries whether switching off
// needs a question and whether a device can be added. Anything that changes either value has to be
// stored before this is called. A busy card is skipped, so its disabled controls are not enabled
// again; updateUI calls this once the card is idle.
void NewPairingDeviceCell::refreshHeadsetStatusByMult() {
    if (m_isLoading) return;
    const auto device = deviceModel();
    auto headset = std::dynamic_pointer_cast<Headset>(device);
    const bool two = connectedCount(m_historyDevices) == 2;
    // The cast is tested first: when it succeeds the device is a headset, so reading headset after
    // it is sound. With multipoint on and two devices connected, switching off would drop one of
    // them, hence the question; with one connected there is none.
    m_titleSwitch->isNeedForSure = std::dynamic_pointer_cast<Headset_MZK>(device) && headset->multipointPairingState() && two;
    if (headset) {
        // A new device needs multipoint on and a free place. On with one connected: enabled. On
        // with two connected, or off: disabled, and the hover tip says which of the two it is.
        m_addAvailableDevice->setEnabled(headset->multipointPairingState() && !two);
        reloadHistoryTable();
    }
}

// ---------------------------------------------------------------- history

void NewPairingDeviceCell::updateHistoryList(bool force) {
    const auto device = deviceModel();
    if (!device) return;
    QPointer<NewPairingDeviceCell> weak = this;
    // The answer does not fill the list here. It tells the owner through reloadBlock, when the
    // history changed or the caller forced it, and the card reads the device's list at its next
    // updateUI.
    device->fetchDeviceHistoryPairedList([weak, force](bool changed) {
        if (weak && (changed || force) && weak->reloadBlock) weak->reloadBlock();
    });
}

// Hands over the device's list once the device has answered, whether or not it changed. The
// completion is not called when the card has no device, or when the card or the device is gone by
// the time of the answer, so a caller must not wait on it.
void NewPairingDeviceCell::fetchHistoryList(std::function<void(const HistoryPairDeviceList&)> completion) {
    const auto device = deviceModel();
    if (!device) return;
    QPointer<NewPairingDeviceCell> weak = this;
    std::weak_ptr<DeviceProtocol> weakDevice = device;
    device->fetchDeviceHistoryPairedList([weak, weakDevice, completion = std::move(completion)](bool) {
        auto d = weakDevice.lock();
        if (!weak || !d) return;
        if (completion) completion(d->deviceHistoryPairedList());
    });
}

// The one place that gives the model its device, busy state and entries together, so the three
// agree. The rows may now lie differently under a resting pointer, which is why the hover is
// checked again.
void NewPairingDeviceCell::reloadHistoryTable() {
    m_historyModel->setDevice(deviceModel());
    m_historyModel->setLoading(m_isLoading);
    m_historyModel->setEntries(m_historyDevices);
    m_hoverRecheck->request();
}

bool NewPairingDeviceCell::rowsSliding() const { return m_tableView->sliding(); }

bool NewPairingDeviceCell::ownerIsDongle() const {
    const auto device = deviceModel();
    return device && (device->deviceType() == DeviceType::dongle470 || device->deviceType() == DeviceType::dongle480);
}

void NewPairingDeviceCell::runAction(const QModelIndex& index, const QString& id) {
    // The index can outlive its row; an entry that is no longer there ends the action.
    const auto entry = m_historyModel->entryAt(index.row());
    if (!entry) return;
    // The question opens at the button, on the list that holds the keyboard.
    const QRect at = m_tableView->buttonRect(index, id).translated(m_tableView->viewport()->pos());
    if (id == QLatin1String("delete")) {
        // The question names the entry for a screen reader, as the list reads it.
        deleteEntry(entry, at, ownerIsDongle(), index.data(Qt::DisplayRole).toString());
        return;
    }
    const bool on = id == QLatin1String("connect");
    QPointer<NewPairingDeviceCell> weak = this;
    // Holds the entry itself and not its row number. Rows can move or go while the question is
    // open, and the confirmed action still has to reach the entry that was pressed.
    auto go = [weak, entry, on] {
        if (weak) weak->switchEntry(entry, on);
    };
    // Only connecting can raise a question; disconnecting goes ahead at once, as does a connect
    // for which switchQuestion returns nothing.
    if (const auto question = on ? PairedDeviceListCell::switchQuestion(deviceModel(), entry) : std::nullopt) {
        PairingPopover::showConfirm(m_tableView, *question, PairingPopover::Edge::minY, go, at);
        return;
    }
    go();
}

void NewPairingDeviceCell::switchEntry(const std::shared_ptr<HistoryPairDevice>& entry, bool on) {
    Logger::info(QStringLiteral("switchBtn callback: ") + flag(on));
    // The direction first: the busy entry is read as what it does.
    PairedDeviceListCell::isConnectOperate() = on;
    // The busy mark is kept by PairedDeviceListCell under a key made from device and entry, not in
    // this card. entryIdle builds the same key to clear it, so the two must stay alike. The
    // refresh after it makes the row show the mark.
    PairedDeviceListCell::updateLoadingState(PairedDeviceListCell::onlyKey(deviceModel(), entry), true);
    m_historyModel->refresh();
    if (ownerIsDongle()) donglePairingAction(entry, on);
    else headsetPairingAction(entry, on);
}

// Clears the busy mark of the entry with this address. Case is ignored, so "AB:CD" and "ab:cd" are
// one address, and the search goes on after a match so that a second entry with the same address
// is cleared too.
void NewPairingDeviceCell::entryIdle(const QString& address) {
    for (const auto& entry : m_historyDevices) {
        if (entry && entry->bluetoothAddress.compare(address, Qt::CaseInsensitive) == 0)
            PairedDeviceListCell::updateLoadingState(PairedDeviceListCell::onlyKey(deviceModel(), entry), false);
    }
    m_historyModel->refresh();
}

// Finds the entry by object and not by address; if the history was replaced in the meantime and no
// longer holds this object, nothing is removed.
void NewPairingDeviceCell::removeFromHistoryDevice(const std::shared_ptr<HistoryPairDevice>& entry) {
    auto it = std::find(m_historyDevices.begin(), m_historyDevices.end(), entry);
    if (it == m_historyDevices.end()) return;
    const int index = int(it - m_historyDevices.begin());
    // Erased from a copy, because the check below still needs m_historyDevices as it was to tell
    // whether the model shows the same rows.
    HistoryPairDeviceList list = m_historyDevices;
    list.erase(list.begin() + index);
    if (m_historyModel->entryAt(index) != entry || m_historyModel->rowCount() != int(m_historyDevices.size())) {
        // The list does not show the history as it was: it shows it anew.
        setHistoryDevices(list);
        reloadHistoryTable();
        return;
    }
    // The entry's row slides out to the left within 0.3 s while the rows below move up into its
    // place; the keyboard on it lands on the entry taking its place (after the last, the new last).
    m_tableView->slideOut(index);
    // The view is told to slide first, while the row still exists under this index. With three
    // entries and index 1, the row at 2 then becomes row 1.
    m_historyModel->removeEntry(index);
    // Last, so that removing the final entry hides the list and shrinks the box from 142 to 84.
    // The model already lacks the row, so it is not filled again.
    setHistoryDevices(list);
    m_hoverRecheck->request();
}

// Lets the pointer's place be evaluated again without a mouse movement, as after a scroll or a
// removed row.
void NewPairingDeviceCell::checkMouseHover() {
    // The window follows the parts that moved under or away from the resting pointer.
    HoverRecheck::replayPointer(this);
}

void NewPairingDeviceCell::deleteEntry(const std::shared_ptr<HistoryPairDevice>& entry, const QRect& at, bool dongle, const QString& name) {
    if (!entry) return;
    QPointer<NewPairingDeviceCell> weak = this;
    // Nothing is sent before the user confirms. The entry is held by the question, so its address
    // and name stay readable even if the history is replaced while the popover is open.
    showDeletePopover(m_tableView, false, [weak, entry, dongle] {
        if (!weak) return;
        // Read at the moment of confirming, not when the question opened, and cast again below: a
        // card whose device is gone by then sends nothing.
        const auto device = weak->deviceModel();
        // The address is all that tells the device which entry to delete, so an entry without one
        // is refused before a request goes out.
        if (entry->bluetoothAddress.isEmpty()) {
            Logger::warning(QStringLiteral("delete refused: the entry has no address"));
            return;
        }
        if (dongle) {
            auto kivo = std::dynamic_pointer_cast<Dongle480>(device);
            if (!kivo) return;
            Logger::info(QStringLiteral("Dongle480 delete paired device ") + entry->bluetoothAddress);
            kivo->deletePairedDevice(entry->bluetoothAddress, [weak, entry](bool ok) {
                Logger::info(QStringLiteral("Dongle480 delete answered ") + flag(ok));
                // The row goes only after the device has agreed; a refused delete leaves the list
                // as it was.
                if (ok && weak) weak->removeFromHistoryDevice(entry);
            });
            return;
        }
        auto headset = std::dynamic_pointer_cast<Headset>(device);
        if (!headset) return;
        Logger::info(QStringLiteral("headset delete paired device ") + deviceNameForLog(entry->deviceName));
        headset->deleteDevice(entry->bluetoothAddress, [weak, entry](bool ok) {
            Logger::info(QStringLiteral("headset delete answered %1 %2").arg(flag(ok), deviceNameForLog(entry->deviceName)));
            if (!ok || !weak) return;
            weak->removeFromHistoryDevice(entry);
            // Asks the headset for its history once more, unforced: the card is reloaded only if
            // the answer differs from what was known.
            weak->updateHistoryList(false);
        });
    }, at, name);
}

// ---------------------------------------------------------------- operations

void NewPairingDeviceCell::headsetPairingAction(const std::shared_ptr<HistoryPairDevice>& entry, bool isConnect) {
    auto headset = std::dynamic_pointer_cast<Headset>(deviceModel());
    if (!headset || !entry) return;
    Logger::info(QStringLiteral("headset pairing action %1 connect:%2").arg(entry->bluetoothAddress, flag(isConnect)));
    startOperation({headset, entry->bluetoothAddress, isConnect, false});
}

void NewPairingDeviceCell::donglePairingAction(const std::shared_ptr<HistoryPairDevice>& entry, bool isConnect) {
    auto kivo = std::dynamic_pointer_cast<Dongle480>(deviceModel());
    if (!kivo || !entry) return;
    Logger::info(QStringLiteral("dongle pairing action %1 connect:%2").arg(entry->bluetoothAddress, flag(isConnect)));
    startOperation({kivo, entry->bluetoothAddress, isConnect, false});
}

// Starts a connect or disconnect and makes the card busy if it is the first. Operations for
// different addresses may run side by side. With A running, a second press for A is refused, while
// B starts and the card simply stays busy.
void NewPairingDeviceCell::startOperation(PairingOperation::Params params) {
    // One operation per entry at a time: a second press while one runs is refused.
    for (const auto& running : m_operations) {
        if (running->targetAddress().compare(params.targetAddress, Qt::CaseInsensitive) == 0) {
            Logger::info(QStringLiteral("pairing operation already running for ") + params.targetAddress);
            return;
        }
    }
    // The operation gets a bare pointer to the card, which is why the card's destructor cancels
    // those still running.
    auto operation = std::make_shared<PairingOperation>(this, std::move(params));
    // Listed, and the busy state shown, before start(): an operation that ends at once calls
    // operationEnded, which must find it in the list and whose showLoading(false) must come after
    // this showLoading(true). The local pointer keeps the operation alive until start() returns.
    m_operations.push_back(operation);
    if (m_operations.size() == 1) showLoading(true);
    operation->start();
}

// Works from an address alone, without a history entry, and leaves the entry's busy mark to
// others. It is refused like any other operation if one is already running for that address.
void NewPairingDeviceCell::startReconnection(const QString& address) {
    auto headset = std::dynamic_pointer_cast<Headset>(deviceModel());
    if (!headset) return;
    startOperation({headset, address, true, true});
}

// The pointer serves only to find the operation in the list. Erasing it gives up the card's share,
// which may be the last one, so the pointer must not be used after that. An operation the list
// does not hold is ignored.
void NewPairingDeviceCell::operationEnded(PairingOperation* operation, PairingOperation::Outcome outcome) {
    auto it = std::find_if(m_operations.begin(), m_operations.end(), [operation](const auto& o) { return o.get() == operation; });
    if (it == m_operations.end()) return;
    m_operations.erase(it);
    if (outcome == PairingOperation::Outcome::success) {
        // A success has changed who is connected, so the list is taken anew from the device. This
        // happens before the busy state ends, and the idle refresh then counts the new entries.
        if (auto device = deviceModel()) setHistoryDevices(device->deviceHistoryPairedList());
        reloadHistoryTable();
    }
    // With two operations running, the end of the first leaves one in the list and the card busy;
    // the end of the second frees it.
    if (m_operations.empty()) showLoading(false);
}

void NewPairingDeviceCell::showConnectError() {
    if (showConnectErrorAlertCallback) showConnectErrorAlertCallback();
}

void NewPairingDeviceCell::showCallingDisable() {
    if (showCallingDisableCallback) showCallingDisableCallback();
}

// ---------------------------------------------------------------- multipoint switch

void NewPairingDeviceCell::multipointSwitchChanged(bool on) {
    const auto device = deviceModel();
    auto headset = std::dynamic_pointer_cast<Headset>(device);
    if (!headset) return;
    if (m_titleProgressing) {
        // A change is already on its way: this one is refused.
        m_titleSwitch->setIsOn(!on);
        return;
    }
    setTitleProgressing(true);
    // The spinner stands in the switch's place until the headset answers. A headset that never
    // answers would keep it there, and the switch out of reach, for as long as it stays connected:
    // after 10 s the switch comes back showing the state last known, the tip "The headset did not
    // respond. Please try again." points at it, and a late reply changes nothing.
    const quint64 request = ++m_titleRequest;
    QPointer<NewPairingDeviceCell> weak = this;
    std::weak_ptr<Headset> weakHeadset = headset;
    m_titleTimer = Platform::Scheduler::instance().schedule(Platform::seconds(kMultipointReplySeconds), [weak, request, weakHeadset] {
        if (!weak || weak->m_titleRequest != request) return;
        // The timer has just fired, so its id is dropped first; endTitleProgress would otherwise
        // cancel a timer that is already over.
        weak->m_titleTimer.reset();
        ++weak->m_titleRequest; // a late reply changes nothing
        Logger::info(QStringLiteral("multipoint change: no reply"));
        auto h = weakHeadset.lock();
        // Back to the state stored on the headset, which this change has not altered yet. With the
        // headset gone the switch shows off.
        weak->m_titleSwitch->setIsOn(h && h->multipointPairingState());
        weak->endTitleProgress(h);
        weak->showPopover(localizable(QStringLiteral("The headset did not respond. Please try again.")), weak->m_titleSwitch);
    });
    // Asked at the start of each reply: the card still exists and no timeout or newer change has
    // replaced this request. The card is tested first, since its number cannot be read without it.
    auto live = [weak, request] { return weak && weak->m_titleRequest == request; };

    if (auto jwnktq = std::dynamic_pointer_cast<Headset_JWNKTQ>(headset)) {
        if (on) {
            jwnktq->openMultipointPairingState([weak, live, jwnktq](StatusCode status) {
                Logger::info(QStringLiteral("打开headset双设备开关 %1").arg(int(toRaw(status))));
                if (!live()) return;
                weak->m_titleSwitch->setIsOn(status == StatusCode::success);
                // Stored on the headset before endTitleProgress, because the refresh at its end
                // reads the headset's state to decide whether a device can be added.
                jwnktq->setMultipointPairingState(weak->m_titleSwitch->isOn());
                weak->endTitleProgress(jwnktq);
            });
            return;
        }
        // The close request carries an address: the headset's own, or that of the Dongle480 when
        // the headset is connected through one.
        QString address = jwnktq->bluetoothAddress();
        if (auto kivo = std::dynamic_pointer_cast<Dongle480>(jwnktq->dongle())) address = kivo->bluetoothAddress().value_or(QString());
        // A Kivo480 that has not told its address yet gives the empty text; the headset refuses it as
        // it refuses any text that is no address, and its answer is judged as any other.
        Logger::info(QStringLiteral("关闭headset双设备开关 address:") + address);
        std::weak_ptr<Headset_JWNKTQ> weakJ = jwnktq;
        jwnktq->closeMultipointPairingState(address, [weak, live, weakJ](StatusCode status) {
            Logger::info(QStringLiteral("关闭headset双设备开关 %1").arg(int(toRaw(status))));
            if (!live()) return;
            auto h = weakJ.lock();
            // A refused close on this type may be due to a call, so the headset is asked, and the
            // tip appears only if it answers that one is running. The switch does not wait for
            // that answer.
            if (h && h->headsetType() == HeadsetType::KTQ && status != StatusCode::success) {
                h->getDeviceCallingStatus([weak](bool calling) {
                    if (weak && calling)
                        weak->showPopover(localizable(QStringLiteral("This action is not supported during a call. Please try again later.")),
                                          weak->m_titleSwitch);
                });
            }
            // The reverse of opening: here success means off, and any other status leaves the
            // switch on.
            weak->m_titleSwitch->setIsOn(status != StatusCode::success);
            if (h) h->setMultipointPairingState(weak->m_titleSwitch->isOn());
            weak->endTitleProgress(h);
        });
        return;
    }
    if (auto mzk = std::dynamic_pointer_cast<Headset_MZK>(headset)) {
        mzk->setMultipointPairingState(on, [weak, live, mzk, on](bool accepted) {
            if (!live()) return;
            // An accepted change keeps the wanted state, a refused one returns to the opposite: a
            // refused "on" shows off, a refused "off" shows on.
            const bool state = accepted ? on : !on;
            weak->m_titleSwitch->setIsOn(state);
            mzk->setMultipointPairingState(state);
            weak->setTitleProgressing(false);
            if (weak->m_titleTimer) Platform::Scheduler::instance().cancel(*weak->m_titleTimer);
            weak->m_titleTimer.reset();
            if (on) weak->refreshHeadsetStatusByMult();
        });
    }
}

// Closes a change whether it was answered or timed out: stops the timer, brings the switch back
// and works out the add link again. The switch and the headset's stored state have to be set
// before this is called.
void NewPairingDeviceCell::endTitleProgress(const std::shared_ptr<DeviceProtocol>&) {
    if (m_titleTimer) Platform::Scheduler::instance().cancel(*m_titleTimer);
    m_titleTimer.reset();
    setTitleProgressing(false);
    refreshHeadsetStatusByMult();
}

// ---------------------------------------------------------------- add link

void NewPairingDeviceCell::addAvailableButtonBindMouseEvent() {
    QPointer<NewPairingDeviceCell> weak = this;
    m_addAvailableDevice->mouseEnter = [weak] {
        // The tip explains why the link cannot be used, so it stays away while the link is
        // enabled, and also while the card is busy, when the reasons below are not what disables
        // it.
        if (!weak || weak->m_isLoading || weak->m_addAvailableDevice->isEnabled()) return;
        auto headset = std::dynamic_pointer_cast<Headset>(weak->deviceModel());
        if (!headset) return;
        QString text;
        // Multipoint being off is named first, even with two entries connected, since nothing can
        // be added until it is on.
        if (!headset->multipointPairingState()) text = QStringLiteral("Please enable dual-device connection before connecting a new device");
        else if (connectedCount(weak->m_historyDevices) == 2) text = QStringLiteral("Please disconnect before adding new devices.");
        else return;
        // The earlier tip is closed before its pointer is overwritten; after that the card could
        // no longer close it.
        if (weak->m_addAvailableDeviceTipPopover) weak->m_addAvailableDeviceTipPopover->close();
        weak->m_addAvailableDeviceTipPopover = PairingPopover::showHoverTip(weak->m_addAvailableDevice, localizable(text));
    };
    m_addAvailableDevice->mouseExit = [weak] {
        if (weak && weak->m_addAvailableDeviceTipPopover) weak->m_addAvailableDeviceTipPopover->close();
    };
}

// Checks for a running call before the add dialog is asked for. One headset type is asked
// directly, other headsets through their dongle's mode, and a dongle's own card has no such check
// and goes straight on. Both kinds of answer meet in proceed, which shows either the tip or the
// dialog.
void NewPairingDeviceCell::handleAddNewDeviceButton() {
    const auto device = deviceModel();
    QPointer<NewPairingDeviceCell> weak = this;
    const QString inCall = QStringLiteral("Connection to a second device is not supported during a call.");
    auto proceed = [weak, inCall](bool calling) {
        // The check answers for this card only: with the card gone, nothing goes on.
        if (!weak) return;
        Logger::info(QStringLiteral("add new device: call state ") + flag(calling));
        if (calling) {
            weak->showPopover(localizable(inCall), weak->m_addAvailableDevice);
            return;
        }
        if (weak->showAddNewDeviceAlertCallback) weak->showAddNewDeviceAlertCallback();
    };
    auto headset = std::dynamic_pointer_cast<Headset>(device);
    // Tested before the general headset branch, because this type is a headset as well and would
    // otherwise be asked through its dongle.
    if (auto dialon = std::dynamic_pointer_cast<Headset_JWNKTQ>(device); dialon && dialon->headsetType() == HeadsetType::KTQ) {
        dialon->getDeviceCallingStatus(proceed);
        return;
    }
    if (headset) {
        auto dongle = headset->dongle();
        if (!dongle) return;
        dongle->getCurrentMode([proceed](std::optional<bool> calling, std::optional<bool>, std::optional<bool>) {
            // A dongle that does not report a call state counts as not in a call, so an unknown
            // state does not block adding.
            proceed(calling.value_or(false));
        });
        return;
    }
    if (showAddNewDeviceAlertCallback) showAddNewDeviceAlertCallback();
}

void NewPairingDeviceCell::showMultiPointAlert() {
    if (showMultiPointAlertCallback) showMultiPointAlertCallback();
}

// ---------------------------------------------------------------- popovers

QWidget* NewPairingDeviceCell::showDeletePopover(QWidget* anchor, bool isMulti, std::function<void()> confirmAction, const QRect& at,
                                                 const QString& subject) {
    // The multipoint question brings its own text and opens at the other edge of its anchor; for a
    // delete no text is passed, and the rectangle and the subject tell which entry is meant.
    std::optional<QString> text;
    if (isMulti) text = localizable(QStringLiteral("The currently connected device will be disconnected. Do you want to proceed?"));
    return PairingPopover::showConfirm(anchor, text, isMulti ? PairingPopover::Edge::maxY : PairingPopover::Edge::minY,
                                       std::move(confirmAction), at, subject);
}

QWidget* NewPairingDeviceCell::showPopover(const QString& text, QWidget* anchor) { return PairingPopover::showTip(anchor, text); }

// ---------------------------------------------------------------- layout

void NewPairingDeviceCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

// Places all parts by hand from the card's width, the name height, the multipoint row and whether
// the history is empty. It has to run again after any of these or a text changes; no Qt layout
// does it.
void NewPairingDeviceCell::layoutParts() {
    m_deviceView->setGeometry(kLeft, kTop, kDeviceW, kDeviceH);
    m_deviceTitleBg->setGeometry(0, kDeviceH - 42, kDeviceW, 42);
    m_devicePic->setGeometry((kDeviceW - 120) / 2, 5, 120, 120);
    m_deviceNameImage->setGeometry(0, (42 - m_nameImageHeight) / 2, kDeviceW, m_nameImageHeight);
    const int right = kLeft + kDeviceW + kLeft;
    // The right column takes what is left: at a width of 700 it starts at 288 and is 700 - 288 -
    // 48 = 364 wide. Below a width of 456 it stays at 120 and runs past the right margin.
    const int rightWidth = std::max(120, width() - right - kLeft);
    m_switchTitleView->setGeometry(right, kTop, rightWidth, kRowH);
    const int buttonWidth = m_titleButton->sizeHint().width();
    m_titleButton->setGeometry(16, (kRowH - 20) / 2, buttonWidth, 20);
    const QSize toggle = m_titleSwitch->sizeHint();
    m_titleSwitch->setGeometry(rightWidth - 16 - toggle.width(), (kRowH - toggle.height()) / 2, toggle.width(), toggle.height());
    const QRect toggleRect = m_titleSwitch->geometry().translated(m_switchTitleView->pos());
    m_titleIndicator->setGeometry(toggleRect.center().x() - 8, toggleRect.center().y() - 8, 16, 16);
    // With the multipoint row the box starts at 41 + 42 + 16 = 99, without it at 41, level with
    // the device tile. The link hangs 16 below the box, so with entries it sits at 99 + 142 + 16 =
    // 257.
    const int boxTop = multipointRowShown() ? kTop + kRowH + 16 : kTop;
    const int boxHeight = m_historyDevices.empty() ? 84 : 142;
    m_pairedDeviceListBgView->setGeometry(right, boxTop, rightWidth, boxHeight);
    m_deviceListTitle->setGeometry(16, 13, std::max(0, rightWidth - 16 - 50), 16);
    m_deviceListSeparator->setGeometry(16, 42, std::max(0, rightWidth - 32), 1);
    // Starts just below the separator at 42 and keeps one pixel clear at the sides and the bottom,
    // so the entries do not cover the box's thin border. A full box of 142 leaves 98 for the list.
    m_tableView->setGeometry(1, 43, std::max(0, rightWidth - 2), std::max(0, boxHeight - 44));
    m_noDeviceView->setGeometry(16, 42 + 15, 205, 13);
    const QSize link = m_addAvailableDevice->sizeHint();
    m_addAvailableDevice->setGeometry(right + rightWidth - link.width(), boxTop + boxHeight + 16, link.width(), link.height());
}

void NewPairingDeviceCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NSColor::_2A2A2A());
}

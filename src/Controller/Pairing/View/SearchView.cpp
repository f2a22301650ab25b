/*
 * Runs one scan-and-pair session with a dongle inside a modal dialog. The first show loads the
 * sheet, listens for found devices and asks the dongle to scan; each new address becomes a row,
 * and triggering a row starts a pairing that blocks further picks. Results, time limits, Cancel,
 * Escape and the window's close button lead to dismissView, which asks the dongle to leave
 * scanning; closeAlert closes the sheet once it answers. Callbacks given to the dongle and the
 * scheduler hold a QPointer, since they can outlive the sheet. A listener token of 0 means nothing
 * is registered.
 */
#include "Controller/Pairing/View/SearchView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Components/PairingBlankView.h"
#include "Controller/Pairing/PairingSheet.h"
#include "Controller/Pairing/View/FoundDevicesModel.h"
#include "Components/RecordListView.h"
#include "Controller/Pairing/View/SearchViewCell.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Stability/Logger.h"
#include "common/View/SheetKeys.h"
#include "Stability/LogRedaction.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {
Platform::Scheduler& scheduler() { return Platform::Scheduler::instance(); }
// Empties the id after cancelling, so a second call, or one for a timer not started, does nothing.
void cancelTimer(std::optional<Platform::Scheduler::TimerId>& id) {
    if (id) scheduler().cancel(*id);
    id.reset();
}
QString statusName(StatusCode status) {
    switch (status) {
    case StatusCode::success: return QStringLiteral("success");
    case StatusCode::failure: return QStringLiteral("failure");
    case StatusCode::invalid: return QStringLiteral("invalid");
    }
    return {};
}
QString orangeButton(const QColor& background) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; }")
        .arg(background.name(), NSColor::_FFFFFF().name());
}
} // namespace

SearchView::SearchView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchView"));
    setFixedSize(480, 400);
    m_titleLab = new QLabel(this);
    m_titleLab->setFont(NSFont::pingFangeScBold(14).value_or(NSFont::systemFont(14, QFont::DemiBold)));
    m_titleLab->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    m_titleLab->setGeometry(24, 20, 360, 24);
    m_progressIndicator = new ActivityIndicator(this);
    // At x = 440 the 16-wide spinner ends 24 short of the right edge, the same margin the title
    // has on the left.
    m_progressIndicator->setGeometry(480 - 24 - 16, 24, 16, 16);
    m_progressIndicator->hide();
    // Read as what it shows: the dongle searching.
    ViewAccessibility::setRole(m_progressIndicator, QAccessible::Animation);
    LocalizedKey::setAccessibleNameLocalizedKey(m_progressIndicator, QStringLiteral("Searching for Bluetooth devices..."));
    m_model = new FoundDevicesModel(this);
    m_tableView = new RecordListView(SearchViewCell::kHeight, this);
    m_tableView->setObjectName(QStringLiteral("searchTable"));
    m_tableView->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // The list spans y = 60 to 340, ending 4 above Cancel, whose top is at 400 - 24 - 32 = 344.
    m_tableView->setGeometry(0, 60, 480, 280);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new SearchViewCell(m_tableView));
    // The delegate draws the ring round the found device the keyboard is on.
    KeyboardFocusRing::markDrawsOwnRing(m_tableView);
    // The found devices read as a list named by the sheet's title.
    m_tableView->setHeading(m_titleLab);
    // A found device's press pairs it, unless the sheet is pairing one already.
    m_tableView->actionsOf = [this](const QModelIndex& index) {
        QList<RecordListView::Action> offered;
        if (index.isValid() && canPair(std::size_t(index.row()))) offered.append({QStringLiteral("pair"), localizable(QStringLiteral("Pair")), QRect()});
        return offered;
    };
    connect(m_tableView, &RecordListView::actionTriggered, this, [this](const QModelIndex& index, const QString&) {
        const std::size_t i = std::size_t(index.row());
        // Asked again when the action arrives, so a trigger that comes after a pairing began
        // cannot start a second one.
        if (!canPair(i)) return;
        m_model->setState(i, PairState::pairing);
        pairDevice(m_model->devices()[i]);
    });
    m_cancelBtn = new QPushButton(this);
    m_cancelBtn->setGeometry((480 - 206) / 2, 400 - 24 - 32, 206, 32);
    m_cancelBtn->setFont(NSFont::pingFangeScBold(11).value_or(NSFont::systemFont(11, QFont::DemiBold)));
    m_cancelBtn->setStyleSheet(orangeButton(NSColor::systemOrange()));
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancleAction(); });
    SheetKeys::setCancelButton(m_cancelBtn);
    // The list reads before Cancel.
    QWidget::setTabOrder(m_tableView, m_cancelBtn);
    m_blankView = new PairingBlankView(QStringLiteral("no_bluetooth"), localizable(QStringLiteral("No available Bluetooth devices were found")),
                                       static_cast<int>(PairingBlankView::ImagePosition::imageAbove), this);
    m_blankView->detailLabel()->setAlignment(Qt::AlignCenter);
    m_blankView->setGeometry((480 - 300) / 2, 106, 300, 120);
}

// Takes back whatever is still registered. Tokens already zeroed, by a finished pairing or by the
// dongle's own destruction, are skipped.
SearchView::~SearchView() {
    cancelTimer(m_scanTimer);
    cancelTimer(m_pairingTimer);
    cancelTimer(m_successTimer);
    if (auto d = dongle()) {
        if (m_listenScanToken) d->removeListener(m_listenScanToken);
        removePairingListener();
        if (m_destroyToken) d->removeDestroyListener(m_destroyToken);
    }
    Logger::info(QStringLiteral("Search View deinit"));
}

// Loading happens once, before the first show, so the texts and the blank view are in place when
// the window appears. Hiding and showing again does not start another scan.
void SearchView::setVisible(bool visible) {
    if (visible && !m_loaded) {
        m_loaded = true;
        viewDidLoad();
    }
    QDialog::setVisible(visible);
}

// The queued call goes back through setVisible, which keeps the once-only loading in one place; a
// sheet hidden again in the meantime is left unloaded.
void SearchView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown along with a holder instead: loaded from the event loop, not while the window shows it.
    if (!m_loaded) QMetaObject::invokeMethod(this, [this] { if (isVisible()) setVisible(true); }, Qt::QueuedConnection);
}

void SearchView::viewDidLoad() {
    m_titleLab->setText(localizable(QStringLiteral("Add available new devices")));
    m_cancelBtn->setText(localizable(QStringLiteral("Cancel")));
    setDevicesChanged();
    auto d = dongle();
    // Without a dongle the sheet stays on the blank view with the constructor's "not found" text,
    // and no search starts.
    if (!d) return;
    QPointer<SearchView> weak = this;
    // Unplugging the dongle closes the sheet; its command queue goes with it, so nothing is sent.
    m_destroyToken = d->addDestroyListener([weak] {
        if (!weak) return;
        // The tokens belong to the dongle that is going, so they are forgotten here and neither
        // the closing nor the destructor tries to remove them from it.
        weak->m_listenScanToken = 0;
        weak->m_pairingToken = 0;
        weak->m_destroyToken = 0;
        cancelTimer(weak->m_pairingTimer);
        weak->closeAlert();
    });
    setSearching(true);
    // Listening starts before the scan is requested, so a device reported at once is not missed.
    listenScanResult();
    startScan();
}

const std::vector<SearchListModel>& SearchView::devices() const { return m_model->devices(); }

// One attempt bars every row through m_isPairing, not just the row picked. A device already marked
// paired still qualifies; an index past the end does not.
bool SearchView::canPair(std::size_t index) const {
    return !m_isPairing && index < m_model->devices().size() && m_model->devices()[index].state != PairState::pairing;
}

// Exactly one of the two is meant to show: the blank view for an empty list, the table from the
// first device on.
void SearchView::setDevicesChanged() {
    m_blankView->setVisible(m_model->devices().empty());
    m_tableView->setVisible(!m_model->devices().empty());
}

// The empty list says what is going on: still searching, or nothing found once the search is over.
void SearchView::setSearching(bool searching) {
    m_searching = searching;
    m_blankView->detailLabel()->setText(localizable(searching ? QStringLiteral("Searching for Bluetooth devices...")
                                                              : QStringLiteral("No available Bluetooth devices were found")));
}

void SearchView::listenScanResult() {
    Logger::info(QStringLiteral("Dongle开始监听扫描设备"));
    auto d = dongle();
    if (!d) return;
    QPointer<SearchView> weak = this;
    m_listenScanToken = d->listenScanResults([weak](const QString& address, const QString& name) {
        // Devices reported during a pairing are dropped, so the list does not change under the
        // attempt.
        if (!weak || weak->m_isPairing) return;
        // A scan can report the same device repeatedly; the address decides, so a repeat is
        // ignored even if its name differs. The stored row numbers stay right because rows are
        // only appended.
        if (const auto known = weak->m_indexOfAddress.constFind(address); known != weak->m_indexOfAddress.constEnd()) {
            Logger::info(QStringLiteral("scan列表中已经存在，不要重复添加 ") + deviceNameForLog(weak->devices()[*known].deviceName));
            return;
        }
        SearchListModel model(name, address);
        auto dd = weak->dongle();
        // The headset the dongle already holds can turn up in its own scan, and is listed as
        // paired from the start.
        if (dd && dd->headset() && dd->headset()->bluetoothAddress() == address) {
            Logger::info(QStringLiteral("scan当前对象已经连接"));
            model.state = PairState::paired;
        }
        // The size is read before the append, so it equals the new row's index: with 3 devices
        // listed, the fourth is stored as 3.
        weak->m_indexOfAddress.insert(address, weak->devices().size());
        weak->m_model->append(model);
        weak->setDevicesChanged();
        // The new last row slides in; the rows shown before stay as they are.
        weak->m_tableView->slideIn(weak->m_model->rowCount() - 1);
        Logger::info(QStringLiteral("Dongle监听到扫描结果 %1 %2").arg(address, deviceNameForLog(name)));
    });
}

void SearchView::startScan() {
    Logger::info(QStringLiteral("Dongle进入扫描状态：请求"));
    auto d = dongle();
    if (!d) return;
    QPointer<SearchView> weak = this;
    d->enterScan([weak](StatusCode status) {
        Logger::info(QStringLiteral("Dongle进入扫描状态：结果") + statusName(status));
        if (!weak) return;
        // The spinner and the time limit start with the dongle's answer, whatever its status; the
        // status is only logged.
        weak->m_progressIndicator->show();
        weak->m_progressIndicator->startAnimation();
        cancelTimer(weak->m_scanTimer);
        // The limit counts from the answer, not from the request. If it expires during a pairing
        // it does nothing, and the pairing's own timer and result decide when the sheet closes.
        weak->m_scanTimer = scheduler().schedule(Platform::seconds(kScanSeconds), [weak] {
            if (!weak) return;
            weak->m_scanTimer.reset();
            // At the limit the sheet only closes: the list stays as it is until the dongle has
            // left scanning.
            if (!weak->m_isPairing) weak->dismissView();
        });
    });
}

// Locks the sheet for one attempt, then waits for whichever comes first: the dongle's report or
// the time limit. Nothing here sets m_isPairing back, since every outcome closes the sheet. The
// device is taken by value and kept in m_picked, to be compared with the address in the report.
void SearchView::pairDevice(SearchListModel model) {
    m_isPairing = true;
    m_picked = model;
    m_model->setSheetPairing(true);
    m_cancelBtn->setEnabled(false);
    // The button's style sheet has no disabled look of its own, so the grey is set by hand.
    m_cancelBtn->setStyleSheet(orangeButton(QColor(0x63, 0x63, 0x66)));
    m_progressIndicator->hide();
    auto d = dongle();
    QPointer<SearchView> weak = this;
    if (d) {
        // Registered before pairWithDevice is called, so a result that comes quickly still finds
        // its listener.
        m_pairingToken = d->listenPairingResult([weak](const QString& address, bool success) {
            if (weak) weak->handlePairingResult(address, success);
        });
    }
    Logger::info(QStringLiteral("发起配对请求"));
    // A dongle that never reports ends the attempt as failed instead of leaving the sheet spinning.
    m_pairingTimer = scheduler().schedule(Platform::seconds(kPairingGiveUpSeconds), [weak] {
        if (!weak) return;
        weak->m_pairingTimer.reset();
        Logger::info(QStringLiteral("配对结果超时"));
        // Removed before the sheet starts to leave, so a late report cannot end the same attempt a
        // second time.
        weak->removePairingListener();
        weak->dismissView();
        if (weak && weak->connectedError) weak->connectedError();
    });
    // The timer is already running at this point, so an attempt without a dongle also ends as
    // failed.
    if (!d) return;
    const QString address = model.bluetoothAddress;
    // This answer only acknowledges the request: `accepted` is logged but decides nothing, and the
    // outcome comes through listenPairingResult. The row is normally marked as pairing already, in
    // which case setState leaves it alone.
    d->pairWithDevice(address, [weak, address](bool accepted) {
        Logger::info(QStringLiteral("收到配对请求结果(不是最终结果)") + (accepted ? QStringLiteral("true") : QStringLiteral("false")));
        if (weak) weak->updateDevicePairState(address, PairState::pairing);
    });
}

void SearchView::updateDevicePairState(const QString& address, PairState state) {
    const auto known = m_indexOfAddress.constFind(address);
    if (known == m_indexOfAddress.constEnd()) return;
    const std::size_t i = *known;
    Logger::info(QStringLiteral("刷新cell的状态：%1 %2").arg(deviceNameForLog(devices()[i].deviceName), pairStateName(state)));
    m_model->setState(i, state);
}

// Ends the attempt on the first report. Only a success for the picked address counts as success; a
// failure, or a report for another address, closes the sheet and runs connectedError.
void SearchView::handlePairingResult(const QString& address, bool success) {
    Logger::info(QStringLiteral("监听到蓝牙配对结果:%1 %2").arg(address, success ? QStringLiteral("true") : QStringLiteral("false")));
    if (!m_pairingToken) return; // one report per attempt
    cancelTimer(m_pairingTimer);
    const bool same = m_picked && address == m_picked->bluetoothAddress;
    QPointer<SearchView> weak = this;
    if (same) Logger::info(QStringLiteral("监听到蓝牙配对结果:匹配成功"));
    else Logger::info(QStringLiteral("监听到蓝牙配对结果:匹配失败"));
    if (same && success) {
        // After a success the sheet stays up for kSuccessCloseSeconds before it begins to leave.
        m_successTimer = scheduler().schedule(Platform::seconds(kSuccessCloseSeconds), [weak] {
            if (!weak) return;
            weak->m_successTimer.reset();
            weak->dismissView();
        });
    } else {
        dismissView();
        // The sheet is tested again because dismissView may have closed it, and the handler
        // belongs to the sheet.
        if (weak && weak->connectedError) weak->connectedError();
    }
    if (weak) weak->removePairingListener();
}

// Zeroing the token does more than prevent a second removal: handlePairingResult returns at once
// without one, so this also shuts the attempt to further reports.
void SearchView::removePairingListener() {
    if (!m_pairingToken) return;
    if (auto d = dongle()) d->removeListener(m_pairingToken);
    m_pairingToken = 0;
}

// Asks the dongle to stop scanning and leaves the closing to its answer, so the sheet normally
// outlasts this call.
void SearchView::dismissView() {
    Logger::info(QStringLiteral("即将关闭添加新设备页面"));
    auto d = dongle();
    QPointer<SearchView> weak = this;
    if (d) {
        d->leaveScan([weak](StatusCode status) {
            Logger::info(QStringLiteral("Dongle离开扫描状态") + statusName(status));
            if (weak) weak->closeAlert();
        });
    }
    // A second call closes at once, so pressing Cancel twice gets out even if the dongle does not
    // answer. An answer that arrives afterwards finds the sheet gone or no longer presented, and
    // changes nothing.
    if (++m_exitCount >= 2) closeAlert();
    // Members can still be used after closeAlert, because a widget with WA_DeleteOnClose is
    // deleted later from the event loop, not inside close().
    if (m_listenScanToken && d) {
        d->removeListener(m_listenScanToken);
        m_listenScanToken = 0;
        Logger::info(QStringLiteral("监听扫描设备事件已销毁"));
    }
}

// Several paths can arrive here for one closing, such as a second dismissView and the dongle's
// late answer; the first clears the presented mark and the others stop at this check.
void SearchView::closeAlert() {
    if (!PairingSheet::isPresented(this)) {
        Logger::info(QStringLiteral("Error: This view controller was not presented modally."));
        return;
    }
    cancelTimer(m_scanTimer);
    PairingSheet::dismiss(this);
}

void SearchView::cancleAction() { dismissView(); }

void SearchView::leaveByUser() {
    if (!PairingSheet::isPresented(this)) return;
    if (m_isPairing) {
        // The user gave up on the pairing: its report and its time limit no longer matter.
        Logger::info(QStringLiteral("配对中关闭添加新设备页面"));
        // Both timers and the listener go before dismissView, so giving up does not run
        // connectedError later. Cancel is disabled during a pairing, so it is Escape or the
        // window's close button that leads here.
        cancelTimer(m_pairingTimer);
        cancelTimer(m_successTimer);
        removePairingListener();
    }
    dismissView();
}

// QDialog's closeEvent calls reject(), so this runs during the real closing as well as for Escape.
// By then dismiss has cleared the presented mark, and the call must pass through to QDialog or the
// sheet would not close.
void SearchView::reject() {
    if (PairingSheet::isPresented(this)) {
        leaveByUser();
        return;
    }
    QDialog::reject();
}

// A close goes through here twice: the user's is turned into a request to leave, and the later one
// from PairingSheet::dismiss, with the mark cleared, is let through.
void SearchView::closeEvent(QCloseEvent* event) {
    if (!PairingSheet::isPresented(this)) {
        QDialog::closeEvent(event);
        return;
    }
    // The window's close button: the sheet stays until the scan has ended, as after Cancel. The
    // leaving runs after this event, since closing the sheet from inside its own close is ignored.
    event->ignore();
    QMetaObject::invokeMethod(this, &SearchView::leaveByUser, Qt::QueuedConnection);
}

void SearchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NSColor::_2F2F2F());
}

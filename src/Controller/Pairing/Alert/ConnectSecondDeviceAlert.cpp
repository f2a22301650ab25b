/*
 * Runs a sheet that puts a headset into pairing mode and waits until a second device is connected.
 * Setting the device starts everything: the command, a poll or a link listener, the removal
 * listener and the time limit. Their results and the Cancel button all meet in close(), which ends
 * the search, asks some headsets to leave pairing mode and dismisses the sheet on their answer.
 * The device is held weakly and looked up again at each step, and callbacks that touch the sheet
 * check a guarded pointer first, since either may be gone by then.
 */
#include "Controller/Pairing/Alert/ConnectSecondDeviceAlert.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Components/StateButton.h"
#include "Controller/Pairing/PairingSheet.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/StringLocalizable.h"
#include "Stability/Logger.h"
#include "common/View/SheetKeys.h"
#include "Extensions/LocalizedKey.h"
#include "Stability/LogRedaction.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
Platform::Scheduler& scheduler() { return Platform::Scheduler::instance(); }

// The text is translated once, here; no key is kept on the label.
QLabel* label(QWidget* parent, const QString& key, const QFont& font, const QColor& colour) {
    auto* l = new QLabel(localizable(key), parent);
    l->setWordWrap(true);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return l;
}
} // namespace

ConnectSecondDeviceAlert::ConnectSecondDeviceAlert(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConnectSecondDeviceAlert"));
    setFixedWidth(360);
    const QFont title = NSFont::pingFangeScBold(14).value_or(NSFont::systemFont(14, QFont::DemiBold));
    m_titleLab = label(this, QStringLiteral("Connect to a second device"), title, NSColor::_F1F1F1());
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_progress = new ActivityIndicator(this);
    m_progress->setFixedSize(32, 32);
    m_progress->startAnimation();
    LocalizedKey::setAccessibleNameLocalizedKey(m_progress, QStringLiteral("Connect to a second device"));
    m_tip1Lab = label(this, QStringLiteral("1. Please open the Bluetooth list of the second device"), NSFont::systemFont(12), NSColor::_F1F1F1());
    m_tip2Lab = label(this, QStringLiteral("2. Please select your device and complete the pairing"), NSFont::systemFont(12), NSColor::_F1F1F1());
    m_descLab = label(this,
                      QStringLiteral("Please complete the pairing of the second device within 3 minutes. If the pairing is not "
                                     "completed within 3 minutes, the headset will automatically exit pairing mode."),
                      NSFont::systemFont(10), NSColor::_BABABA());
    m_cancleBtn = new StateButton(this);
    m_cancleBtn->setText(localizable(QStringLiteral("Cancel")));
    m_cancleBtn->setFixedSize(206, 32);
    connect(m_cancleBtn, &QPushButton::clicked, this, [this] { cancle(); });
    m_cancleBtn->setDefault(true);
    SheetKeys::setCancelButton(m_cancleBtn);
    auto* layout = new QVBoxLayout(this);
    // The side margins leave 360 - 48 = 312 px for the texts, the width their heights are worked
    // out for below. Changing the margins or the sheet's width means changing that sum too.
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_titleLab);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addWidget(m_tip1Lab);
    layout->addWidget(m_tip2Lab);
    layout->addWidget(m_descLab);
    layout->addSpacing(4);
    layout->addWidget(m_cancleBtn, 0, Qt::AlignHCenter);
    // Wrapped texts need their height for the sheet's width before the sheet sizes itself.
    for (QLabel* wrapped : {m_titleLab, m_tip1Lab, m_tip2Lab, m_descLab}) wrapped->setMinimumHeight(wrapped->heightForWidth(360 - 48));
    adjustSize();
}

ConnectSecondDeviceAlert::~ConnectSecondDeviceAlert() {
    *m_alive = false;
    // A sheet that goes without closing (its window went first) still leaves pairing mode.
    if (!m_leaveSent) {
        // Sent directly, with a callback that captures nothing, because the sheet no longer exists
        // when the answer comes. If the device is gone or of another class, the cast gives null
        // and nothing is sent.
        if (auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(deviceModel())) {
            headset->setHeadsetLeavePairing([](StatusCode status) {
                Logger::info(QStringLiteral("second device sheet gone: leave pairing %1").arg(int(toRaw(status))));
            });
        }
    }
    // After a normal dismissal this finds every token and timer already cleared and does nothing.
    releaseWatchers();
}

// Only a weak reference is kept, so the caller has to keep the device alive.
void ConnectSecondDeviceAlert::setDeviceModel(const std::shared_ptr<DeviceProtocol>& device) {
    m_deviceModel = device;
    enterPairingMode();
}

// A null device, or one that is not a Headset, returns before any timer or listener is set.
// Running it again for the same headset replaces the watchers and starts the 180 s afresh.
void ConnectSecondDeviceAlert::enterPairingMode() {
    auto headset = std::dynamic_pointer_cast<Headset>(deviceModel());
    if (!headset) return;
    releaseWatchers();
    QPointer<ConnectSecondDeviceAlert> weak = this;
    if (auto jwnktq = std::dynamic_pointer_cast<Headset_JWNKTQ>(headset)) {
        jwnktq->setHeadsetEnterPairing([](bool ok) { Logger::info(QStringLiteral("setHeadsetEnterPairing ") + flag(ok)); });
        if (jwnktq->headsetType() != HeadsetType::KTQ) {
            timeCycleFetchHistoryPairedList();
        } else {
            // The Dialon tells its links itself: the first one that reports a connection ends the sheet.
            m_listenLinkToken = jwnktq->listenCurrentLinkStatus([weak](const QString& address, bool connected, const QString& name) {
                Logger::info(QStringLiteral("second device sheet: link %1 %2 %3").arg(address, flag(connected), deviceNameForLog(name)));
                if (weak && connected) weak->close();
            });
        }
    } else if (auto mzk = std::dynamic_pointer_cast<Headset_MZK>(headset)) {
        mzk->setHeadsetEnterPairing([](bool ok) { Logger::info(QStringLiteral("Parlon2 setHeadsetEnterPairing ") + flag(ok)); });
        timeCycleFetchHistoryPairedList();
    }
    // If the device can no longer be locked when this fires, close() sees DeviceType::Invalid and
    // dismisses at once; otherwise it counts as one more call to close().
    m_destroyToken = headset->addDestroyListener([weak] {
        if (weak) weak->close();
    });
    m_giveUpTimer = scheduler().schedule(Platform::seconds(kGiveUpSeconds), [weak] {
        if (!weak) return;
        // The timer has fired, so its id is dropped before close() and is not cancelled later.
        weak->m_giveUpTimer.reset();
        Logger::info(QStringLiteral("second device sheet: 180 s passed"));
        weak->close();
    });
}

void ConnectSecondDeviceAlert::timeCycleFetchHistoryPairedList() {
    Logger::info(QStringLiteral("second device sheet: history poll starts"));
    scheduleTick();
}

// Each timer serves one poll and sets up the next, so the first look at the history comes after 10
// s, the second after 20 s.
void ConnectSecondDeviceAlert::scheduleTick() {
    QPointer<ConnectSecondDeviceAlert> weak = this;
    m_pollTimer = scheduler().schedule(Platform::seconds(kPollSeconds), [weak] {
        if (!weak) return;
        weak->m_pollTimer.reset();
        // The next poll is set before this one asks, so a fetch that is never answered, or a
        // device that is gone, does not stop the polling.
        weak->scheduleTick();
        auto device = weak->deviceModel();
        if (!device) return;
        // The callback holds the device weakly, so a waiting fetch does not keep it alive.
        std::weak_ptr<DeviceProtocol> weakDevice = device;
        device->fetchDeviceHistoryPairedList([weak, weakDevice](bool) {
            auto d = weakDevice.lock();
            // An answer may arrive after the sheet was dismissed; it is dropped so that
            // pairResultBlock does not run then.
            if (!weak || !d || weak->m_dismissed) return;
            const auto list = d->deviceHistoryPairedList();
            const auto connected = std::count_if(list.begin(), list.end(), [](const auto& e) { return e && e->connectedStatus; });
            Logger::info(QStringLiteral("second device sheet: %1 connected").arg(connected));
            // One connected entry is not enough: with 1 the polling goes on, with 2 the result is
            // reported and the sheet closes.
            if (connected <= 1) return;
            if (weak->pairResultBlock) weak->pairResultBlock();
            weak->close();
        });
    });
}

// For a device that is not a Headset_JWNKTQ this returns without calling `completion`, so a caller
// must not wait for it there; close() checks the device type first.
void ConnectSecondDeviceAlert::leavePairingMode(std::function<void(bool)> completion) {
    auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(deviceModel());
    if (!headset) return;
    // Set when the command goes out, not when it succeeds. From then on the destructor does not
    // send it again and closeEvent lets the window close.
    m_leaveSent = true;
    headset->setHeadsetLeavePairing([completion](StatusCode status) {
        Logger::info(QStringLiteral("setHeadsetLeavePairing %1").arg(int(toRaw(status))));
        if (completion) completion(status == StatusCode::success);
    });
}

// Clearing the token and the timer id makes this harmless to repeat, which matters because close()
// can run several times and releaseWatchers() calls it too.
void ConnectSecondDeviceAlert::stopWatchingForSecondDevice() {
    if (m_listenLinkToken) {
        if (auto jwnktq = std::dynamic_pointer_cast<Headset_JWNKTQ>(deviceModel())) jwnktq->removeListener(m_listenLinkToken);
        m_listenLinkToken = 0;
    }
    if (m_pollTimer) scheduler().cancel(*m_pollTimer);
    m_pollTimer.reset();
}

void ConnectSecondDeviceAlert::releaseWatchers() {
    stopWatchingForSecondDevice();
    if (m_destroyToken) {
        if (auto headset = std::dynamic_pointer_cast<Headset>(deviceModel())) headset->removeDestroyListener(m_destroyToken);
        m_destroyToken = 0;
    }
    if (m_giveUpTimer) scheduler().cancel(*m_giveUpTimer);
    m_giveUpTimer.reset();
}

// This hides QWidget::close, which is not virtual: only calls through this class come here, while
// a close from the window system arrives in closeEvent.
void ConnectSecondDeviceAlert::close() {
    // The search for a second device ends here. The 180 s limit and the headset's removal stay until
    // the sheet is gone: while the headset leaves pairing mode without answering, either of them
    // closes the sheet a second time, which dismisses it at once.
    stopWatchingForSecondDevice();
    const auto device = deviceModel();
    const DeviceType type = device ? device->deviceType() : DeviceType::Invalid;
    // Other types, and a device that is already gone (Invalid), get no leave command, so there is
    // no answer to wait for.
    if (type != DeviceType::headsetKTQ && type != DeviceType::headsetJWN) {
        dimissView();
        return;
    }
    QPointer<ConnectSecondDeviceAlert> weak = this;
    leavePairingMode([weak](bool ok) {
        if (!ok) Logger::info(QStringLiteral("second device sheet: leaving pairing mode failed"));
        if (weak) weak->dimissView();
    });
    // The first call makes the count 1 and leaves the dismissal to the answer; a second makes it 2
    // and dismisses without one. If the answer has already dismissed the sheet, dimissView()
    // returns at once.
    if (++m_exitCount >= 2) dimissView();
}

void ConnectSecondDeviceAlert::dimissView() {
    if (m_dismissed) return;
    // When the dismissal is refused, m_dismissed stays false and the remaining watchers stay in
    // place, so a later call can try again.
    if (!PairingSheet::dismiss(this)) return;
    m_dismissed = true;
    releaseWatchers();
}

void ConnectSecondDeviceAlert::cancle() { close(); }

void ConnectSecondDeviceAlert::closeEvent(QCloseEvent* event) {
    // Escape or the window going away: the same ending as Cancel, once.
    if (!m_dismissed && PairingSheet::isPresented(this) && !m_leaveSent) {
        // The window stays up while close() asks the headset to leave pairing mode. Once that
        // command has been sent, a further close event skips this branch and goes to QDialog.
        event->ignore();
        close();
        return;
    }
    QDialog::closeEvent(event);
}

void ConnectSecondDeviceAlert::paintEvent(QPaintEvent*) { PairingSheet::paintFrame(this, 6); }

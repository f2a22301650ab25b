/*
 * Carries one connect, disconnect or switch of a history entry through a chain of timers and
 * device callbacks. After start(), wait() picks link events or history polling by device kind, and
 * every ending passes through end(), which releases timers and listeners before telling the card.
 * Callbacks that act on the operation hold it weakly and give up once m_ended is set, so late
 * answers change nothing. A shared_ptr has to own the object before start(), because the callbacks
 * and end() take pointers to it from itself.
 */
#include "Controller/Pairing/PairingOperation.h"

#include "Controller/Pairing/NewPairingDeviceCell.h"
#include "DeviceCenter/Dongle/Dongle480.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
Platform::Scheduler& scheduler() { return Platform::Scheduler::instance(); }
void cancelTimer(std::optional<Platform::Scheduler::TimerId>& id) {
    if (id) scheduler().cancel(*id);
    id.reset();
}
} // namespace

PairingDeviceKind PairingOperation::kindOf(const std::shared_ptr<DeviceProtocol>& device) {
    if (!device) return PairingDeviceKind::none;
    switch (device->deviceType()) {
    case DeviceType::dongle480: return PairingDeviceKind::kivo480;
    case DeviceType::headsetKTQ: return PairingDeviceKind::dialon;
    case DeviceType::headsetJWN: return PairingDeviceKind::parlon3;
    case DeviceType::headsetMZK: return PairingDeviceKind::parlon2;
    default: return PairingDeviceKind::none;
    }
}

// Without a switch, polls start 2 s into the wait, so Parlon3 is asked at 2 s and 6 s before its
// 10 s are up, and Parlon2 at 2 s and 9 s before its 15 s.
double PairingOperation::timeoutFor(PairingDeviceKind kind) { return kind == PairingDeviceKind::parlon2 ? 15.0 : 10.0; }

double PairingOperation::pollIntervalFor(PairingDeviceKind kind) { return kind == PairingDeviceKind::parlon2 ? 7.0 : 4.0; }

// Null entries are skipped and the history's order decides which entry is returned. With A and B
// connected, a connect gives {B, true}; with A alone it gives {A, false}. A disconnect also gets
// the last connected entry, but never the switch flag.
std::pair<std::shared_ptr<HistoryPairDevice>, bool> PairingOperation::switchDecision(const HistoryPairDeviceList& history,
                                                                                      bool isConnect) {
    HistoryPairDeviceList connected;
    for (const auto& e : history)
        if (e && e->connectedStatus) connected.push_back(e);
    std::shared_ptr<HistoryPairDevice> last = connected.empty() ? nullptr : connected.back();
    return {last, isConnect && connected.size() >= 2};
}

// m_device and m_kind are read from m_params, not from the moved-from argument, which works
// because m_params is declared before them. The kind is fixed here, so it stays known after the
// device has gone.
PairingOperation::PairingOperation(NewPairingDeviceCell* card, Params params)
    : m_card(card), m_params(std::move(params)), m_device(m_params.device),
      m_kind(kindOf(m_params.device)) {
    m_params.device.reset(); // held weakly: an unplugged device ends the operation
}

// Calls release() and not end(), because shared_from_this() throws once the last owner has gone.
PairingOperation::~PairingOperation() { release(); }

// A null result means the operation has ended, so the caller has to return at once and start no
// further timers or listeners.
NewPairingDeviceCell* PairingOperation::liveCard() {
    if (!m_card) {
        Logger::info(QStringLiteral("pairing operation: the card is gone, stopping ") + m_params.targetAddress);
        cancel();
        return nullptr;
    }
    return m_card;
}

bool PairingOperation::matchesTarget(const QString& address) const {
    return address.compare(m_params.targetAddress, Qt::CaseInsensitive) == 0;
}

void PairingOperation::start() {
    Logger::info(QStringLiteral("pairing operation start: %1 connect:%2 reconnect:%3")
                     .arg(m_params.targetAddress, flag(m_params.isConnect), flag(m_params.isReconnected)));
    if (m_kind == PairingDeviceKind::none || m_params.targetAddress.isEmpty()) {
        Logger::warning(QStringLiteral("pairing operation refused: no device or no address"));
        refused();
        return;
    }
    armDeadline();
    auto dialon = std::dynamic_pointer_cast<Headset_JWNKTQ>(device());
    if (m_kind == PairingDeviceKind::dialon && m_params.isConnect && !m_params.isReconnected && dialon) {
        // Connecting during a call is refused by the headset; ask first. The deadline bounds the wait.
        std::weak_ptr<PairingOperation> weak = weak_from_this();
        dialon->getDeviceCallingStatus([weak](bool calling) {
            auto self = weak.lock();
            if (!self || self->m_ended || !self->liveCard()) return;
            Logger::info(QStringLiteral("pairing operation: call state ") + flag(calling));
            if (calling) self->callInProgress();
            else self->request();
        });
        return;
    }
    request();
}

// Replaces a running deadline, so only one is pending. wait() calls this again, which restarts the
// count: a Parlon3 request answered after 3 s can still succeed until 13 s after start().
void PairingOperation::armDeadline() {
    cancelTimer(m_deadline);
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    m_deadline = scheduler().schedule(Platform::seconds(timeoutFor(m_kind)), [weak] {
        if (auto self = weak.lock()) {
            self->m_deadline.reset();
            self->timedOut();
        }
    });
}

void PairingOperation::request() {
    auto card = liveCard();
    if (!card) return;
    auto dev = device();
    if (!dev) return cancel();
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    auto onAnswer = [weak](bool accepted) {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        Logger::info(QStringLiteral("pairing operation: request answered ") + flag(accepted));
        // A reconnection waits whatever the answer: the headset may reconnect by itself.
        if (accepted || self->m_params.isReconnected) self->wait();
        else self->refused();
    };
    // The dongle gets a single request even when another entry is connected; no disconnect for
    // that entry is sent from here.
    if (auto kivo = std::dynamic_pointer_cast<Dongle480>(dev)) {
        kivo->bluetoothConnection(m_params.isConnect, m_params.targetAddress, onAnswer);
        return;
    }
    auto headset = std::dynamic_pointer_cast<Headset>(dev);
    if (!headset) return cancel();
    const auto [previous, isSwitch] = switchDecision(card->historyDevices(), m_params.isConnect);
    if (isSwitch && !m_params.isReconnected) {
        // A switch sends its requests from the wait.
        wait();
        return;
    }
    headset->bluetoothConnection(m_params.isConnect, m_params.targetAddress, onAnswer);
}

void PairingOperation::wait() {
    if (m_ended) return;
    m_waiting = true;
    armDeadline();
    switch (m_kind) {
    case PairingDeviceKind::kivo480: waitForKivo480(); break;
    case PairingDeviceKind::dialon: waitForDialon(); break;
    case PairingDeviceKind::parlon3:
    case PairingDeviceKind::parlon2: waitForParlon(); break;
    case PairingDeviceKind::none: cancel(); break;
    }
}

void PairingOperation::waitForKivo480() {
    auto card = liveCard();
    if (!card) return;
    // Takes the first connected entry, where switchDecision() takes the last. One connected entry
    // is enough for a switch here, provided it is not the target.
    for (const auto& e : card->historyDevices()) {
        if (e && e->connectedStatus) {
            m_previous = e;
            break;
        }
    }
    m_isSwitch = m_previous && m_params.isConnect && !matchesTarget(m_previous->bluetoothAddress);
    auto kivo = std::dynamic_pointer_cast<Dongle480>(device());
    if (!kivo) return; // the deadline ends it
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    m_dongleListener = kivo->addBluetoothStatusListener([weak](const QString& address, bool connected) {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        // Address and direction both have to match. While connecting B, the event that A has
        // dropped is only logged, and so is a drop of B itself.
        if (self->matchesTarget(address) && connected == self->m_params.isConnect) {
            Logger::info(QStringLiteral("Kivo480 link event for the target: ") + address);
            self->fetchAndFinish();
            return;
        }
        Logger::info(QStringLiteral("Kivo480 link event ignored while waiting: %1 %2").arg(address, flag(connected)));
    });
}

// A switch is driven by two link events: the old entry's drop triggers the connect, and the
// target's connect event leads to the end. Otherwise request() has already sent the request and
// only the target's event is awaited.
void PairingOperation::waitForDialon() {
    auto card = liveCard();
    if (!card) return;
    const auto [previous, isSwitch] = switchDecision(card->historyDevices(), m_params.isConnect);
    m_previous = previous;
    m_isSwitch = isSwitch;
    auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(device());
    if (!headset) return;
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    m_headsetListener = headset->listenCurrentLinkStatus([weak](const QString& address, bool connected, const QString& name) {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        Logger::info(QStringLiteral("Dialon link event while waiting: %1 %2 %3").arg(address, flag(connected), deviceNameForLog(name)));
        // m_previousDropped lets this step run once, so a repeated drop event for the old entry
        // cannot send the connect twice.
        if (self->m_isSwitch && !self->m_previousDropped && self->m_previous && !connected &&
            address.compare(self->m_previous->bluetoothAddress, Qt::CaseInsensitive) == 0) {
            // The old link has gone: show it and ask for the new one.
            self->m_previousDropped = true;
            // The entry is shared with the list the card handed out, so its state is changed
            // before the table is reloaded.
            self->m_previous->connectedStatus = false;
            auto card = self->liveCard();
            if (!card) return;
            card->reloadHistoryTable();
            if (auto h = std::dynamic_pointer_cast<Headset>(self->device())) {
                h->bluetoothConnection(true, self->m_params.targetAddress, [](bool ok) {
                    Logger::info(QStringLiteral("Dialon switch: connect answered ") + flag(ok));
                });
            }
            return;
        }
        if (self->matchesTarget(address) && connected == self->m_params.isConnect) self->fetchAndFinish();
    });
    // Sent after the listener is registered, so that the drop it causes cannot be missed.
    if (m_isSwitch && m_previous) {
        headset->bluetoothConnection(false, m_previous->bluetoothAddress, [](bool ok) {
            Logger::info(QStringLiteral("Dialon switch: disconnect answered ") + flag(ok));
        });
    }
}

// No link listener is used here; progress is read from the polled history. A switch sends the
// disconnect now and the connect 1 s later, whatever the disconnect's answer.
void PairingOperation::waitForParlon() {
    auto card = liveCard();
    if (!card) return;
    const auto [previous, isSwitch] = switchDecision(card->historyDevices(), m_params.isConnect);
    m_previous = previous;
    // A reconnection is never a switch: request() has already sent its connect, and its time-out
    // must not set off another reconnection.
    m_isSwitch = isSwitch && !m_params.isReconnected;
    auto headset = std::dynamic_pointer_cast<Headset>(device());
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    if (m_isSwitch && m_previous && headset) {
        headset->bluetoothConnection(false, m_previous->bluetoothAddress, [](bool ok) {
            Logger::info(QStringLiteral("switch: disconnect answered ") + flag(ok));
        });
        m_delayedConnect = scheduler().schedule(Platform::seconds(1.0), [weak] {
            auto self = weak.lock();
            if (!self || self->m_ended) return;
            self->m_delayedConnect.reset();
            if (auto h = std::dynamic_pointer_cast<Headset>(self->device())) {
                h->bluetoothConnection(true, self->m_params.targetAddress, [](bool ok) {
                    Logger::info(QStringLiteral("switch: connect answered ") + flag(ok));
                });
            }
        });
    }
    // A switch polls first at 4 s, 3 s after its connect went out. Parlon3 is then asked at 4 s
    // and 8 s before its 10 s run out.
    const double firstPoll = 2.0 + (m_isSwitch ? 2.0 : 0.0);
    m_firstPoll = scheduler().schedule(Platform::seconds(firstPoll), [weak] {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        self->m_firstPoll.reset();
        self->poll();
    });
}

void PairingOperation::poll() {
    if (m_ended) return;
    // The next poll is armed before this one asks, so a headset that never answers is asked again.
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    m_pollTimer = scheduler().schedule(Platform::seconds(pollIntervalFor(m_kind)), [weak] {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        self->m_pollTimer.reset();
        self->poll();
    });
    auto card = liveCard();
    if (!card) return;
    card->fetchHistoryList([weak](const HistoryPairDeviceList& list) {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        Logger::info(QStringLiteral("pairing poll: ") + HistoryPairDevice::describe(list));
        // The target has to be listed in the wanted state. A list without it does not count, even
        // for a disconnect, and the next poll tries again.
        const bool targetDone = std::any_of(list.begin(), list.end(), [&self](const auto& e) {
            return e && e->connectedStatus == self->m_params.isConnect && self->matchesTarget(e->bluetoothAddress);
        });
        if (!targetDone) return;
        // A switch also needs the old entry listed as disconnected. While it is still connected,
        // or absent from the list, polling goes on.
        if (self->m_isSwitch && self->m_previous) {
            const QString old = self->m_previous->bluetoothAddress;
            const bool oldGone = std::any_of(list.begin(), list.end(), [&old](const auto& e) {
                return e && !e->connectedStatus && e->bluetoothAddress.compare(old, Qt::CaseInsensitive) == 0;
            });
            if (!oldGone) return;
        }
        if (auto dev = self->device()) dev->setDeviceHistoryPairedList(list);
        self->finish();
    });
}

// The fetch's result is ignored because the link event has already shown the outcome; it only
// refreshes the history. If it never answers, or the device has gone, the deadline still ends the
// operation.
void PairingOperation::fetchAndFinish() {
    auto dev = device();
    if (!dev) return;
    std::weak_ptr<PairingOperation> weak = weak_from_this();
    dev->fetchDeviceHistoryPairedList([weak](bool) {
        auto self = weak.lock();
        if (self && !self->m_ended) self->finish();
    });
}

void PairingOperation::finish() {
    Logger::info(QStringLiteral("pairing operation succeeded: ") + m_params.targetAddress);
    end(Outcome::success);
}

// What is needed later is copied first: end() may cost the operation its last owner, so nothing
// after it may touch a member. The card copy is a QPointer and turns null if the card is deleted
// meanwhile.
void PairingOperation::refused() {
    Logger::info(QStringLiteral("pairing operation refused by the device: ") + m_params.targetAddress);
    auto card = m_card;
    auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(device());
    const bool connect = m_params.isConnect;
    end(Outcome::refused);
    if (!card) return;
    if (connect) {
        card->showConnectError();
    } else if (headset) {
        // A refused disconnect of a Parlon3 or Dialon is explained when a call is the reason.
        QPointer<NewPairingDeviceCell> weakCard = card;
        headset->getDeviceCallingStatus([weakCard](bool calling) {
            if (weakCard && calling) weakCard->showCallingDisable();
        });
    }
}

// Reached only from the call check in start(), before a request has gone out, so there is no link
// change to undo.
void PairingOperation::callInProgress() {
    Logger::info(QStringLiteral("pairing operation: a call is in progress, nothing sent"));
    if (m_card) m_card->entryIdle(m_params.targetAddress);
    auto card = m_card;
    end(Outcome::callInProgress);
    if (card) card->showCallingDisable();
}

void PairingOperation::timedOut() {
    if (m_ended) return;
    Logger::info(QStringLiteral("pairing operation timed out: ") + m_params.targetAddress);
    auto card = m_card;
    auto headset = std::dynamic_pointer_cast<Headset>(device());
    const auto previous = m_previous;
    const bool parlon = m_kind == PairingDeviceKind::parlon3 || m_kind == PairingDeviceKind::parlon2;
    // A connect that timed out shows the error, except a Parlon reconnection, which fails
    // silently; a disconnect shows nothing.
    const bool showError = m_params.isConnect && !(parlon && m_params.isReconnected);
    const bool wasSwitch = m_isSwitch && previous;
    end(Outcome::timedOut);
    if (card && showError) card->showConnectError();
    if (!wasSwitch || !headset) return;
    // Dialon's old entry is asked for once, without a new operation, so nothing here waits for it
    // or tries again.
    if (m_kind == PairingDeviceKind::dialon) {
        headset->bluetoothConnection(true, previous->bluetoothAddress, [](bool ok) {
            Logger::info(QStringLiteral("Dialon switch timed out: reconnect answered ") + flag(ok));
        });
        return;
    }
    // Bring the entry taken off back, and wait for it quietly.
    if (card) card->startReconnection(previous->bluetoothAddress);
}

void PairingOperation::cancel() {
    if (m_ended) return;
    Logger::info(QStringLiteral("pairing operation cancelled: ") + m_params.targetAddress);
    end(Outcome::cancelled);
}

// The first ending wins. m_ended is set before release() and operationEnded(), so a call that
// comes back in from there, such as cancel(), returns at once and the card is told no more than
// once.
void PairingOperation::end(Outcome outcome) {
    if (m_ended) return;
    m_ended = true;
    auto keep = shared_from_this(); // the card drops its reference below
    release();
    if (m_card) m_card->operationEnded(this, outcome);
}

// Can run twice, from end() and from the destructor: ids are cleared as they are released, and 0
// means no listener. When the device has gone the casts give null and only the id is cleared.
void PairingOperation::release() {
    cancelTimer(m_deadline);
    cancelTimer(m_firstPoll);
    cancelTimer(m_pollTimer);
    cancelTimer(m_delayedConnect);
    auto dev = m_device.lock();
    if (m_dongleListener) {
        if (auto kivo = std::dynamic_pointer_cast<Dongle480>(dev)) kivo->removeBluetoothStatusListener(m_dongleListener);
        m_dongleListener = 0;
    }
    if (m_headsetListener) {
        if (auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(dev)) headset->removeListener(m_headsetListener);
        m_headsetListener = 0;
    }
}

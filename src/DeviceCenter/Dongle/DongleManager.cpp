/*
 * Turns the HID backend's match and removal events into a list of dongles and tells the delegates
 * about changes. A dongle arrives as two HID interfaces: the first makes a silent half entry, the
 * second joins it by locationID and triggers the announcement. The list holds at most maxDongles
 * entries; interfaces beyond that wait and are retried when a slot frees up. A removed complete
 * dongle stays listed, marked as removing, for 300 ms. The mutex guards only the shared pointer,
 * not the lists.
 */
#include "DeviceCenter/Dongle/DongleManager.h"

#include "DeviceCenter/Dongle/Dongle.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Stability/Logger.h"

#include <algorithm>
#include <mutex>

namespace {
// Never destroyed, on purpose: an exit() that does not come through the quit (a library's, the
// display lost while the application starts) must not destroy the manager, and with it close the
// dongles from an exit handler, while the main thread may still use them. The quit ends it in
// order (tearDownDeviceSide, resetShared); at any other end the system closes what it held.
std::mutex& g_sharedMutex = *new std::mutex;
std::shared_ptr<DongleManager>& g_shared = *new std::shared_ptr<DongleManager>;
} // namespace

DongleManager& DongleManager::shared() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        g_shared = std::shared_ptr<DongleManager>(new DongleManager(Platform::HidBackend::instance()));
        // Runs once the shared_ptr exists, because setup takes weak_from_this, which would still
        // be empty inside the constructor.
        g_shared->setupDongleManager();
    }
    return *g_shared;
}

void DongleManager::resetShared() {
    std::shared_ptr<DongleManager> old;
    {
        std::lock_guard lock(g_sharedMutex);
        // The swap carries the reference out of the lock's scope, so if it is the last one, the
        // destructor stops the backend with the mutex already free.
        old.swap(g_shared);
    }
}

std::shared_ptr<DongleManager> DongleManager::sharedIfCreated() {
    std::lock_guard lock(g_sharedMutex);
    return g_shared;
}

DongleManager::DongleManager(Platform::HidBackend& backend) : m_backend(backend) {}

DongleManager::~DongleManager() {
    // The backend outlives every manager made on it (the application's is never destroyed).
    if (m_started) m_backend.stop();
}

void DongleManager::setupDongleManager() {
    QList<Platform::HidBackend::Match> matches;
    for (DongleType type : DonglePairs) matches.append({TarvoVendorID(), static_cast<int>(type)});
    std::weak_ptr<DongleManager> weak = weak_from_this();
    m_started = m_backend.start(
        matches,
        [weak](const Platform::HidDeviceInfo& d) {
            if (auto self = weak.lock()) self->deviceMatched(d);
        },
        [weak](const Platform::HidDeviceInfo& d) {
            if (auto self = weak.lock()) self->deviceRemoved(d);
        });
    if (!m_started) print(QStringLiteral("Failed to open Dongle manager."));
}

void DongleManager::addDelegate(DeviceManagerDelegate* delegate) {
    if (!delegate) return;
    for (const auto& w : m_delegates) {
        if (auto p = w.lock(); p && *p == delegate) return;
    }
    m_delegates.push_back(delegate->delegateToken());
}

void DongleManager::removeDelegate(DeviceManagerDelegate* delegate) {
    for (auto it = m_delegates.rbegin(); it != m_delegates.rend(); ++it) {
        if (auto p = it->lock(); p && *p == delegate) {
            // base() of a reverse iterator points one element further on, hence the extra step:
            // with A, B, C and `it` at B, it.base() is C and std::next(it).base() is B.
            m_delegates.erase(std::next(it).base());
            return;
        }
    }
}

void DongleManager::notifyDelegates(const std::function<void(DeviceManagerDelegate&)>& fn) {
    std::erase_if(m_delegates, [](const auto& w) { return w.expired(); });
    // A callback may add or remove delegates, so the walk uses a copy. A delegate added meanwhile
    // is first told next time; one whose token has died is skipped by lock().
    const auto snapshot = m_delegates;
    for (const auto& w : snapshot) {
        if (auto p = w.lock()) fn(**p);
    }
}

std::vector<std::shared_ptr<Dongle>> DongleManager::getConnectedDongles() const {
    std::vector<std::shared_ptr<Dongle>> out;
    for (const auto& d : m_dongles) {
        if (d->isComplete()) out.push_back(d);
    }
    return out;
}

std::vector<ConnectedDevice> DongleManager::getConnectedDevices() const {
    std::vector<ConnectedDevice> out;
    for (const auto& d : m_dongles) {
        out.emplace_back(d);
        if (d->headset()) out.emplace_back(d->headset());
    }
    return out;
}

bool DongleManager::isRemoving(const std::shared_ptr<Dongle>& dongle) const {
    return std::any_of(m_removing.begin(), m_removing.end(),
                       [&dongle](const std::weak_ptr<Dongle>& w) { return w.lock() == dongle; });
}

void DongleManager::deviceMatched(const Platform::HidDeviceInfo& device) {
    const auto connected = getConnectedDongles();
    // Only complete dongles count here, so that a second interface can still reach its half. If
    // maxDongles were 2, with one complete and one half entry, the count is 1 and the interface
    // goes on to join; the check on m_dongles further down then stops only new entries.
    if (static_cast<int>(connected.size()) >= maxDongles) {
        Logger::info(QStringLiteral("Device matched Maximum. %1").arg(connected.size()));
        Platform::NotificationCenter::defaultCenter().post(QStringLiteral("reachedTheMaximum"));
        if (std::find(m_waiting.begin(), m_waiting.end(), device) == m_waiting.end()) m_waiting.push_back(device);
        return;
    }
    Logger::info(QStringLiteral("Device matched: ") + Dongle::describeForLog(device));
    auto dongle = Dongle::createDongle(device);
    if (!dongle) return;

    bool joined = false;
    for (const auto& existing : std::vector<std::shared_ptr<Dongle>>(m_dongles)) {
        // A dongle plugged back into the same place during the removal delay must not join the
        // departing entry, so it starts a new one.
        if (existing->locationID() != dongle->locationID() || isRemoving(existing)) continue;
        existing->addAnotherDevice(device);
        joined = true;
        notifyDelegates([this, &existing](DeviceManagerDelegate& d) {
            Logger::info(QStringLiteral("Manager添加一个Dongle:") + existing->locationID());
            d.didAddDongle(getConnectedDongles(), existing);
        });
    }
    if (joined) return;
    if (static_cast<int>(m_dongles.size()) >= maxDongles) {
        if (std::find(m_waiting.begin(), m_waiting.end(), device) == m_waiting.end()) m_waiting.push_back(device);
        return;
    }
    m_dongles.push_back(std::move(dongle));
}

void DongleManager::deviceRemoved(const Platform::HidDeviceInfo& device) {
    Logger::info(QStringLiteral("Device removed: ") + Dongle::describeForLog(device));
    std::erase(m_waiting, device);

    std::vector<std::shared_ptr<Dongle>> collected;
    bool freedHalf = false;
    for (auto it = m_dongles.begin(); it != m_dongles.end();) {
        const auto& d = *it;
        // A dongle that never got its second interface goes with its only one, untold: it was
        // never announced.
        if (!d->isComplete() && ((d->firmwareDevice() && *d->firmwareDevice() == device) ||
                                 (d->protocolDevice() && *d->protocolDevice() == device))) {
            it = m_dongles.erase(it);
            freedHalf = true;
            continue;
        }
        // Only the loss of the firmware interface ends a complete dongle; losing the protocol
        // interface leaves its entry in place. isRemoving keeps a repeated event from announcing
        // the same removal twice.
        if (d->firmwareDevice() && *d->firmwareDevice() == device && !isRemoving(d)) collected.push_back(d);
        ++it;
    }
    for (const auto& dongle : collected) {
        // Marked before the callbacks run, so a match handled from here on no longer joins this
        // entry.
        m_removing.push_back(dongle);
        if (auto headset = dongle->headset()) {
            Logger::info(QStringLiteral("监听到Dongle被移除，所绑定的Headset也要做移除处理"));
            notifyDelegates([&headset](DeviceManagerDelegate& d) { d.didRemoveHeadset(headset); });
            if (const auto& destroy = Dongle::modelHooks().headsetDestroy) destroy(headset);
        }
        Logger::info(QStringLiteral("监听到Dongle被移除"));
        dongle->notifyDestroyed();
        notifyDelegates([this, &dongle](DeviceManagerDelegate& d) { d.didRemoveDongle(getConnectedDongles(), dongle); });
    }
    if (!collected.empty()) {
        // The captured list keeps the dongles alive through the delay, and their slots stay taken
        // until they are erased, which is why the retry comes last in the task.
        Platform::Dispatch::main().after(std::chrono::milliseconds(300), [weak = weak_from_this(), collected] {
            auto self = weak.lock();
            if (!self) return;
            std::erase_if(self->m_dongles, [&collected](const std::shared_ptr<Dongle>& d) {
                return std::find(collected.begin(), collected.end(), d) != collected.end();
            });
            std::erase_if(self->m_removing, [&collected](const std::weak_ptr<Dongle>& w) {
                auto d = w.lock();
                return !d || std::find(collected.begin(), collected.end(), d) != collected.end();
            });
            self->retryWaiting();
        });
    }
    if (freedHalf) retryWaiting();
}

void DongleManager::retryWaiting() {
    if (m_waiting.empty()) return;
    if (static_cast<int>(getConnectedDongles().size()) >= maxDongles) return;
    // deviceMatched puts interfaces that still do not fit back into m_waiting, so the loop needs
    // its own list. With both interfaces of one dongle waiting and one slot free, the first makes
    // a half entry and the second completes it.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const auto& device : waiting) deviceMatched(device);
}

#pragma once
#include "DeviceCenter/Dongle/DeviceManagerDelegate.h"
#include "Platform/Hid/HidBackend.h"

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class Dongle;
class Headset;

// One listed device: a dongle or the headset behind it.
using ConnectedDevice = std::variant<std::shared_ptr<Dongle>, std::shared_ptr<Headset>>;

// Finds the dongles, joins each dongle's two HID interfaces into one `Dongle`, keeps at most three,
// drops a dongle when it is unplugged and tells its delegates. Main thread only.
class DongleManager : public std::enable_shared_from_this<DongleManager> {
public:
    static constexpr int maxDongles = 3;
    static constexpr int TarvoVendorID();

    // The process-wide manager; created on first use, which starts discovery on
    // `Platform::HidBackend::instance()`.
    static DongleManager& shared();
    // Tests: drops the process-wide manager (its dongles and delegates) so the next `shared()` starts
    // afresh on the backend installed then.
    static void resetShared();
    // The process-wide manager when it has been created, without creating it.
    static std::shared_ptr<DongleManager> sharedIfCreated();

    ~DongleManager();

    // Registering a delegate that is already registered changes nothing.
    void addDelegate(DeviceManagerDelegate* delegate);
    void removeDelegate(DeviceManagerDelegate* delegate);
    // Calls `fn` for every live delegate, in registration order, synchronously.
    void notifyDelegates(const std::function<void(DeviceManagerDelegate&)>& fn);

    // Complete dongles, in discovery order.
    std::vector<std::shared_ptr<Dongle>> getConnectedDongles() const;
    // Every dongle (complete or not) followed directly by its headset when it has one.
    std::vector<ConnectedDevice> getConnectedDevices() const;
    // Every dongle object, complete or not (developer tools, tests).
    const std::vector<std::shared_ptr<Dongle>>& dongles() const { return m_dongles; }

private:
    explicit DongleManager(Platform::HidBackend& backend);
    void setupDongleManager();
    void deviceMatched(const Platform::HidDeviceInfo& device);
    void deviceRemoved(const Platform::HidDeviceInfo& device);
    void retryWaiting();
    bool isRemoving(const std::shared_ptr<Dongle>& dongle) const;

    Platform::HidBackend& m_backend;
    bool m_started = false;
    std::vector<std::weak_ptr<DeviceManagerDelegate*>> m_delegates;
    std::vector<std::shared_ptr<Dongle>> m_dongles;
    // Unplugged dongles during their 0.3 s on the list: no new interface joins them.
    std::vector<std::weak_ptr<Dongle>> m_removing;
    // Interfaces refused for lack of a slot, still plugged in: taken up when a slot frees.
    std::vector<Platform::HidDeviceInfo> m_waiting;
};

#include "Platform/Hid/HidConfig.h"
constexpr int DongleManager::TarvoVendorID() { return TARVO_USB_VENDOR_ID; }

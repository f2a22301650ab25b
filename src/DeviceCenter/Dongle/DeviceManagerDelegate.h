#pragma once
#include <memory>
#include <vector>

class Dongle;
class Headset;

// Told by `DongleManager` (on the main thread) when dongles and headsets come and go. Registration
// is weak: a delegate that is destroyed simply stops being told, without removing itself.
class DeviceManagerDelegate {
public:
    DeviceManagerDelegate() : m_token(std::make_shared<DeviceManagerDelegate*>(this)) {}
    virtual ~DeviceManagerDelegate() = default;
    DeviceManagerDelegate(const DeviceManagerDelegate&) = delete;
    DeviceManagerDelegate& operator=(const DeviceManagerDelegate&) = delete;

    // A dongle's second interface was joined. `dongles`: the connected dongles, the new one included.
    virtual void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) = 0;
    // A dongle was unplugged. `dongles` still holds it (it leaves the list 0.3 s later).
    virtual void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& dongles, const std::shared_ptr<Dongle>& dongle) = 0;
    // A dongle created the object of its connected headset.
    virtual void didAddHeadset(const std::shared_ptr<Headset>& headset) = 0;
    // A dongle lost its headset, or was unplugged with it.
    virtual void didRemoveHeadset(const std::shared_ptr<Headset>& headset) = 0;

    // Expires when the delegate is destroyed.
    std::weak_ptr<DeviceManagerDelegate*> delegateToken() const { return m_token; }

private:
    std::shared_ptr<DeviceManagerDelegate*> m_token;
};

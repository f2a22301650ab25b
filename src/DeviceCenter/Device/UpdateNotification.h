#pragma once
#include <functional>

// The local "Updates" notification: raised at most once per run for devices and at most once per run
// for the application. A refused permission still spends the run's one chance.
class UpdateNotification {
public:
    static UpdateNotification& shared();

    // Raises the notification for devices (true) or for the application (false) unless that kind has
    // already been raised in this run.
    void sendUpdateNotification(bool isDevice = true);

    bool hadSendDeviceNotification() const { return m_hadSendDeviceNotification; }
    bool hadSendSoftwareNotification() const { return m_hadSendSoftwareNotification; }

private:
    // Tests start a new run and answer the permission question themselves (none: NotificationManager).
    friend struct TestAccess;
    using Authorizer = std::function<void(std::function<void(bool)>)>;

    UpdateNotification() = default;
    void raise(bool isDevice);

    bool m_hadSendDeviceNotification = false;
    bool m_hadSendSoftwareNotification = false;
    Authorizer m_authorizer;
};

// The module-wide entry point of the update checks.
inline void sendUpdateNotification(bool isDevice = true) { UpdateNotification::shared().sendUpdateNotification(isDevice); }

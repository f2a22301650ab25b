#pragma once

// Marks an object that sends the upgrade engine's notifications; observers filter on it.
class GaiaNotificationSender {
public:
    virtual ~GaiaNotificationSender() = default;
};

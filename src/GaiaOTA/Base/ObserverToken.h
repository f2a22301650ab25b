#pragma once
#include "Platform/NotificationCenter.h"

// One typed observation of the engine's notifications; destroying the token ends it.
class ObserverToken {
public:
    ObserverToken(Platform::NotificationCenter& notificationCenter, Platform::NotificationCenter::Token token)
        : m_notificationCenter(&notificationCenter), m_token(token) {}
    ~ObserverToken() { remove(); }
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    Platform::NotificationCenter::Token token() const { return m_token; }
    Platform::NotificationCenter& notificationCenter() const { return *m_notificationCenter; }
    // Ends the observation now; later calls and the destructor do nothing.
    void remove() {
        if (m_active) m_notificationCenter->removeObserver(m_token);
        m_active = false;
    }

private:
    Platform::NotificationCenter* m_notificationCenter;
    Platform::NotificationCenter::Token m_token;
    bool m_active = true;
};

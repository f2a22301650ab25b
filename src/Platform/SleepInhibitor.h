#pragma once
#include <QString>
#include <memory>

namespace Platform {

// Keeps the machine from idling into sleep and the screen from blanking: a logind inhibitor lock
// ("idle:sleep", a file descriptor held open) and the desktop's screen-saver inhibition
// (org.freedesktop.ScreenSaver). Destroying the object releases whatever it holds; logind also
// drops the lock and the screen saver forgets the inhibition when the process ends.
class SleepInhibitor {
public:
    // Takes both inhibitions; nullptr when neither could be taken (no bus, no service).
    static std::unique_ptr<SleepInhibitor> acquire(const QString& who, const QString& why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Releases both; true when everything held was released. Later calls do nothing.
    bool release();

    bool holdsLogindLock() const { return m_fd >= 0; }
    bool holdsScreenSaverCookie() const { return m_hasCookie; }

private:
    SleepInhibitor() = default;
    int m_fd = -1;
    quint32 m_cookie = 0;
    bool m_hasCookie = false;
    bool m_released = false;
};

} // namespace Platform

#pragma once
#include <QObject>
#include <mutex>

inline const char* const kNetworkDidBecomeStable = "networkDidBecomeStable";
inline const char* const kNetworkDidBecomeUnstable = "networkDidBecomeUnstable";

// Watches whether the network can be used and posts "networkDidBecomeStable" (usable) or
// "networkDidBecomeUnstable" (not usable) on the default notification centre, with no object, for
// every report, also when the status did not change. Reports come from the system's reachability
// service; where none is available, or it cannot tell, the network counts as usable.
class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    // The status of the current network path.
    enum class PathStatus { satisfied, unsatisfied, requiresConnection };
    // Declared for completeness; the notifications carry the state.
    enum class NetworkStatus { stable, unstable };

    static NetworkMonitor& shared();

    // The latest reported status; any thread.
    PathStatus currentStatus() const;
    // Loads the reachability service and posts the first report. Called once at start-up, on the
    // main thread; a second call does nothing.
    void startMonitoring();
    // Stops reporting; a stopped monitor cannot be started again.
    void stopMonitoring();

    // The path update handler: records `status` and posts the matching notification. The
    // reachability service feeds it; tests drive it directly.
    void handlePathUpdate(PathStatus status);

private:
    NetworkMonitor();
    mutable std::mutex m_mutex;
    PathStatus m_status = PathStatus::satisfied;
    bool m_started = false;
    bool m_stopped = false;
};

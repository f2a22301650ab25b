#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class QDBusConnection;
class QSocketNotifier;
class SystemReachability;

inline const char* const kNetworkDidBecomeStable = "networkDidBecomeStable";
inline const char* const kNetworkDidBecomeUnstable = "networkDidBecomeUnstable";

// Watches whether the network can be used and posts "networkDidBecomeStable" (usable) or
// "networkDidBecomeUnstable" (not usable) on the default notification centre, with no object, for
// every report, also when the status did not change. Reports come from the system's reachability
// service (`SystemReachability`); where none is available, or it cannot tell, the network counts as
// usable. A run may put a source of its own in the service's place (`setPathSource`): its reports
// then take the same way as the service's.
class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    // The status of the current network path.
    enum class PathStatus { satisfied, unsatisfied, requiresConnection };
    // Declared for completeness; the notifications carry the state.
    enum class NetworkStatus { stable, unstable };

    static NetworkMonitor& shared();

    // Where reports come from: given the report handler, a source calls it with each status it
    // finds, the first one right away or later.
    using PathSource = std::function<void(std::function<void(PathStatus)> report)>;

    // The latest reported status; any thread.
    PathStatus currentStatus() const;
    // Puts `source` in place of the system's reachability service; an empty source puts the
    // service back. Before the start, the start begins the source; on a running monitor the new
    // source begins at once and the old one reports no more. Main thread.
    void setPathSource(PathSource source);
    // Starts watching the system's reachability and posts the first report. Called once at start-up, on the
    // main thread; a second call does nothing.
    void startMonitoring();
    // Stops reporting; a stopped monitor cannot be started again.
    void stopMonitoring();

    // The path update handler: records `status` and posts the matching notification. The
    // reachability service feeds it; tests drive it directly.
    void handlePathUpdate(PathStatus status);

private:
    NetworkMonitor();
    void beginSource();
    mutable std::mutex m_mutex;
    PathStatus m_status = PathStatus::satisfied;
    bool m_started = false;
    bool m_stopped = false;
    SystemReachability* m_reachability = nullptr;
    PathSource m_source;
    // Counts the sources begun: a replaced source's late reports are dropped.
    std::atomic<quint64> m_sourceGeneration{0};
};

// The system's answer to whether the network can be used: NetworkManager's global state on the
// system bus where NetworkManager runs, otherwise whether the kernel has a default route (IPv4 or
// IPv6), read again whenever its routes change. Nothing else is loaded for it (no plug-ins): the
// bus connection is the application's own and the route changes arrive on one netlink socket
// watched by the main thread's event loop. Neither connecting to the bus nor NetworkManager's
// answer holds the main thread: the connection is made on a short-lived thread of its own and the
// answer arrives through the event loop.
class SystemReachability : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(NetworkMonitor::PathStatus)>;
    explicit SystemReachability(Report report, QObject* parent = nullptr);
    ~SystemReachability() override;
    // Asks for the current status and reports it once it is known (NetworkManager's answer, or the
    // routes where there is none), then each change. Nothing is reported before: whoever asks
    // meanwhile finds the network usable. Called on the main thread.
    void start();

    // NetworkManager's global state (NMState) as a path status: connected to the internet is
    // satisfied; to a site only (a portal to pass first) requires a connection; local or no
    // connection is unsatisfied; unknown, asleep or still connecting cannot tell: satisfied.
    static NetworkMonitor::PathStatus statusOfNetworkManagerState(uint state);

private slots:
    void networkManagerStateChanged(uint state);

private:
    void askNetworkManager(const QDBusConnection& bus);
    void useRoutes();
    void watchRoutes();
    void routesChanged();
    void report(NetworkMonitor::PathStatus status);

    Report m_report;
    bool m_reported = false;
    NetworkMonitor::PathStatus m_last = NetworkMonitor::PathStatus::satisfied;
    int m_netlink = -1;
    QSocketNotifier* m_routeNotifier = nullptr;
    std::thread m_connecting;
    // The bus connection NetworkManager's StateChanged is followed on, by name; empty while none is.
    QString m_signalBus;
};

#include "Components/NetworkMonitor.h"
#include "Platform/Thread.h"

#include "Platform/NotificationCenter.h"
#include "Stability/Logger.h"

#include "Platform/DBusBuses.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QSocketNotifier>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");

// Whether a route table of /proc/net (route or ipv6_route) holds a usable default route; none when
// the table cannot be read.
std::optional<bool> hasDefaultRoute(const QString& file, bool ipv6) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = ipv6 ? 0 : 1; i < lines.size(); ++i) { // the IPv4 table starts with a header
        const QList<QByteArray> field = lines[i].simplified().split(' ');
        bool ok = false;
        if (!ipv6) {
            // Iface Destination Gateway Flags ...: destination 0 with the route up (RTF_UP, 0x1).
            if (field.size() < 4 || field[1] != "00000000") continue;
            const uint flags = field[3].toUInt(&ok, 16);
            if (ok && (flags & 0x1)) return true;
        } else {
            // Destination PrefixLength ... Flags Iface: ::/0, up and not a reject route (RTF_REJECT,
            // 0x200, the kernel's own unreachable default on the loopback device).
            if (field.size() < 10 || field[1] != "00" || field[0] != QByteArray(32, '0')) continue;
            const uint flags = field[8].toUInt(&ok, 16);
            if (ok && (flags & 0x1) && !(flags & 0x200)) return true;
        }
    }
    return false;
}
} // namespace

NetworkMonitor::NetworkMonitor() = default;

NetworkMonitor& NetworkMonitor::shared() {
    static NetworkMonitor* monitor = new NetworkMonitor; // lives to the end of the process
    return *monitor;
}

NetworkMonitor::PathStatus NetworkMonitor::currentStatus() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void NetworkMonitor::startMonitoring() {
    {
        std::lock_guard lock(m_mutex);
        if (m_started || m_stopped) return;
        m_started = true;
    }
    beginSource();
}

void NetworkMonitor::setPathSource(PathSource source) {
    m_source = std::move(source);
    bool running = false;
    {
        std::lock_guard lock(m_mutex);
        running = m_started && !m_stopped;
    }
    if (running) beginSource();
}

void NetworkMonitor::beginSource() {
    delete m_reachability;
    m_reachability = nullptr;
    const quint64 generation = ++m_sourceGeneration;
    auto report = [this, generation](PathStatus status) {
        if (generation == m_sourceGeneration) handlePathUpdate(status);
    };
    if (m_source) {
        m_source(std::move(report));
        return;
    }
    m_reachability = new SystemReachability(std::move(report), this);
    m_reachability->start();
}

void NetworkMonitor::stopMonitoring() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    delete m_reachability;
    m_reachability = nullptr;
}

void NetworkMonitor::handlePathUpdate(PathStatus status) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_status = status;
    }
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(
        status == PathStatus::satisfied ? kNetworkDidBecomeStable : kNetworkDidBecomeUnstable));
}

SystemReachability::SystemReachability(Report report, QObject* parent) : QObject(parent), m_report(std::move(report)) {}

SystemReachability::~SystemReachability() {
    // The connecting thread posts to this object: it ends first, and what it posted goes with it.
    if (m_connecting.joinable()) m_connecting.join();
    // The bus forgets this object's signal hook only once its own thread hears of the object's end;
    // a connection that closes meanwhile (the bus gone) would still reach this object. The hook is
    // taken away here, while the object is whole.
    if (!m_signalBus.isEmpty())
        QDBusConnection(m_signalBus).disconnect(QString(), kNetworkManagerPath, kNetworkManager, QStringLiteral("StateChanged"), this,
                                                SLOT(networkManagerStateChanged(uint)));
    if (m_netlink >= 0) ::close(m_netlink);
}

NetworkMonitor::PathStatus SystemReachability::statusOfNetworkManagerState(uint state) {
    using S = NetworkMonitor::PathStatus;
    switch (state) {
    case 70: return S::satisfied;          // connected, global
    case 60: return S::requiresConnection; // connected, site only
    case 50:                               // connected, local only
    case 30:                               // disconnecting
    case 20: return S::unsatisfied;        // disconnected
    default: return S::satisfied;          // unknown, asleep, connecting
    }
}

void SystemReachability::start() {
    if (m_connecting.joinable()) return;
    m_connecting = Platform::startThread(QStringLiteral("network watch"), [this] {
        const QDBusConnection bus = Platform::DBusBuses::system();
        QMetaObject::invokeMethod(this, [this, bus] { askNetworkManager(bus); }, Qt::QueuedConnection);
    });
}

void SystemReachability::askNetworkManager(const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        useRoutes();
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kNetworkManager, kNetworkManagerPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kNetworkManager << QStringLiteral("State");
    // A bus that does not answer counts as no NetworkManager after two seconds.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, bus](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            useRoutes();
            return;
        }
        if (QDBusConnection(bus).connect(QString(), kNetworkManagerPath, kNetworkManager, QStringLiteral("StateChanged"), this,
                                         SLOT(networkManagerStateChanged(uint))))
            m_signalBus = bus.name();
        const uint state = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
        Logger::info(QStringLiteral("NetworkMonitor: NetworkManager state %1").arg(state));
        report(statusOfNetworkManagerState(state));
    });
}

void SystemReachability::useRoutes() {
    // No NetworkManager: the kernel's routes tell.
    watchRoutes();
    routesChanged();
}

void SystemReachability::networkManagerStateChanged(uint state) { report(statusOfNetworkManagerState(state)); }

void SystemReachability::watchRoutes() {
    m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_netlink < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_netlink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_netlink);
        m_netlink = -1;
        Logger::info(QStringLiteral("NetworkMonitor: route changes cannot be watched"));
        return;
    }
    m_routeNotifier = new QSocketNotifier(m_netlink, QSocketNotifier::Read, this);
    connect(m_routeNotifier, &QSocketNotifier::activated, this, [this] {
        char buffer[8192];
        while (::recv(m_netlink, buffer, sizeof buffer, 0) > 0) {
        }
        routesChanged();
    });
}

void SystemReachability::routesChanged() {
    const std::optional<bool> v4 = hasDefaultRoute(QStringLiteral("/proc/net/route"), false);
    const std::optional<bool> v6 = hasDefaultRoute(QStringLiteral("/proc/net/ipv6_route"), true);
    if (!v4 && !v6) {
        // Machines that hide their routes (some containers) cannot tell: the network counts as usable.
        Logger::info(QStringLiteral("NetworkMonitor: no reachability service, the network counts as usable"));
        report(NetworkMonitor::PathStatus::satisfied);
        return;
    }
    report(v4.value_or(false) || v6.value_or(false) ? NetworkMonitor::PathStatus::satisfied : NetworkMonitor::PathStatus::unsatisfied);
}

void SystemReachability::report(NetworkMonitor::PathStatus status) {
    // The first report always; after it, changes only.
    if (m_reported && status == m_last) return;
    m_reported = true;
    m_last = status;
    if (m_report) m_report(status);
}

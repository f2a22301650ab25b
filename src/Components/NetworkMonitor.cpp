#include "Components/NetworkMonitor.h"

#include "Platform/NotificationCenter.h"
#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace {
NetworkMonitor::PathStatus statusOf(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
    // Unknown: the service cannot tell (no connectivity checks); the backend may well be reachable.
    case QNetworkInformation::Reachability::Unknown:
        return NetworkMonitor::PathStatus::satisfied;
    // Behind a captive portal or a limited network: a connection has to be completed first.
    case QNetworkInformation::Reachability::Site:
        return NetworkMonitor::PathStatus::requiresConnection;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkMonitor::PathStatus::unsatisfied;
    }
    return NetworkMonitor::PathStatus::satisfied;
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
    QNetworkInformation* info = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) info = QNetworkInformation::instance();
    if (!info) {
        // Machines without NetworkManager (CI, containers) have no backend: assume the network works.
        Logger::info(QStringLiteral("NetworkMonitor: no reachability service, the network counts as usable"));
        handlePathUpdate(PathStatus::satisfied);
        return;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { handlePathUpdate(statusOf(r)); });
    handlePathUpdate(statusOf(info->reachability()));
}

void NetworkMonitor::stopMonitoring() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    if (QNetworkInformation* info = QNetworkInformation::instance()) disconnect(info, nullptr, this, nullptr);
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

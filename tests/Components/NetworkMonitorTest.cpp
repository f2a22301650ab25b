#include "Components/NetworkMonitor.h"
#include "Platform/NotificationCenter.h"

#include <gtest/gtest.h>

TEST(NetworkMonitor, EveryReportPostsItsNotification) {
    QStringList posted;
    auto& center = Platform::NotificationCenter::defaultCenter();
    const auto a = center.addObserver(QString::fromLatin1(kNetworkDidBecomeStable), nullptr,
                                      [&](const Platform::Notification& n) { posted.append(n.name); });
    const auto b = center.addObserver(QString::fromLatin1(kNetworkDidBecomeUnstable), nullptr,
                                      [&](const Platform::Notification& n) {
                                          EXPECT_FALSE(n.object.has_value());
                                          posted.append(n.name);
                                      });
    NetworkMonitor& monitor = NetworkMonitor::shared();
    using S = NetworkMonitor::PathStatus;
    for (const S s : {S::unsatisfied, S::unsatisfied, S::requiresConnection, S::satisfied}) monitor.handlePathUpdate(s);
    EXPECT_EQ(posted, (QStringList{QStringLiteral("networkDidBecomeUnstable"), QStringLiteral("networkDidBecomeUnstable"),
                                   QStringLiteral("networkDidBecomeUnstable"), QStringLiteral("networkDidBecomeStable")}));
    EXPECT_EQ(monitor.currentStatus(), S::satisfied);
    monitor.handlePathUpdate(S::requiresConnection);
    EXPECT_EQ(monitor.currentStatus(), S::requiresConnection);
    monitor.handlePathUpdate(S::satisfied);
    center.removeObserver(a);
    center.removeObserver(b);
}

TEST(NetworkMonitor, StartingReportsAtOnce) {
    // Whatever the machine has (NetworkManager or no backend at all), starting gives one report.
    int reports = 0;
    auto& center = Platform::NotificationCenter::defaultCenter();
    const auto a = center.addObserver(QString::fromLatin1(kNetworkDidBecomeStable), nullptr,
                                      [&](const Platform::Notification&) { ++reports; });
    const auto b = center.addObserver(QString::fromLatin1(kNetworkDidBecomeUnstable), nullptr,
                                      [&](const Platform::Notification&) { ++reports; });
    static bool started = false; // the monitor starts once per process: later starts do nothing
    NetworkMonitor::shared().startMonitoring();
    EXPECT_EQ(reports, started ? 0 : 1);
    started = true;
    NetworkMonitor::shared().startMonitoring();
    EXPECT_LE(reports, 1);
    center.removeObserver(a);
    center.removeObserver(b);
}

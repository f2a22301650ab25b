/*
 * Follows a network status from its source to the notifications the application listens for. The
 * first two tests watch what the shared NetworkMonitor posts to the default notification center;
 * the other two run SystemReachability by itself with a plain callback, once against a
 * NetworkManager played on a private bus and once with no bus to reach. The monitor, the center
 * and the system bus address are shared by the whole process, so observers are removed and the
 * address is set again at the end of a test.
 */
#include "Components/NetworkMonitor.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PrivateDBus.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>
#include <vector>

TEST(NetworkMonitor, EveryReportPostsItsNotification) {
    QStringList posted;
    auto& center = Platform::NotificationCenter::defaultCenter();
    // The observer writes to a local list by reference, so it has to be removed before the test
    // returns; the center lives on.
    const auto a = center.addObserver(QString::fromLatin1(kNetworkDidBecomeStable), nullptr,
                                      [&](const Platform::Notification& n) { posted.append(n.name); });
    const auto b = center.addObserver(QString::fromLatin1(kNetworkDidBecomeUnstable), nullptr,
                                      [&](const Platform::Notification& n) {
                                          // The notification carries no object: the status has to
                                          // be read from currentStatus().
                                          EXPECT_FALSE(n.object.has_value());
                                          posted.append(n.name);
                                      });
    NetworkMonitor& monitor = NetworkMonitor::shared();
    using S = NetworkMonitor::PathStatus;
    // The monitor passes on repeats: two unsatisfied updates in a row give two notifications.
    // requiresConnection counts as unstable too, so the four updates give three unstable and one
    // stable.
    for (const S s : {S::unsatisfied, S::unsatisfied, S::requiresConnection, S::satisfied}) monitor.handlePathUpdate(s);
    // The names are written out rather than taken from the constants, so a change to a constant's
    // text is noticed here.
    EXPECT_EQ(posted, (QStringList{QStringLiteral("networkDidBecomeUnstable"), QStringLiteral("networkDidBecomeUnstable"),
                                   QStringLiteral("networkDidBecomeUnstable"), QStringLiteral("networkDidBecomeStable")}));
    EXPECT_EQ(monitor.currentStatus(), S::satisfied);
    monitor.handlePathUpdate(S::requiresConnection);
    EXPECT_EQ(monitor.currentStatus(), S::requiresConnection);
    // Leaves the shared monitor on satisfied for whatever runs after this test.
    monitor.handlePathUpdate(S::satisfied);
    center.removeObserver(a);
    center.removeObserver(b);
}

TEST(NetworkMonitor, StartingGivesOneReport) {
    // Whatever the machine has (NetworkManager or no backend at all), starting gives one report,
    // once the answer is in.
    int reports = 0;
    auto& center = Platform::NotificationCenter::defaultCenter();
    const auto a = center.addObserver(QString::fromLatin1(kNetworkDidBecomeStable), nullptr,
                                      [&](const Platform::Notification&) { ++reports; });
    const auto b = center.addObserver(QString::fromLatin1(kNetworkDidBecomeUnstable), nullptr,
                                      [&](const Platform::Notification&) { ++reports; });
    static bool started = false; // the monitor starts once per process: later starts do nothing
    NetworkMonitor::shared().startMonitoring();
    if (!started) {
        // The answer comes through the event loop, so it has to be waited for. Which of the two
        // notifications it is depends on the machine, and both are counted.
        EXPECT_TRUE(TestUtil::waitUntil([&] { return reports == 1; }));
    }
    started = true;
    NetworkMonitor::shared().startMonitoring();
    TestUtil::processEvents();
    // At most one, not exactly one: when the test is repeated in the same process the monitor is
    // already running and the count stays 0. Events are processed first so that a second report
    // would show.
    EXPECT_LE(reports, 1);
    center.removeObserver(a);
    center.removeObserver(b);
}

// NetworkManager on the system bus: its state at the start, reported once its answer arrives
// (nothing before: the network counts as usable meanwhile), then each change it signals, a repeated
// state reporting nothing new.
TEST(SystemReachability, FollowsNetworkManagersStateOnTheSystemBus) {
    PrivateDBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
    // Plays just enough of NetworkManager: a property Get for State on its own interface is
    // answered, and other calls return nullopt.
    bus.serve(nm, path, [nm](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() != QLatin1String("Get") || call.arguments().value(0).toString() != nm ||
            call.arguments().value(1).toString() != QLatin1String("State"))
            return std::nullopt;
        // A property Get replies with a variant, hence the QDBusVariant around the value, which
        // has to be an unsigned integer. This starting state of 20 must come out as unsatisfied
        // below.
        return call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(20)))));
    });
    // Set before SystemReachability is made and started, so that it connects to the private bus
    // and not to the machine's own.
    TestAccess::setSystemBusAddress(bus.address());
    using S = NetworkMonitor::PathStatus;
    std::vector<S> reports;
    {
        SystemReachability reachability([&](S s) { reports.push_back(s); });
        reachability.start();
        // start() must not report from inside the call; the first report waits for the reply.
        EXPECT_TRUE(reports.empty());
        EXPECT_TRUE(TestUtil::waitUntil([&] { return !reports.empty(); }));
        EXPECT_EQ(reports, std::vector<S>{S::unsatisfied});
        QDBusConnection sender = QDBusConnection::connectToBus(bus.address(), QStringLiteral("nm-state-sender"));
        // reportsAfter counts from the start of the test and includes the first report, so the
        // first signal makes it 2. The second 60 repeats the state and leaves it at 3, and 50 then
        // makes it 4.
        const struct {
            uint state;
            std::size_t reportsAfter;
            S last;
        } steps[] = {{70, 2, S::satisfied}, {60, 3, S::requiresConnection}, {60, 3, S::requiresConnection},
                     {50, 4, S::unsatisfied}, {70, 5, S::satisfied}};
        for (const auto& step : steps) {
            QDBusMessage changed = QDBusMessage::createSignal(path, nm, QStringLiteral("StateChanged"));
            changed << step.state;
            ASSERT_TRUE(sender.send(changed));
            // A marker after each signal: once it is answered, the signal before it has arrived too.
            QDBusMessage ping = QDBusMessage::createMethodCall(nm, path, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
            sender.call(ping, QDBus::Block, 2000);
            EXPECT_TRUE(TestUtil::waitUntil([&] { return reports.size() >= step.reportsAfter; })) << step.state;
            // For the repeated state the wait above is satisfied at once. Handling the pending
            // events first gives a wrong extra report the chance to arrive before the exact count
            // is checked.
            TestUtil::processEvents();
            EXPECT_EQ(reports.size(), step.reportsAfter) << step.state;
            EXPECT_EQ(reports.back(), step.last) << step.state;
        }
        // Qt keeps a named connection registered until it is disconnected by name, and a later run
        // would get the old one back.
        QDBusConnection::disconnectFromBus(QStringLiteral("nm-state-sender"));
    }
    // Done after the block, when the SystemReachability that used the address has been destroyed.
    TestAccess::setSystemBusAddress({});
}

// Without NetworkManager (no system bus at all) the kernel's routes give the first report.
TEST(SystemReachability, WithoutNetworkManagerTheRoutesReport) {
    // No socket exists at this path, so connecting to the system bus fails at once.
    TestAccess::setSystemBusAddress(QStringLiteral("unix:path=/nonexistent/tarvo-test-bus"));
    int reports = 0;
    {
        // The status is ignored because it depends on the routes of the machine running the test;
        // only the number of reports is fixed.
        SystemReachability reachability([&](NetworkMonitor::PathStatus) { ++reports; });
        reachability.start();
        EXPECT_TRUE(TestUtil::waitUntil([&] { return reports == 1; }));
        TestUtil::processEvents();
        EXPECT_EQ(reports, 1);
    }
    TestAccess::setSystemBusAddress({});
}


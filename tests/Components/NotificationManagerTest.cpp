/*
 * Tests what becomes of a notification between the shared NotificationManager and the desktop. A
 * request passes the user's setting, waits one second and then goes to a sink: a recording one in
 * the first test, the desktop's D-Bus service in the others. That service is played on a private
 * bus, which is absent in one test and frozen in another. The sink, the stored setting and the
 * session bus address belong to the whole process, so the tests put them back when they are done.
 */
#include "Components/NotificationManager.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/PrivateDBus.h"
#include "Platform/UserDefaults.h"
#include "support/FakeScheduler.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/types.h>

namespace {
// at is in milliseconds, counted from the start of the test.
struct Posted {
    QString title;
    QString text;
    qint64 at;
};

// Works from a destructor so that it also runs when an ASSERT leaves the test early. The shared
// manager would otherwise keep a sink that refers to locals already gone.
struct SinkGuard {
    ~SinkGuard() {
        TestAccess::setSink(NotificationManager::shared(), nullptr);
        Platform::UserDefaults::standard().remove(QStringLiteral("TARVO_notification"));
    }
};
} // namespace

TEST(NotificationManager, SwitchedOffPostsNothingOtherwiseOneSecondLater) {
    SinkGuard guard;
    FakeScheduler clock;
    // Times are measured from here, so the test does not depend on where the fake clock starts.
    const qint64 origin = clock.now().count();
    std::vector<Posted> posted;
    TestAccess::setSink(NotificationManager::shared(),
        [&](const QString& t, const QString& x) { posted.push_back({t, x, clock.now().count() - origin}); });

    struct Row {
        std::optional<int> setting;
        bool posts;
    };
    // Only 2 switches notifications off. 1, 0 and no stored value at all let them through.
    for (const Row r : {Row{2, false}, Row{1, true}, Row{std::nullopt, true}, Row{0, true}}) {
        posted.clear();
        if (r.setting) {
            Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_notification"), *r.setting);
        } else {
            Platform::UserDefaults::standard().remove(QStringLiteral("TARVO_notification"));
        }
        const qint64 sent = clock.now().count() - origin;
        NotificationManager::shared().sendUpdateNotification(QStringLiteral("Low battery"), QStringLiteral("Charge it"));
        // 0.9 s is too early and the further 0.2 s takes the clock to 1.1 s, past the one-second
        // delay.
        clock.advanceSeconds(0.9);
        EXPECT_TRUE(posted.empty());
        clock.advanceSeconds(0.2);
        ASSERT_EQ(posted.size(), r.posts ? 1u : 0u);
        if (r.posts) {
            EXPECT_EQ(posted[0].title, QStringLiteral("Low battery"));
            // Exactly 1000 although the clock was moved from 900 to 1100 in one step: the fake
            // clock runs due work at the time it was due.
            EXPECT_EQ(posted[0].at - sent, 1000);
        }
    }
}

TEST(NotificationManager, AuthorizationCompletesOnTheMainQueueWithoutABus) {
    TestAccess::setSessionBusAddress(QStringLiteral("unix:path=/nonexistent/tarvo-test-bus"));
    std::vector<bool> answers;
    NotificationManager::shared().requestAuthorization([&](bool granted) { answers.push_back(granted); });
    EXPECT_TRUE(answers.empty()); // never inside the call
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !answers.empty(); }));
    // With no bus to ask, the answer is a refusal and not silence.
    EXPECT_FALSE(answers[0]);
    // Showing without a bus logs and does nothing.
    FakeScheduler clock;
    NotificationManager::shared().sendUpdateNotification(QStringLiteral("t"), QStringLiteral("x"));
    // Two seconds take the request past its one-second delay, so the attempt to show it really
    // happens without a bus.
    clock.advanceSeconds(2);
    TestAccess::setSessionBusAddress({});
}

TEST(NotificationManager, PostsFreedesktopNotificationsOverDBus) {
    PrivateDBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    // A minimal notification service: it lists its capabilities, which lets authorization succeed,
    // and answers Notify with an id.
    bus.serve(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
              [](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                  if (call.member() == QLatin1String("GetCapabilities"))
                      return call.createReply(QVariant(QStringList{QStringLiteral("body")}));
                  if (call.member() == QLatin1String("Notify")) return call.createReply(QVariant(uint(7)));
                  return std::nullopt;
              });
    TestAccess::setSessionBusAddress(bus.address());

    // Empty means not answered yet, which a plain bool could not tell from a refusal.
    std::optional<bool> granted;
    NotificationManager::shared().requestAuthorization([&](bool g) { granted = g; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);

    FakeScheduler clock;
    NotificationManager::shared().sendUpdateNotification(QStringLiteral("Update"), QStringLiteral("New firmware"));
    // The same text again on purpose: two equal requests must reach the service as two
    // notifications, not be merged.
    NotificationManager::shared().sendUpdateNotification(QStringLiteral("Update"), QStringLiteral("New firmware"));
    clock.advanceSeconds(1);
    auto notifies = [&] {
        // Kept in a local so that begin and end come from the same list.
        const auto calls = bus.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const QDBusMessage& m) { return m.member() == QLatin1String("Notify"); });
    };
    ASSERT_TRUE(TestUtil::waitUntil([&] { return notifies() == 2; }));
    const QDBusMessage notify = bus.calls().back();
    // The freedesktop Notify call takes eight arguments; index 3 is the summary and index 4 the
    // body.
    ASSERT_EQ(notify.arguments().size(), 8);
    EXPECT_EQ(notify.arguments()[3].toString(), QStringLiteral("Update"));
    EXPECT_EQ(notify.arguments()[4].toString(), QStringLiteral("New firmware"));
    TestAccess::setSessionBusAddress({});
}

// A desktop whose bus has stopped answering (its daemon frozen) holds whoever waits on it. Only this
// thread lets it run again, after asking for a notification: were the bus reached from here, the
// request would wait for its time-out and fail, and the service would never be told.
TEST(NotificationManager, AFrozenDesktopBusNeverHoldsTheMainThread) {
    PrivateDBus bus;
    // The daemon's process id is needed as well, since the test stops and resumes it with signals.
    if (!bus.available() || bus.daemonProcessId() <= 0) GTEST_SKIP() << "dbus-daemon is not available";
    bus.serve(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
              [](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                  if (call.member() == QLatin1String("GetCapabilities"))
                      return call.createReply(QVariant(QStringList{QStringLiteral("body")}));
                  if (call.member() == QLatin1String("Notify")) return call.createReply(QVariant(uint(7)));
                  return std::nullopt;
              });
    const auto pid = static_cast<pid_t>(bus.daemonProcessId());
    // A fresh connection for this bus: it is first made while the daemon is frozen.
    TestAccess::setSessionBusAddress(bus.address());
    // A stopped daemon keeps its sockets but answers nothing, so a caller that waits would hang
    // instead of getting an error.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    // Should the main thread wait on the bus after all, a watch lets the bus run again after a
    // while, so the test ends and says so instead of hanging.
    std::atomic<bool> returned{false}, resumedByTheWatch{false};
    std::thread watch([&] {
        // 200 rounds of 50 ms give the main thread up to 10 s before the watch resumes the daemon.
        // Both flags are atomic because two threads use them.
        for (int i = 0; i < 200 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (returned) return;
        resumedByTheWatch = true;
        ::kill(pid, SIGCONT);
    });
    std::optional<bool> granted;
    NotificationManager::shared().requestAuthorization([&](bool g) { granted = g; });
    // Called directly and not through the manager, so no one-second delay stands between the
    // request and the bus.
    Platform::DesktopNotifications::show(QStringLiteral("Tarvo Studio"), QStringLiteral("Update"), QStringLiteral("New firmware"));
    returned = true;
    // Joined before the next ASSERT: leaving the test with a thread still joinable would end the
    // whole process.
    watch.join();
    EXPECT_FALSE(resumedByTheWatch.load()) << "the main thread waited for the frozen bus";
    // The daemon is still stopped, so an answer now could not have come from the service.
    EXPECT_FALSE(granted.has_value());

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(TestUtil::waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    // The work runs away from this thread, so it has to finish before the recorded calls are read.
    Platform::DesktopNotifications::waitForPendingWork();
    const auto calls = bus.calls();
    const auto notify = std::find_if(calls.begin(), calls.end(), [](const QDBusMessage& m) { return m.member() == QLatin1String("Notify"); });
    // An ASSERT, because the iterator is dereferenced on the next line.
    ASSERT_NE(notify, calls.end());
    EXPECT_EQ(notify->arguments()[3].toString(), QStringLiteral("Update"));
    TestAccess::setSessionBusAddress({});
}

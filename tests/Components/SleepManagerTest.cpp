#include "Components/SleepManager.h"
#include "Platform/PrivateDBus.h"
#include "Stability/Logger.h"
#include "support/TestAccess.h"

#include <gtest/gtest.h>

#include <QDBusUnixFileDescriptor>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <unistd.h>

namespace {
struct LineCapture {
    QStringList lines;
    LineCapture() {
        // Keeps what follows the first " - ": "a - b - c" is stored as "b - c", and a line without
        // the separator as an empty string.
        Logger::share().setStoreClosure([this](const LogEntity& e) { lines.append(e.content.section(QStringLiteral(" - "), 1)); });
    }
    // The closure captures this object, so it has to be gone from the shared logger before the
    // object is.
    ~LineCapture() { Logger::share().setStoreClosure(nullptr); }
};

// logind and the screen saver on a private bus. The inhibitor lock is the write end of a pipe:
// once every copy of it is closed, the read end sees end-of-file.
struct Desktop {
    PrivateDBus bus;
    // -1 until logind has handed out a lock; lockHeld() then reports false without touching a
    // descriptor.
    int lockReadEnd = -1;
    // Incremented before use, so the first cookie handed out is 42.
    uint nextCookie = 41;
    std::vector<uint> inhibited, uninhibited;
    std::atomic<bool> screenSaverFails{false};
    std::atomic<bool> logindFails{false};
    // While set, the screen saver holds its answer to Inhibit until `answer` is released.
    std::atomic<bool> screenSaverHolds{false};
    std::mutex holdMutex;
    std::condition_variable holdCv;
    bool answer = false;

    Desktop() {
        if (!bus.available()) return;
        bus.serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                  [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                      if (logindFails || call.member() != QLatin1String("Inhibit")) return std::nullopt;
                      EXPECT_EQ(call.arguments().value(0).toString(), QStringLiteral("idle:sleep"));
                      int fds[2];
                      if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
                      // A further Inhibit replaces the pipe, so lockHeld() speaks for the latest
                      // lock.
                      if (lockReadEnd >= 0) ::close(lockReadEnd);
                      lockReadEnd = fds[0];
                      // The wrapper owns its own copy, so the original must be closed here. Left
                      // open, it would keep the pipe's write end alive in this process and
                      // lockHeld() would stay true after the release.
                      QDBusUnixFileDescriptor fd(fds[1]); // duplicates
                      ::close(fds[1]);
                      return call.createReply(QVariant::fromValue(fd));
                  });
        bus.serve(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                  [this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
                      if (screenSaverFails) return std::nullopt;
                      if (call.member() == QLatin1String("Inhibit")) {
                          if (screenSaverHolds) {
                              std::unique_lock lock(holdMutex);
                              // The predicate is checked before waiting, so an answer released
                              // earlier is not missed. The ten seconds keep a failing test from
                              // hanging; after them the reply is sent anyway.
                              holdCv.wait_for(lock, std::chrono::seconds(10), [this] { return answer; });
                          }
                          inhibited.push_back(++nextCookie);
                          return call.createReply(QVariant(nextCookie));
                      }
                      if (call.member() == QLatin1String("UnInhibit")) {
                          uninhibited.push_back(call.arguments().value(0).toUInt());
                          return call.createReply();
                      }
                      return std::nullopt;
                  });
        TestAccess::setSessionBusAddress(bus.address());
        TestAccess::setSystemBusAddress(bus.address());
    }
    ~Desktop() {
        // A test that stops at a failure can leave an assertion in force, so its release is
        // requested while the addresses still lead to this bus.
        SleepManager::allowSleep();
        TestAccess::setSessionBusAddress({});
        TestAccess::setSystemBusAddress({});
        if (lockReadEnd >= 0) ::close(lockReadEnd);
    }
    // True while someone still holds the write end of the current lock.
    bool lockHeld() const {
        if (lockReadEnd < 0) return false;
        const int flags = fcntl(lockReadEnd, F_GETFL);
        // A blocking read on an empty pipe with an open writer would hang the test. Nothing is
        // ever written to it, so non-blocking mode leaves two normal outcomes: EAGAIN while a
        // write end is open, and 0, end-of-file, once all are closed.
        fcntl(lockReadEnd, F_SETFL, flags | O_NONBLOCK);
        char c;
        const ssize_t n = ::read(lockReadEnd, &c, 1);
        return n < 0 && errno == EAGAIN;
    }
};
// A prevent that takes the logind lock and one screen-saver inhibit, and an allow that gives both back.
void preventThenAllowHoldsAndReleasesBoth(const Desktop& desktop) {
    // Expects a desktop that has granted no cookie yet, since the counts below cover its whole
    // life. Refused requests beforehand do no harm, as they record nothing.
    SleepManager::preventSleep();
    SleepManager::waitForPendingWork();
    EXPECT_NE(SleepManager::assertionID(), 0u);
    EXPECT_TRUE(desktop.lockHeld());
    EXPECT_EQ(desktop.inhibited.size(), 1u);
    SleepManager::allowSleep();
    SleepManager::waitForPendingWork();
    EXPECT_FALSE(desktop.lockHeld());
    // Compares the cookies themselves, for example {42} with {42}, so giving back a wrong one
    // fails as well.
    EXPECT_EQ(desktop.uninhibited, desktop.inhibited);
}

} // namespace

TEST(SleepManager, AllowWithoutPreventDoesNothing) {
    LineCapture capture;
    SleepManager::allowSleep();
    SleepManager::allowSleep();
    EXPECT_TRUE(capture.lines.isEmpty());
    EXPECT_EQ(SleepManager::assertionID(), 0u);
}

TEST(SleepManager, PreventTakesBothAndAllowReleasesBoth) {
    Desktop desktop;
    if (!desktop.bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    // Declared after the desktop and so destroyed before it: what the desktop's destructor causes
    // to be logged does not reach these lines.
    LineCapture capture;
    preventThenAllowHoldsAndReleasesBoth(desktop);
    EXPECT_EQ(SleepManager::assertionID(), 0u);
    // The exact list below would show a second release as a third line.
    SleepManager::allowSleep(); // releases once
    SleepManager::waitForPendingWork();
    EXPECT_EQ(capture.lines, (QStringList{QStringLiteral("已阻止睡眠: Performing OTA task"), QStringLiteral("已释放睡眠限制")}));
}

// A second prevent keeps the inhibition it holds instead of leaking it.
TEST(SleepManager, PreventingTwiceHoldsOneInhibition) {
    Desktop desktop;
    if (!desktop.bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    SleepManager::preventSleep();
    SleepManager::waitForPendingWork();
    const quint32 id = SleepManager::assertionID();
    SleepManager::preventSleep();
    SleepManager::waitForPendingWork();
    EXPECT_EQ(SleepManager::assertionID(), id);
    EXPECT_EQ(desktop.inhibited.size(), 1u);
    SleepManager::allowSleep();
    SleepManager::waitForPendingWork();
    EXPECT_FALSE(desktop.lockHeld());
    EXPECT_EQ(desktop.uninhibited, desktop.inhibited);
}

TEST(SleepManager, FailedReleaseStillForgetsTheAssertion) {
    Desktop desktop;
    if (!desktop.bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    LineCapture capture;
    SleepManager::preventSleep();
    SleepManager::waitForPendingWork();
    // Set after the inhibit was granted, so the refusal hits UnInhibit. The logind lock needs no
    // call to be given back, closing its descriptor is enough, which is why it is still expected
    // to be free.
    desktop.screenSaverFails = true;
    SleepManager::allowSleep();
    SleepManager::waitForPendingWork();
    EXPECT_EQ(SleepManager::assertionID(), 0u);
    EXPECT_FALSE(desktop.lockHeld());
    EXPECT_EQ(capture.lines.last(), QStringLiteral("无法释放睡眠限制"));
}

TEST(SleepManager, NoServicesLogsAndHoldsNothing) {
    // No socket exists at this path, so neither bus can be reached. There is no Desktop here to
    // restore the addresses, hence the resets at the end.
    TestAccess::setSessionBusAddress(QStringLiteral("unix:path=/nonexistent/tarvo-test-bus"));
    TestAccess::setSystemBusAddress(QStringLiteral("unix:path=/nonexistent/tarvo-test-bus"));
    LineCapture capture;
    SleepManager::preventSleep();
    SleepManager::waitForPendingWork();
    EXPECT_EQ(SleepManager::assertionID(), 0u);
    EXPECT_EQ(capture.lines, QStringList{QStringLiteral("无法阻止睡眠")});
    SleepManager::allowSleep();
    SleepManager::waitForPendingWork();
    TestAccess::setSessionBusAddress({});
    TestAccess::setSystemBusAddress({});
}

TEST(SleepManager, DesktopCallsNeverHoldTheMainThread) {
    Desktop desktop;
    if (!desktop.bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    desktop.screenSaverHolds = true;
    // The screen saver answers only when released, and only this thread can release it: a call made
    // from here would stall until its time-out and find no inhibition.
    SleepManager::preventSleep();
    {
        // Changing the flag under the mutex keeps the notification from falling between the
        // handler's check and its wait, where it would be lost.
        std::lock_guard lock(desktop.holdMutex);
        desktop.answer = true;
    }
    desktop.holdCv.notify_all();
    SleepManager::waitForPendingWork();
    EXPECT_NE(SleepManager::assertionID(), 0u);
    EXPECT_EQ(desktop.inhibited.size(), 1u);
    SleepManager::allowSleep();
    SleepManager::waitForPendingWork();
    EXPECT_EQ(SleepManager::assertionID(), 0u);
    EXPECT_EQ(desktop.uninhibited, desktop.inhibited);
}

// Refused by the desktop, a request is logged as refused, also when it comes while an earlier one
// is still in force: nothing is held, so the next request asks again, and a success says so.
TEST(SleepManager, ARefusedInhibitIsNeverLoggedAsHeld) {
    Desktop desktop;
    if (!desktop.bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    LineCapture capture;
    desktop.logindFails = true;
    desktop.screenSaverFails = true;
    SleepManager::preventSleep();
    SleepManager::waitForPendingWork();
    EXPECT_EQ(SleepManager::assertionID(), 0u);
    SleepManager::preventSleep(); // a second update starting while the first's request stands
    SleepManager::waitForPendingWork();
    EXPECT_EQ(SleepManager::assertionID(), 0u);
    EXPECT_EQ(capture.lines, (QStringList{QStringLiteral("无法阻止睡眠"), QStringLiteral("无法阻止睡眠")}));

    desktop.logindFails = false;
    desktop.screenSaverFails = false;
    // Drops the two refusals, so the last comparison covers just the successful round.
    capture.lines.clear();
    preventThenAllowHoldsAndReleasesBoth(desktop);
    EXPECT_EQ(capture.lines, (QStringList{QStringLiteral("已阻止睡眠: Performing OTA task"), QStringLiteral("已释放睡眠限制")}));
}

// Half held is held, and the next line says which half the desktop refused.
TEST(SleepManager, AHalfHeldInhibitSaysWhichHalfIsMissing) {
    struct Case {
        const char* name;
        bool logindFails;
        bool screenSaverFails;
        QString missing;
    };
    const Case cases[] = {
        {"no screen saver", false, true, QStringLiteral("Sleep inhibit: the screen saver was not inhibited, only the logind lock is held")},
        {"no logind lock", true, false, QStringLiteral("Sleep inhibit: logind gave no lock, only the screen saver is inhibited")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each case starts with no pipe and no cookies, so nothing held in the
        // first case can satisfy the second.
        Desktop desktop;
        if (!desktop.bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
        LineCapture capture;
        desktop.logindFails = c.logindFails;
        desktop.screenSaverFails = c.screenSaverFails;
        SleepManager::preventSleep();
        SleepManager::waitForPendingWork();
        // One half is enough for a non-zero assertion, whichever half it is.
        EXPECT_NE(SleepManager::assertionID(), 0u);
        EXPECT_EQ(desktop.lockHeld(), !c.logindFails);
        EXPECT_EQ(capture.lines, (QStringList{QStringLiteral("已阻止睡眠: Performing OTA task"), c.missing}));
        // The refusal is lifted before the release, so this case tests a partial inhibit and not a
        // failed UnInhibit.
        desktop.screenSaverFails = false;
        SleepManager::allowSleep();
        SleepManager::waitForPendingWork();
        EXPECT_EQ(SleepManager::assertionID(), 0u);
        EXPECT_FALSE(desktop.lockHeld());
    }
}

/*
 * Drives sendUpdateNotification with a fake clock and records what would reach the user. A call
 * goes to the replaced authorizer, whose answer comes back through the main dispatch queue; if it
 * is granted, the notification centre passes title and text to the sink after a delay. The fixture
 * collects sink calls, log lines and the number of permission questions. Because the objects
 * involved are shared by the whole process, each test starts and ends with a reset.
 */
#include "Components/NotificationManager.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "support/FakeScheduler.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The notification centre as the user sees it, and the permission answers the platform gives.
class UpdateNotificationTest : public ::testing::Test {
protected:
    // The reset comes first because the per-kind "already sent" flags live in a shared object and
    // would otherwise carry over from an earlier test.
    void SetUp() override {
        TestAccess::reset(UpdateNotification::shared());
        TestAccess::setSink(NotificationManager::shared(),
            [this](const QString& title, const QString& text) { shown.push_back({title, text}); });
        TestAccess::setAuthorizer(UpdateNotification::shared(), [this](std::function<void(bool)> answer) {
            ++asked;
            // Copied when the question is asked, so a later change of grant affects only later
            // questions and not an answer still in the queue.
            const bool granted = grant;
            Platform::Dispatch::main().async([answer, granted] { answer(granted); });
        });
        Logger::share().setStoreClosure([this](const LogEntity& e) { logs.push_back(e.content); });
    }
    // The installed closures capture the fixture, which is destroyed after each test while the
    // shared objects live on, so they must be taken out here.
    void TearDown() override {
        TestAccess::setSink(NotificationManager::shared(), nullptr);
        TestAccess::reset(UpdateNotification::shared());
        Logger::share().setStoreClosure(nullptr);
    }

    // The notification centre shows a notification one second after it is scheduled.
    void settle() {
        // Events run first, because the queued permission answer has to arrive before a
        // notification can be scheduled; only then does moving the clock past one second show it.
        TestUtil::processEvents();
        clock.advanceSeconds(1.1);
    }

    FakeScheduler clock;
    std::vector<std::pair<QString, QString>> shown;
    QStringList logs;
    int asked = 0;
    bool grant = true;
};

TEST_F(UpdateNotificationTest, OncePerRunAndKind) {
    // Two dongles out of date, then the application, then a later check of all three.
    sendUpdateNotification(true);
    sendUpdateNotification(true);
    sendUpdateNotification(false);
    settle();
    sendUpdateNotification(true);
    sendUpdateNotification(false);
    settle();

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, QStringLiteral("Updates"));
    EXPECT_EQ(shown[0].second, QStringLiteral("There is an update available for your device"));
    EXPECT_EQ(shown[1].second, QStringLiteral("There is an update available for Tarvo Studio"));
    // Five calls lead to two questions, one per kind: a repeated call stops before it reaches the
    // permission check.
    EXPECT_EQ(asked, 2);
}

// The flag is set even when permission is refused, so a later grant does not bring the device
// notification back in the same run. The application kind has its own flag and still gets through.
TEST_F(UpdateNotificationTest, RefusedPermissionSpendsTheRunsChanceForThatKindOnly) {
    grant = false;
    sendUpdateNotification(true);
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                            [](const QString& line) { return line.endsWith(QStringLiteral(" - Notification permission denied.")); }));

    grant = true;  // granted later in the system settings
    sendUpdateNotification(true);
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(UpdateNotification::shared().hadSendDeviceNotification());

    sendUpdateNotification(false);
    settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, QStringLiteral("There is an update available for Tarvo Studio"));
}

TEST_F(UpdateNotificationTest, SwitchedOffInSettingsShowsNothingButSetsTheFlag) {
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_notification"), 2);
    sendUpdateNotification(true);
    settle();
    // Removed before the checks so that the stored setting does not reach later tests.
    Platform::UserDefaults::standard().remove(QStringLiteral("TARVO_notification"));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(UpdateNotification::shared().hadSendDeviceNotification());
}

} // namespace

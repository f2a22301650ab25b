/*
 * Follows the application's own update check from the request to the stored answer, the
 * latest-version flag and the notification. The fixture sends requests to a fake backend, puts
 * delays on a fake clock and collects notification texts in a list. A test scripts an envelope for
 * the version path, runs check and then reads what the Software object kept. Both
 * UpdateNotification and NotificationManager are shared objects, so their state is reset around
 * each test.
 */
#include "Components/NotificationManager.h"
#include "DeviceCenter/Device/Software.h"
#include "DeviceCenter/Device/UpdateNotification.h"
#include "Network/BackendConfiguration.h"
#include "Platform/Dispatch.h"
#include "support/FakeBackend.h"
#include "support/FakeScheduler.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The application's update check against the fake backend, with the local notification captured.
class SoftwareUpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.install();
        TestAccess::reset(UpdateNotification::shared());
        // Permission is granted through the main queue and not within the call, so the events must
        // be processed before a notification can go on.
        TestAccess::setAuthorizer(UpdateNotification::shared(),
            [](std::function<void(bool)> answer) { Platform::Dispatch::main().async([answer] { answer(true); }); });
        // The sink captures the fixture, while the notification manager is shared and outlives it;
        // TearDown therefore takes the sink out again.
        TestAccess::setSink(NotificationManager::shared(), [this](const QString&, const QString& text) { shown << text; });
        app = std::make_shared<Software>(QStringLiteral("Tarvo Studio"), std::nullopt);
        app->setVersionName(QStringLiteral("1.4.0"));
    }
    void TearDown() override {
        TestAccess::setSink(NotificationManager::shared(), nullptr);
        TestAccess::reset(UpdateNotification::shared());
        BackendConfiguration::resetToDefaults();
    }

    // Runs one check and waits for its completion.
    std::optional<UpdateInfo> check() {
        bool done = false;
        std::optional<UpdateInfo> got;
        app->getUpdateInfo([&](std::optional<UpdateInfo> info) {
            done = true;
            got = std::move(info);
        });
        EXPECT_TRUE(TestUtil::waitUntil([&] { return done; }));
        // The queued permission answer has to run before the clock moves. Otherwise the
        // notification's delay would not yet have begun when the time is advanced.
        TestUtil::processEvents();
        clock.advanceSeconds(1.1);  // the notification centre shows it a second later
        return got;
    }
    static QJsonObject record(const QString& versionName) {
        return {{QStringLiteral("versionName"), versionName},
                {QStringLiteral("url"), QStringLiteral("https://example.com/TarvoStudio.deb")},
                {QStringLiteral("remark"), QStringLiteral("notes")}};
    }

    // Declared first and so destroyed last, which keeps the fake clock in place while the
    // application object and the backend go.
    FakeScheduler clock;
    FakeBackend backend;
    std::shared_ptr<Software> app;
    QStringList shown;
};

// Versions compare by number, part by part: 1.10.0 is newer than 1.4.0 because 10 is above 4,
// though as text it would sort before it. The second check gets the same answer and must add no
// second notification.
TEST_F(SoftwareUpdateCheckTest, OutOfDateAnswerIsStoredAndNotifiesOncePerRun) {
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"), record(QStringLiteral("1.10.0")));
    const auto first = check();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->versionName, QStringLiteral("1.10.0"));
    EXPECT_EQ(app->updateInfo(), first);
    EXPECT_FALSE(app->deviceUpdateViewModel()->isLatestVersion());
    const auto request = backend.lastRequest(QStringLiteral("/app/homePage/pcVersion"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryValue(QStringLiteral("os")), QStringLiteral("1"));

    check();
    EXPECT_EQ(shown, QStringList{QStringLiteral("There is an update available for Tarvo Studio")});
}

TEST_F(SoftwareUpdateCheckTest, CurrentApplicationRaisesNothing) {
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"), record(QStringLiteral("1.4.0")));
    check();
    EXPECT_TRUE(app->deviceUpdateViewModel()->isLatestVersion());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SoftwareUpdateCheckTest, LaterFailureKeepsTheKnownAnswerAndEmptySuccessClearsIt) {
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"), record(QStringLiteral("2.0")));
    check();
    ASSERT_TRUE(app->updateInfo());

    // The refusal comes as a code in the envelope. Such a failure says nothing about which
    // versions exist, so the known 2.0 stays stored and is what the completion receives.
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 500, QStringLiteral("busy"));
    auto got = check();
    ASSERT_TRUE(got) << "a failed check completes with the earlier answer";
    EXPECT_EQ(got->versionName, QStringLiteral("2.0"));

    EXPECT_FALSE(app->deviceUpdateViewModel()->isLatestVersion());

    // A success envelope without a result: nothing is on offer any more, so no badge stays.
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"));
    got = check();
    EXPECT_FALSE(got);
    EXPECT_FALSE(app->updateInfo());
    EXPECT_TRUE(app->deviceUpdateViewModel()->isLatestVersion());
}

// The envelope reports success, but its url is a number and the version name is absent. With no
// earlier answer to fall back on, the check completes empty and stores nothing.
TEST_F(SoftwareUpdateCheckTest, UndecodableRecordIsAFailure) {
    backend.setEnvelope(QStringLiteral("/app/homePage/pcVersion"), 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("url"), 5}});
    EXPECT_FALSE(check());
    EXPECT_FALSE(app->updateInfo());
}

TEST_F(SoftwareUpdateCheckTest, ReleasedItemCompletesWithNothing) {
    FakeBackend::Reply slow;
    slow.body = FakeBackend::defaultEnvelope(QStringLiteral("/app/homePage/pcVersion"));
    // The delay leaves time to release the application object while the request is still under
    // way.
    slow.delayMs = 100;
    backend.setReply(QStringLiteral("/app/homePage/pcVersion"), slow);
    bool done = false;
    // Starts out filled, so the empty value at the end can only come from the completion, which
    // must still run once its object is gone.
    std::optional<UpdateInfo> got = UpdateInfo{};
    app->getUpdateInfo([&](std::optional<UpdateInfo> info) {
        done = true;
        got = info;
    });
    app.reset();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    EXPECT_FALSE(got);
}

} // namespace

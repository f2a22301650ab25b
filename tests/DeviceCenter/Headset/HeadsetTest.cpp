/*
 * Checks the Headset base class by itself, without a dongle: when a falling battery level raises a
 * notification, when the change block runs, and which names and images each type shows. The
 * battery tests store levels directly and count the titles that reach a recording sink once events
 * and the fake clock have moved on.
 */
#include "Components/NotificationManager.h"
#include "DeviceCenter/Headset/Headset.h"
#include "support/FakeScheduler.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

class HeadsetBattery : public ::testing::Test {
protected:
    void SetUp() override {
        TestAccess::setSink(NotificationManager::shared(), [this](const QString& title, const QString&) { titles << title; });
    }
    // The sink captures this fixture and the notification manager is shared, so it must not stay
    // set.
    void TearDown() override { TestAccess::setSink(NotificationManager::shared(), nullptr); }
    int notifiedAfter(Headset& headset, std::initializer_list<double> levels) {
        for (double level : levels) headset.setBatteryLevel(level);
        TestUtil::processEvents();
        // Notifications are counted only after pending events and two fake seconds, so delayed
        // ones are included.
        clock.advanceSeconds(2);
        return titles.size();
    }
    FakeScheduler clock;
    QStringList titles;
};

} // namespace

// Only a drop past a threshold counts, and one drop counts once. For KTQ, 30, 20, 15, 10 notifies
// at 20 and at 10. For MZK the rise to 3.8 arms the warning again, so the fall to 3.3 is the
// second.
TEST_F(HeadsetBattery, NotifiesOnDownwardCrossingsOnly) {
    struct Case {
        HeadsetType type;
        std::initializer_list<double> levels;
        int expected;
    } cases[] = {
        {HeadsetType::JWN, {15}, 1},              // first reading compared with 100
        {HeadsetType::JWN, {30}, 0},
        {HeadsetType::JWN, {15, 9, 9}, 2},
        {HeadsetType::KTQ, {25, 5}, 1},           // both thresholds in one drop: once
        {HeadsetType::KTQ, {30, 20, 15, 10}, 2},
        {HeadsetType::MZK, {3.6, 3.5, 3.4, 3.8, 3.3}, 2},
        {HeadsetType::Invalid, {50, 1}, 0},
    };
    for (const auto& c : cases) {
        titles.clear();
        // A new headset per case starts again from an old level of 100.
        Headset headset(c.type, QStringLiteral("h"), QStringLiteral("112233AABBCC"), {});
        EXPECT_EQ(notifiedAfter(headset, c.levels), c.expected) << HeadsetTypes::name(c.type).toStdString();
        for (const QString& title : titles) EXPECT_EQ(title, QStringLiteral("Low battery"));
    }
}

TEST_F(HeadsetBattery, EveryStoreCallsTheChangeBlock) {
    Headset headset(HeadsetType::JWN, QStringLiteral("h"), QStringLiteral("A"), {});
    // Before any reading the level is -1, while the old level is 100 so that a low first reading
    // counts as a drop.
    EXPECT_DOUBLE_EQ(headset.batteryLevel(), -1);
    EXPECT_DOUBLE_EQ(headset.oldBatteryLevel(), 100);
    int calls = 0;
    headset.batteryChangeBlock = [&calls] { ++calls; };
    headset.setBatteryLevel(50);
    headset.setBatteryLevel(50);
    // The second store of 50 changes nothing, yet the block runs again.
    EXPECT_EQ(calls, 2);
    EXPECT_DOUBLE_EQ(headset.oldBatteryLevel(), 50);
}

TEST(Headset, FaceFollowsTheType) {
    struct Case {
        HeadsetType type;
        DeviceType deviceType;
        const char* nameImage;
        const char* image;
    } cases[] = {
        {HeadsetType::KTQ, DeviceType::headsetKTQ, "Dialon_name", "device_img_dlon"},
        {HeadsetType::JWN, DeviceType::headsetJWN, "Parlon3_name", "device_img_parl2"},
        {HeadsetType::MZK, DeviceType::headsetMZK, "Parlon2_name", "device_img_parl2"},
        {HeadsetType::Invalid, DeviceType::Invalid, "Parlon2_name", "device_img_parl2"},
    };
    for (const auto& c : cases) {
        Headset headset(c.type, QStringLiteral("Name"), QStringLiteral("A"), {});
        EXPECT_EQ(headset.deviceType(), c.deviceType);
        EXPECT_EQ(headset.deviceNameImage(), QLatin1String(c.nameImage));
        EXPECT_EQ(headset.deviceImage(), QLatin1String(c.image));
        EXPECT_EQ(headset.deviceClassType(), DeviceClassType::headset);
        EXPECT_EQ(headset.deviceName(), QStringLiteral("Name"));
    }
    // An Invalid headset can be constructed directly and shows the same face as MZK, but the
    // factory returns null for it.
    EXPECT_FALSE(Headset::createHeadset(HeadsetType::Invalid, QStringLiteral("x"), QStringLiteral("A"), nullptr));
}

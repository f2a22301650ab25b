#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QObject>
#include <thread>

using Platform::Notification;
using Platform::NotificationCenter;

TEST(NotificationCenter, DeliversByNameWithObjectAndUserInfoSynchronously) {
    NotificationCenter center;
    int calls = 0;
    center.addObserver(QStringLiteral("RegionDidChangeNotification"), nullptr, [&](const Notification& n) {
        ++calls;
        EXPECT_EQ(std::any_cast<int>(n.object), 7);
        EXPECT_EQ(n.userInfo.value(QStringLiteral("selectedRegion")).toString(), QStringLiteral("86"));
    });
    center.post(QStringLiteral("other"));
    center.post(QStringLiteral("RegionDidChangeNotification"), 7, {{QStringLiteral("selectedRegion"), QStringLiteral("86")}});
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ContextDeathAndRemovalEndTheObservation) {
    NotificationCenter center;
    int a = 0, b = 0;
    auto* context = new QObject;
    center.addObserver(QStringLiteral("n"), context, [&](const Notification&) { ++a; });
    const auto token = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++b; });
    center.post(QStringLiteral("n"));
    delete context;
    center.removeObserver(token);
    center.post(QStringLiteral("n"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST(NotificationCenter, MainQueueObserversRunOnTheMainThreadWhenPostedElsewhere) {
    NotificationCenter center;
    bool onMain = false, posting = false;
    center.addObserver(QStringLiteral("networkDidBecomeUnstable"), nullptr,
                       [&](const Notification&) { onMain = Platform::Dispatch::isMainThread(); },
                       NotificationCenter::Queue::Main);
    center.addObserver(QStringLiteral("networkDidBecomeUnstable"), nullptr,
                       [&](const Notification&) { posting = !Platform::Dispatch::isMainThread(); });
    std::thread([&] { center.post(QStringLiteral("networkDidBecomeUnstable")); }).join();
    EXPECT_TRUE(posting);
    EXPECT_TRUE(TestUtil::waitUntil([&] { return onMain; }));
}

/*
 * Posts typed notifications through the default notification center and checks that observers get
 * the same values back. A value travels packed in a plain notification under a shared key, and
 * unpacking yields nothing when the value is missing or has another type. An observer can be tied
 * to one sender, and it lasts as long as the token from addObserver, so a test must hold the token
 * while it expects calls.
 */
#include "GaiaOTA/Base/GaiaNotifications.h"
#include "GaiaOTA/GaiaDeviceUpdaterPluginNotification.h"

#include <gtest/gtest.h>

namespace {
class Sender : public GaiaNotificationSender {};
class Identity : public GaiaDeviceIdentifierProtocol {
public:
    explicit Identity(QString id) : m_id(std::move(id)) {}
    QString id() const override { return m_id; }

private:
    QString m_id;
};
using Note = GaiaDeviceUpdaterPluginNotification;
using Queue = Platform::NotificationCenter::Queue;
} // namespace

TEST(GaiaNotifications, PostsAndUnpacksTypedValues) {
    auto& center = Platform::NotificationCenter::defaultCenter();
    Sender a, b;
    std::vector<Note> received;
    // Posting delivers inside the post call, so the checks below can follow without running an
    // event loop.
    auto token = GaiaNotifications::addObserver<Note>(center, &a, Queue::Posting,
                                                      [&](const Note& n) { received.push_back(n); });
    GaiaNotifications::post(center, Note(&a, std::make_shared<Identity>(QStringLiteral("dev-1")), Note::Reason::statusChanged));
    GaiaNotifications::post(center, Note(&b, std::make_shared<Identity>(QStringLiteral("dev-2")), Note::Reason::ready));
    ASSERT_EQ(received.size(), 1u); // the other sender is filtered out
    EXPECT_EQ(received[0].payload()->id(), QStringLiteral("dev-1"));
    EXPECT_EQ(received[0].reason(), Note::Reason::statusChanged);
    EXPECT_EQ(received[0].sender(), &a);

    // Notifications under the name that carry no value, or another type, are skipped.
    center.post(Note::name(), static_cast<const GaiaNotificationSender*>(&a));
    // The key is present but holds an int, so the handler must not be called.
    center.post(Note::name(), static_cast<const GaiaNotificationSender*>(&a),
                QVariantMap{{GaiaNotifications::packedKey(), QVariant(42)}});
    EXPECT_EQ(received.size(), 1u);

    token.reset(); // destroying the token ends the observation
    // Sent by a, which the filter would let through, so the unchanged count shows that the
    // observer is gone.
    GaiaNotifications::post(center, Note(&a, nullptr, Note::Reason::ready));
    EXPECT_EQ(received.size(), 1u);
}

TEST(GaiaNotifications, NameAndUnfilteredObservers) {
    EXPECT_EQ(Note::name(), QStringLiteral("GaiaDeviceUpdaterPluginNotification"));
    auto& center = Platform::NotificationCenter::defaultCenter();
    Sender a;
    int count = 0;
    // A null sender turns the sender filter off.
    auto token = GaiaNotifications::addObserver<Note>(center, nullptr, Queue::Posting, [&](const Note&) { ++count; });
    // Packing posts nothing, which is why count is 1 and not 2 after the post below.
    const Platform::Notification packed = GaiaNotifications::packedNotification(Note(&a, nullptr, Note::Reason::ready));
    EXPECT_EQ(packed.name, QStringLiteral("GaiaDeviceUpdaterPluginNotification"));
    EXPECT_TRUE(GaiaNotifications::unpack<Note>(packed).has_value());
    EXPECT_FALSE(GaiaNotifications::unpack<Note>(Platform::Notification{}).has_value());
    GaiaNotifications::post(center, Note(&a, nullptr, Note::Reason::ready));
    EXPECT_EQ(count, 1);
    GaiaNotifications::removeObserver(*token);
    GaiaNotifications::post(center, Note(&a, nullptr, Note::Reason::ready));
    EXPECT_EQ(count, 1);
}

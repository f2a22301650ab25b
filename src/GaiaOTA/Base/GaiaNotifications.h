#pragma once
#include "GaiaOTA/Base/GaiaNotificationSender.h"
#include "GaiaOTA/Base/ObserverToken.h"
#include "Platform/NotificationCenter.h"

#include <QVariant>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>

// A typed layer over the notification centre: a notification value declares its name, sender,
// payload and reason, travels whole in the user-info entry "BoxedValue" and is unpacked again by
// typed observers. The sender is posted as the notification's object (a `const
// GaiaNotificationSender*`), which is what observers filter on.
template <class N>
concept GaiaNotification = std::copyable<N> && requires(const N& n) {
    { n.sender() } -> std::convertible_to<const GaiaNotificationSender*>;
    n.payload();
    n.reason();
    { N::name() } -> std::convertible_to<QString>;
};

namespace GaiaNotifications {

inline QString packedKey() { return QStringLiteral("BoxedValue"); }

template <GaiaNotification N>
Platform::Notification packedNotification(const N& value) {
    Platform::Notification n;
    n.name = N::name();
    n.object = value.sender();
    n.userInfo.insert(packedKey(), QVariant::fromValue(value));
    return n;
}

template <GaiaNotification N>
std::optional<N> unpack(const Platform::Notification& notification) {
    const auto it = notification.userInfo.constFind(packedKey());
    if (it == notification.userInfo.constEnd() || it->metaType() != QMetaType::fromType<N>()) return std::nullopt;
    return it->template value<N>();
}

template <GaiaNotification N>
void post(Platform::NotificationCenter& center, const N& value) {
    Platform::Notification n = packedNotification(value);
    center.post(n.name, n.object, n.userInfo);
}

// Observes values of type N, only from `object` when given. The observation lasts as long as the
// returned token.
template <GaiaNotification N>
std::unique_ptr<ObserverToken> addObserver(Platform::NotificationCenter& center, const GaiaNotificationSender* object,
                                           Platform::NotificationCenter::Queue queue, std::function<void(const N&)> block) {
    auto token = center.addObserver(
        N::name(), nullptr,
        [object, block = std::move(block)](const Platform::Notification& n) {
            if (object) {
                const auto* sender = std::any_cast<const GaiaNotificationSender*>(&n.object);
                if (!sender || *sender != object) return;
            }
            if (auto value = unpack<N>(n)) block(*value);
        },
        queue);
    return std::make_unique<ObserverToken>(center, token);
}

inline void removeObserver(ObserverToken& token) { token.remove(); }

} // namespace GaiaNotifications

/*
 * Carries one report from the engine to a host: who sent it, which identifier it concerns, and
 * why. The payload is shared, so the identifier lives at least as long as a notification that
 * refers to it.
 */
#pragma once
#include "GaiaOTA/Base/GaiaDeviceIdentifierProtocol.h"
#include "GaiaOTA/Base/GaiaNotificationSender.h"

#include <QMetaType>
#include <QString>
#include <memory>

// Reports that an updater is ready or that its status changed, for hosts that observe the engine.
class GaiaDeviceUpdaterPluginNotification {
public:
    enum class Reason { ready, statusChanged };

    GaiaDeviceUpdaterPluginNotification() = default;
    GaiaDeviceUpdaterPluginNotification(const GaiaNotificationSender* sender,
                                        std::shared_ptr<GaiaDeviceIdentifierProtocol> payload, Reason reason)
        : m_sender(sender), m_payload(std::move(payload)), m_reason(reason) {}

    const GaiaNotificationSender* sender() const { return m_sender; }
    const std::shared_ptr<GaiaDeviceIdentifierProtocol>& payload() const { return m_payload; }
    Reason reason() const { return m_reason; }

    // "GaiaDeviceUpdaterPluginNotification" unless reassigned.
    static QString name() { return nameStorage(); }
    // One name serves the whole process, so a change shows in later calls of name(), while
    // defaultName keeps its value.
    static void setName(const QString& name) { nameStorage() = name; }
    static const QString defaultName;

private:
    static QString& nameStorage();

    const GaiaNotificationSender* m_sender = nullptr; // identity only, never dereferenced
    std::shared_ptr<GaiaDeviceIdentifierProtocol> m_payload;
    Reason m_reason = Reason::ready;
};
// Makes the type known to Qt's meta-type system, so that a notification can be carried in a
// QVariant.
Q_DECLARE_METATYPE(GaiaDeviceUpdaterPluginNotification)

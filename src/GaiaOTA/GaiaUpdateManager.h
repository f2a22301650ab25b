#pragma once
#include "GaiaOTA/Base/ConnectionKinds.h"
#include "GaiaOTA/Base/GaiaNotificationSender.h"
#include "GaiaOTA/Base/PacketProtocol.h"
#include "GaiaOTA/GaiaDeviceConnectionProtocol.h"
#include "GaiaOTA/GaiaDeviceUpdaterProtocol.h"
#include "GaiaOTA/GaiaManagerUpdaterProtocol.h"
#include "GaiaOTA/UpdateEnums.h"
#include "GaiaOTA/UpdateProgressInfo.h"
#include "GaiaOTA/V3/GaiaDeviceQCPluginFeatureID.h"
#include "Platform/Scheduler.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// The host side of the VM upgrade protocol for one device. The owner creates it with the device's
// GAIA version and its connection, hands it the file, passes it every frame the device sends, and
// pauses and resumes it around the device's reboot. States and progress go to the connection.
//
// Hold the engine in a std::shared_ptr: its delayed work (the validation-done repeat, DFU packet
// pacing) finds it through weak_from_this(). Main thread only.
class GaiaUpdateManager final : public GaiaManagerUpdaterProtocol,
                                public GaiaNotificationSender,
                                public std::enable_shared_from_this<GaiaUpdateManager> {
public:
    static constexpr GaiaDeviceQCPluginFeatureID featureID = GaiaDeviceQCPluginFeatureID::upgrade;
    // The transport length assumed until (or when) a version 3 device does not report a usable one.
    static constexpr quint32 defaultTransportLength = 850;
    // The smallest transport length used on version 3 (a device reporting 13 or less leaves no room
    // for file bytes): the basic BLE message size.
    static constexpr quint32 minimumTransportLength = 23;
    // The largest: a data packet's 16-bit length field must hold its file bytes plus 4.
    static constexpr quint32 maximumTransportLength = 13 + 0xFFFF - 4;

    GaiaUpdateManager(GaiaDeviceVersion deviceVersion, std::shared_ptr<GaiaDeviceConnectionProtocol> connection);
    ~GaiaUpdateManager() override;

    // GaiaManagerUpdaterProtocol
    UpdateState updateState() const override { return m_updateProgress.userState; }
    bool isUpdating() const override { return m_updateProgress.updateInProgress; }
    bool restartUpdateAfterConnection() const override;
    double percentProgress() const override;
    double timeRemaining() const override;
    void dataReceived(const QByteArray& data) override;
    void startUpdate(const std::optional<QByteArray>& fileData) override;
    void abort() override;
    void commitConfirm(bool value) override;
    void confirmForceUpgradeResponse(bool value) override;
    void commitTransferRequired(UpdateCommitOptions value) override;
    void batteryWarningConfirmed() override;
    void pause() override;
    void unpause() override;

    // Runs the dispatch for a description parsed elsewhere; nothing without an updater.
    void responseReceived(const IncomingMessageDescription& messageDescription);
    // Cancels the device's upgrade notifications.
    void stopPlugin();
    // The owner is done with this engine: pending pacing and delayed requests are dropped and every
    // later call does nothing.
    void detach();
    bool isDetached() const { return m_detached; }
    // The device answered "validation done?" with a pause, and the repeated request has not gone yet.
    bool isWaitingToRepeatValidation() const { return m_validationRepeatsPending > 0; }

    bool rwcpAvailable() const { return m_rwcpAvailable; }
    bool silentCommitConfirmed() const { return m_silentCommitConfirmed; }
    bool silentCommitSupported() const { return m_silentCommitSupported; }
    const std::optional<QUrl>& updateUrl() const { return m_updateUrl; }
    GaiaDeviceVersion deviceVersion() const { return m_deviceVersion; }
    const std::shared_ptr<GaiaDeviceConnectionProtocol>& connection() const { return m_connection; }
    quint8 protocolVersionForSilentCommit() const { return 4; }
    const std::shared_ptr<GaiaDeviceUpdaterProtocol>& updater() const { return m_updater; }
    bool registeredForNotifications() const { return m_registeredForNotifications; }
    quint8 protocolVersion() const { return m_protocolVersion; }
    const UpdateProgressInfo& updateProgress() const { return m_updateProgress; }
    const std::optional<QByteArray>& fileData() const { return m_fileData; }
    bool isSendingPackage() const { return m_isSendingPackage; }
    QString title() const;
    std::optional<QString> subtitle() const;
    const DFUState& ongoingDFUState() const { return m_ongoingDFUState; }
    // Frames refused as malformed (too short or longer than the format allows) since creation.
    int malformedFrameCount() const { return m_malformedFrameCount; }

private:
    void report(const UpdateState& state);
    void freshRecord();
    double now() const;
    void dispatchNotification(quint8 notificationID, const QByteArray& data);
    void dispatchResponse(quint16 command, const QByteArray& data);
    void dispatchError(quint16 command, quint8 errorCode);
    void handleUpgradeMessage(UpdateControlOperations op, const QByteArray& payload);
    void handleStartConfirm(const QByteArray& payload);
    void handleErrorIndication(const QByteArray& payload);
    void handleValidationDoneConfirm(const QByteArray& payload);
    void dataRequest(const QByteArray& upgradePayload);
    void handleDataSent();
    void scheduleDfuPacing();
    void abortUpdateInProgress();
    void willDisconnectDevice(bool aborted);
    void abortWithError(const GaiaUpdateError& error);
    void sendSyncRequest();
    void sendValidationDoneRequest();
    void reportMalformedFrame(const QByteArray& frame, const char* why);
    void resetTransferCounters();

    bool m_rwcpAvailable = false;
    bool m_silentCommitConfirmed = false;
    std::optional<QUrl> m_updateUrl;
    const GaiaDeviceVersion m_deviceVersion;
    const std::shared_ptr<GaiaDeviceConnectionProtocol> m_connection;
    std::shared_ptr<GaiaDeviceUpdaterProtocol> m_updater;
    bool m_registeredForNotifications = false;
    quint8 m_protocolVersion = 0;
    UpdateProgressInfo m_updateProgress;
    std::optional<QByteArray> m_fileData;
    // The file's digest, kept by the engine itself: a sync or validation request that falls due
    // after the progress record was replaced still carries it.
    QByteArray m_fileMD5;
    bool m_isSendingPackage = false;
    bool m_silentCommitSupported = false;
    DFUState m_ongoingDFUState;
    // The one pending DFU pacing step, 0 when none.
    Platform::Scheduler::TimerId m_dfuPacingTimer = 0;
    int m_malformedFrameCount = 0;
    bool m_detached = false;
    int m_validationRepeatsPending = 0;
};

#pragma once
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "DeviceCenter/Models/HistoryPairDevice.h"
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class NewPairingDeviceCell;

// The device kinds whose histories the pairing cards operate on, each awaited in its own way.
enum class PairingDeviceKind { none, kivo480, dialon, parlon3, parlon2 };

// One connect, switch or disconnect of a history entry, from the press to its end. It owns its
// time-out, its poll and delay timers and its link listener, and releases all of them on every
// ending: success, refusal, call in progress, time-out, or cancellation (card or device gone).
//
//   Kivo480  request, then the dongle's link event for the target in the asked direction (10 s)
//   Dialon   call check (connect), request, then the headset's link event for the target (10 s);
//            a switch first takes the last connected entry off and connects once it has gone
//   Parlon3  request, then the history polled every 4 s until it shows the target (10 s)
//   Parlon2  the same, polled every 7 s (15 s)
// A Parlon switch that times out reconnects the entry it took off, quietly.
class PairingOperation : public std::enable_shared_from_this<PairingOperation> {
public:
    enum class Outcome { success, refused, callInProgress, timedOut, cancelled };

    struct Params {
        std::shared_ptr<DeviceProtocol> device;
        QString targetAddress;
        bool isConnect = true;
        bool isReconnected = false;
    };

    static PairingDeviceKind kindOf(const std::shared_ptr<DeviceProtocol>& device);
    static double timeoutFor(PairingDeviceKind kind);
    static double pollIntervalFor(PairingDeviceKind kind);
    // A connect is a switch when two entries are connected already; the last of them goes off.
    static std::pair<std::shared_ptr<HistoryPairDevice>, bool> switchDecision(const HistoryPairDeviceList& history,
                                                                                bool isConnect);

    PairingOperation(NewPairingDeviceCell* card, Params params);
    ~PairingOperation();
    PairingOperation(const PairingOperation&) = delete;
    PairingOperation& operator=(const PairingOperation&) = delete;

    void start();
    // Ends the operation without telling the user (its card or device went away).
    void cancel();

    PairingDeviceKind kind() const { return m_kind; }
    const QString& targetAddress() const { return m_params.targetAddress; }
    bool isConnect() const { return m_params.isConnect; }
    bool isReconnected() const { return m_params.isReconnected; }
    bool isSwitch() const { return m_isSwitch; }
    bool isEnded() const { return m_ended; }
    std::shared_ptr<DeviceProtocol> device() const { return m_device.lock(); }

private:
    void armDeadline();
    void request();
    void wait();
    void waitForKivo480();
    void waitForDialon();
    void waitForParlon();
    void poll();
    void fetchAndFinish();
    void finish();
    void timedOut();
    void refused();
    void callInProgress();
    void end(Outcome outcome);
    void release();
    bool matchesTarget(const QString& address) const;
    // The card that asked, or none: every step that needs it stops the operation when it has gone.
    NewPairingDeviceCell* liveCard();

    QPointer<NewPairingDeviceCell> m_card;
    Params m_params;
    std::weak_ptr<DeviceProtocol> m_device;
    PairingDeviceKind m_kind;
    bool m_isSwitch = false;
    bool m_previousDropped = false;
    std::shared_ptr<HistoryPairDevice> m_previous;
    bool m_ended = false;
    bool m_waiting = false;

    std::optional<Platform::Scheduler::TimerId> m_deadline;
    std::optional<Platform::Scheduler::TimerId> m_firstPoll;
    std::optional<Platform::Scheduler::TimerId> m_pollTimer;
    std::optional<Platform::Scheduler::TimerId> m_delayedConnect;
    quint64 m_dongleListener = 0;
    quint64 m_headsetListener = 0;
};

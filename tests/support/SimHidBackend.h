#pragma once
#include "Platform/Hid/HidBackend.h"
#include "support/SimDongle.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

class FakeScheduler;

// Simulated USB hardware for tests: is the process-wide HID backend while it lives (create it
// before the first `DongleManager::shared()`; destroying it resets the manager). What the
// application holds is a relay to it that outlives it, so a dongle released after the simulator
// (its last reference on a queue run later) finds a backend with nothing plugged, never a destroyed one.
// Plugging, unplugging and input reports are delivered on the main thread, through the main queue
// and the Scheduler, like the real backend's.
//
//   FakeScheduler clock;
//   SimHidBackend sim;
//   DongleManager::shared();                 // discovery starts on the simulator
//   auto kivo = sim.plugKivo480();           // both interfaces match
//   SimHidBackend::settle();                 // -> one complete Dongle480 (or Dongle) in the manager
//
// Dongles plugged before discovery starts (a scene set up before the application) are announced
// by start(), each interface once.
class SimHidBackend final : public Platform::HidBackend {
public:
    SimHidBackend();
    ~SimHidBackend() override;

    std::shared_ptr<SimDongle> plugKivo480(QString serial = {}, DongleType type = DongleType::Kivo480C);
    std::shared_ptr<SimDongle> plugKivo470(QString serial = {}, DongleType type = DongleType::Kivo470A);
    // Plugs both interfaces (protocol first unless `firmwareFirst`).
    void plug(const std::shared_ptr<SimDongle>& dongle, bool firmwareFirst = false);
    // Plugs one interface only (usage page 0x0C or 0xFF00).
    void plugInterface(const std::shared_ptr<SimDongle>& dongle, bool firmware);
    void unplug(const std::shared_ptr<SimDongle>& dongle);
    void unplugInterface(const std::shared_ptr<SimDongle>& dongle, bool firmware);
    // Unplug, then plug the same dongle (same serial and location) again.
    void replug(const std::shared_ptr<SimDongle>& dongle);

    bool isOpen(Platform::HidDeviceId id) const;
    int openCount() const;
    // Input reports handed to the application so far (the device traffic).
    quint64 deliveredReports() const { return m_delivered.load(); }
    // Device work under way: an input report a simulated device sent (a reply, a notification) that
    // has not reached the application yet, however long its delay on the Scheduler; or a command the
    // application handed to a dongle's queue (for the dongle or its headset; listeners aside) that
    // has neither its reply nor its time-out yet, written or still waiting to be. Main thread.
    static bool deviceWorkUnderWay();
    // The same in words, for a wait that gave up: how many reports and commands, and the commands'
    // kinds ("16/9 written").
    static QString deviceWorkDescription();
    // The commands awaiting their outcome now are watched until they have it (deviceWorkUnderWay
    // and deviceWorkDescription watch them too): a wait that lets time pass calls it at each step,
    // so no command it lets time out goes unseen. Main thread.
    static void watchCommands();
    // The watched commands that ended by their time-out, each in words as deviceWorkDescription
    // says it, since the last call: a device that never answered. Main thread.
    static QStringList takeTimedOutCommands();
    // Reports of the simulated devices that have reached the application (or were dropped there) in
    // this process so far: a wait for the devices' answers sees them coming by it.
    static quint64 reportsArrived();
    // Every plugged dongle and its headset stop keeping records of what they are sent (see
    // SimDongle::forgetRecords).
    void forgetRecords();

    // HidBackend
    bool start(const QList<Match>& matches, DeviceHandler matched, DeviceHandler removed) override;
    void stop() override;
    bool open(Platform::HidDeviceId device, ReportHandler onReport) override;
    void close(Platform::HidDeviceId device) override;
    bool write(Platform::HidDeviceId device, const QByteArray& report) override;

    // Lets the link's threads and queues run dry: main-queue work, every dongle's write and handle
    // queue, and (with a fake clock) timers already due. Several rounds, so chains complete.
    static void settle();
    // Moves the fake clock forward in steps, settling at each, so paced writes, replies and
    // time-outs unfold as in real time.
    static void advance(FakeScheduler& clock, std::chrono::milliseconds by,
                        std::chrono::milliseconds step = std::chrono::milliseconds(5));
    // Advances until `done` holds or `limit` passes on the fake clock; returns `done()`.
    static bool advanceUntil(FakeScheduler& clock, const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(10),
                             std::chrono::milliseconds step = std::chrono::milliseconds(5));

private:
    friend class SimDongle;
    class Relay;
    struct Interface {
        Platform::HidDeviceInfo info;
        std::weak_ptr<SimDongle> dongle;
        ReportHandler handler;
        bool open = false;
    };
    void deliver(Platform::HidDeviceId id, const QByteArray& report, int delayMs);
    void announce(const Platform::HidDeviceInfo& info, bool added);

    mutable std::recursive_mutex m_mutex;
    std::map<Platform::HidDeviceId, Interface> m_interfaces;
    QList<Match> m_matches;
    DeviceHandler m_matched;
    DeviceHandler m_removed;
    bool m_started = false;
    quint64 m_startGeneration = 0; // counts start() calls
    Platform::HidDeviceId m_nextId = 1000;
    int m_nextSlot = 0;
    int m_nextSerial = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::atomic<quint64> m_delivered{0};
    Relay* m_relay;   // kept to the end of the process
};

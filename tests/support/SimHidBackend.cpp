#include "support/SimHidBackend.h"

#include "DeviceCenter/Command/CommandManager.h"
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Platform/Dispatch.h"
#include "Platform/Hid/HidConfig.h"
#include "support/FakeScheduler.h"
#include "support/TestUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <vector>

// The backend the application holds: every call goes on to the simulator while it lives; once it
// is gone, nothing is plugged and nothing opens or writes.
class SimHidBackend::Relay final : public Platform::HidBackend {
public:
    explicit Relay(SimHidBackend* sim) : m_sim(sim) {}
    // Waits for the calls under way (a write on a dongle's queue) to return.
    void detach() {
        std::unique_lock lock(m_mutex);
        m_sim = nullptr;
    }
    bool start(const QList<Match>& matches, DeviceHandler matched, DeviceHandler removed) override {
        std::shared_lock lock(m_mutex);
        return m_sim && m_sim->start(matches, std::move(matched), std::move(removed));
    }
    void stop() override {
        std::shared_lock lock(m_mutex);
        if (m_sim) m_sim->stop();
    }
    bool open(Platform::HidDeviceId device, ReportHandler onReport) override {
        std::shared_lock lock(m_mutex);
        return m_sim && m_sim->open(device, std::move(onReport));
    }
    void close(Platform::HidDeviceId device) override {
        std::shared_lock lock(m_mutex);
        if (m_sim) m_sim->close(device);
    }
    bool write(Platform::HidDeviceId device, const QByteArray& report) override {
        std::shared_lock lock(m_mutex);
        return m_sim && m_sim->write(device, report);
    }

private:
    std::shared_mutex m_mutex;
    SimHidBackend* m_sim;
};

namespace {
// Input reports the simulated devices sent that have not reached the application yet.
std::atomic<int> g_reportsOnTheWay{0};
// Reports the simulated devices sent that have reached the application (or were dropped there),
// so far in the process: a wait for the devices' answers sees them coming by it.
std::atomic<quint64> g_reportsArrived{0};

// One report on its way: counted from its sending until its delivery has run, or until the
// Scheduler dropped it undelivered.
struct ReportOnTheWay {
    ReportOnTheWay() { ++g_reportsOnTheWay; }
    ~ReportOnTheWay() {
        --g_reportsOnTheWay;
        ++g_reportsArrived;
    }
    ReportOnTheWay(const ReportOnTheWay&) = delete;
    ReportOnTheWay& operator=(const ReportOnTheWay&) = delete;
};

// A command of a dongle's queue that still waits for its outcome: not a listener, neither replied
// to nor timed out, and either not written yet or written with someone to hear its reply.
bool awaitsItsOutcome(const Command& command) {
    if (command.isSync() || command.hasReply() || command.timeoutReported()) return false;
    const std::optional<CommandState> state = command.state();
    const bool written = state == CommandState::sendSuccess || state == CommandState::sendFailure;
    return !written || command.completion() || command.timeoutCompletion();
}

template <typename Visit>
void forEachCommandUnderWay(Visit visit) {
    auto manager = DongleManager::sharedIfCreated();
    if (!manager) return;
    for (const auto& dongle : manager->dongles()) {
        if (!dongle || !dongle->commandManager()) continue;
        for (const auto& command : dongle->commandManager()->commands()) {
            if (command && awaitsItsOutcome(*command)) visit(command, dongle->commandManager());
        }
    }
}

QString commandInWords(const Command& command) {
    const std::optional<CommandState> state = command.state();
    return QStringLiteral("report %1 %2 %3").arg(command.reportId()).arg(command.uniqueId(), state ? commandStateName(*state) : QStringLiteral("unqueued"));
}

// The commands seen awaiting their outcome, each held until it has one (or its dongle's queue
// let it go otherwise): a time-out is found however soon the queue drops the command after it.
// Main thread only.
struct Watched {
    std::shared_ptr<Command> command;
    std::weak_ptr<CommandManager> queue;
    QString words;  // as it stood when last seen under way
};
std::vector<Watched>& watched() {
    static std::vector<Watched> list;
    return list;
}

void watchCommandsUnderWay() {
    std::vector<Watched>& list = watched();
    forEachCommandUnderWay([&list](const std::shared_ptr<Command>& command, const std::shared_ptr<CommandManager>& queue) {
        const auto seen = std::find_if(list.begin(), list.end(), [&command](const Watched& w) { return w.command == command; });
        if (seen == list.end()) list.push_back({command, queue, commandInWords(*command)});
        else seen->words = commandInWords(*command);
    });
    // Let go: a command answered, and one its queue no longer holds without a time-out (a dongle
    // gone, a command dropped unanswered by design). The queue is looked at before the outcome: a
    // queue tells a command's time-out before it lets the command go, so one found gone has its
    // outcome for good, however the queue's own thread ran meanwhile.
    std::erase_if(list, [](const Watched& w) {
        if (w.command->hasReply()) return true;
        const auto queue = w.queue.lock();
        bool gone = !queue;
        if (queue) {
            const auto held = queue->commands();
            gone = std::find(held.begin(), held.end(), w.command) == held.end();
        }
        return gone && !w.command->timeoutReported();
    });
}
} // namespace

bool SimHidBackend::deviceWorkUnderWay() {
    watchCommandsUnderWay();
    if (g_reportsOnTheWay.load() > 0) return true;
    bool any = false;
    forEachCommandUnderWay([&any](const std::shared_ptr<Command>&, const std::shared_ptr<CommandManager>&) { any = true; });
    return any;
}

QString SimHidBackend::deviceWorkDescription() {
    watchCommandsUnderWay();
    QStringList commands;
    forEachCommandUnderWay([&commands](const std::shared_ptr<Command>& command, const std::shared_ptr<CommandManager>&) { commands << commandInWords(*command); });
    return QStringLiteral("%1 reports on their way, %2 commands awaiting their outcome%3")
        .arg(g_reportsOnTheWay.load())
        .arg(commands.size())
        .arg(commands.isEmpty() ? QString() : QStringLiteral(": ") + commands.join(QStringLiteral(", ")));
}

void SimHidBackend::watchCommands() { watchCommandsUnderWay(); }

QStringList SimHidBackend::takeTimedOutCommands() {
    watchCommandsUnderWay();
    QStringList out;
    std::erase_if(watched(), [&out](const Watched& w) {
        if (!w.command->timeoutReported()) return false;
        if (!out.contains(w.words)) out << w.words;
        return true;
    });
    return out;
}

quint64 SimHidBackend::reportsArrived() { return g_reportsArrived.load(); }

SimHidBackend::SimHidBackend() {
    DongleManager::resetShared();
    watched().clear();
    // Never destroyed, none of them: a dongle may call its backend up to the end of the process.
    static auto* relays = new std::vector<std::unique_ptr<Relay>>;
    m_relay = relays->emplace_back(std::make_unique<Relay>(this)).get();
    Platform::HidBackend::setInstance(m_relay);
}

SimHidBackend::~SimHidBackend() {
    // No dongle manager made on this backend outlives it: a manager stops its backend as it goes.
    // What holds the manager for a moment (a report being handled) lets it go as the work queued
    // for it runs; one made meanwhile, while this is still the installed backend, goes too.
    const std::weak_ptr<DongleManager> made = DongleManager::sharedIfCreated();
    DongleManager::resetShared();
    watched().clear();
    // Work already queued for dongles of this backend finds it gone.
    TestUtil::processEvents();
    const std::weak_ptr<DongleManager> meanwhile = DongleManager::sharedIfCreated();
    DongleManager::resetShared();
    if (!TestUtil::waitUntil([&made, &meanwhile] { return made.expired() && meanwhile.expired(); })) {
        std::fprintf(stderr, "SimHidBackend: a dongle manager made on the simulated backend outlives it; a test holds it\n");
        std::abort();
    }
    Platform::HidBackend::setInstance(nullptr);
    m_relay->detach();
    std::lock_guard lock(m_mutex);
    for (auto& [id, iface] : m_interfaces) {
        if (auto d = iface.dongle.lock()) {
            std::lock_guard dl(d->m_mutex);
            d->m_backend = nullptr;
        }
    }
}

void SimHidBackend::forgetRecords() {
    std::lock_guard lock(m_mutex);
    for (auto& [id, iface] : m_interfaces) {
        if (auto d = iface.dongle.lock()) d->forgetRecords();
    }
}

std::shared_ptr<SimDongle> SimHidBackend::plugKivo480(QString serial, DongleType type) {
    if (serial.isEmpty()) serial = QStringLiteral("K480-%1").arg(++m_nextSerial, 4, 10, QLatin1Char('0'));
    auto d = std::make_shared<SimDongle>(type, serial);
    plug(d);
    return d;
}

std::shared_ptr<SimDongle> SimHidBackend::plugKivo470(QString serial, DongleType type) {
    if (serial.isEmpty()) serial = QStringLiteral("K470-%1").arg(++m_nextSerial, 4, 10, QLatin1Char('0'));
    auto d = std::make_shared<SimDongle>(type, serial);
    plug(d);
    return d;
}

void SimHidBackend::plug(const std::shared_ptr<SimDongle>& dongle, bool firmwareFirst) {
    plugInterface(dongle, firmwareFirst);
    plugInterface(dongle, !firmwareFirst);
}

void SimHidBackend::plugInterface(const std::shared_ptr<SimDongle>& dongle, bool firmware) {
    Platform::HidDeviceInfo info;
    {
        std::lock_guard lock(m_mutex);
        std::lock_guard dl(dongle->m_mutex);
        if (dongle->m_slot == 0) dongle->m_slot = ++m_nextSlot;
        dongle->m_backend = this;
        info.id = ++m_nextId;
        info.path = QStringLiteral("/dev/hidraw%1").arg(info.id);
        info.vendorID = TARVO_USB_VENDOR_ID;
        info.productID = static_cast<int>(dongle->type());
        info.manufacturer = dongle->manufacturer;
        info.product = dongle->product;
        info.primaryUsagePage = firmware ? 0xFF00 : 0x0C;
        info.primaryUsage = firmware ? 0x01 : 0x01;
        info.serialNumber = dongle->serialNumber();
        info.locationID = dongle->location();
        info.versionNumber = dongle->versionNumber;
        (firmware ? dongle->m_firmwareInterface : dongle->m_protocolInterface) = info;
        m_interfaces[info.id] = Interface{info, dongle, {}, false};
    }
    announce(info, true);
}

void SimHidBackend::unplugInterface(const std::shared_ptr<SimDongle>& dongle, bool firmware) {
    Platform::HidDeviceInfo info;
    {
        std::lock_guard lock(m_mutex);
        std::lock_guard dl(dongle->m_mutex);
        info = firmware ? dongle->m_firmwareInterface : dongle->m_protocolInterface;
        if (!m_interfaces.erase(info.id)) return;
        (firmware ? dongle->m_firmwareInterface : dongle->m_protocolInterface) = Platform::HidDeviceInfo{};
    }
    announce(info, false);
}

void SimHidBackend::unplug(const std::shared_ptr<SimDongle>& dongle) {
    unplugInterface(dongle, false);
    unplugInterface(dongle, true);
}

void SimHidBackend::replug(const std::shared_ptr<SimDongle>& dongle) {
    unplug(dongle);
    plug(dongle);
}

void SimHidBackend::announce(const Platform::HidDeviceInfo& info, bool added) {
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Interfaces plugged before start() are told by start() itself, once.
        if (!m_started) return;
        generation = m_startGeneration;
    }
    Platform::Dispatch::main().async([alive = std::weak_ptr<int>(m_alive), this, info, added, generation] {
        if (!alive.lock()) return;
        DeviceHandler handler;
        {
            std::lock_guard lock(m_mutex);
            // A change queued before a stop and a new start: the new start told what is present.
            if (!m_started || generation != m_startGeneration) return;
            bool wanted = false;
            for (const Match& m : m_matches) wanted |= m.vendorID == info.vendorID && m.productID == info.productID;
            if (!wanted) return;
            handler = added ? m_matched : m_removed;
        }
        if (handler) handler(info);
    });
}

bool SimHidBackend::isOpen(Platform::HidDeviceId id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_interfaces.find(id);
    return it != m_interfaces.end() && it->second.open;
}

int SimHidBackend::openCount() const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [id, iface] : m_interfaces) n += iface.open ? 1 : 0;
    return n;
}

bool SimHidBackend::start(const QList<Match>& matches, DeviceHandler matched, DeviceHandler removed) {
    std::vector<Platform::HidDeviceInfo> present;
    {
        std::lock_guard lock(m_mutex);
        m_matches = matches;
        m_matched = std::move(matched);
        m_removed = std::move(removed);
        m_started = true;
        ++m_startGeneration;
        for (const auto& [id, iface] : m_interfaces) present.push_back(iface.info);
    }
    for (const auto& info : present) announce(info, true);
    return true;
}

void SimHidBackend::stop() {
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_matched = nullptr;
    m_removed = nullptr;
    for (auto& [id, iface] : m_interfaces) {
        iface.open = false;
        iface.handler = nullptr;
    }
}

bool SimHidBackend::open(Platform::HidDeviceId id, ReportHandler onReport) {
    std::lock_guard lock(m_mutex);
    auto it = m_interfaces.find(id);
    if (it == m_interfaces.end()) return false;
    auto dongle = it->second.dongle.lock();
    if (!dongle || dongle->failOpen) return false;
    it->second.open = true;
    it->second.handler = std::move(onReport);
    return true;
}

void SimHidBackend::close(Platform::HidDeviceId id) {
    std::lock_guard lock(m_mutex);
    auto it = m_interfaces.find(id);
    if (it == m_interfaces.end()) return;
    it->second.open = false;
    it->second.handler = nullptr;
}

bool SimHidBackend::write(Platform::HidDeviceId id, const QByteArray& report) {
    std::shared_ptr<SimDongle> dongle;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_interfaces.find(id);
        if (it == m_interfaces.end() || !it->second.open) return false;
        dongle = it->second.dongle.lock();
    }
    if (!dongle || dongle->failWrites) return false;
    dongle->handleOutputReport(id, report);
    return true;
}

void SimHidBackend::deliver(Platform::HidDeviceId id, const QByteArray& report, int delayMs) {
    Platform::Dispatch::main().after(std::chrono::milliseconds(std::max(0, delayMs)),
                                     [alive = std::weak_ptr<int>(m_alive), this, id, report,
                                      onTheWay = std::make_shared<ReportOnTheWay>()]() mutable {
                                         // Delivered (or dropped) once this has run: what the handler
                                         // queued is counted by then.
                                         const auto arrived = std::move(onTheWay);
                                         if (!alive.lock()) return;
                                         ReportHandler handler;
                                         {
                                             std::lock_guard lock(m_mutex);
                                             auto it = m_interfaces.find(id);
                                             if (it == m_interfaces.end() || !it->second.open) return;
                                             handler = it->second.handler;
                                         }
                                         if (!handler) return;
                                         ++m_delivered;
                                         handler(report);
                                     });
}

void SimHidBackend::settle() {
    auto* fake = dynamic_cast<FakeScheduler*>(&Platform::Scheduler::instance());
    for (int round = 0; round < 4; ++round) {
        TestUtil::processEvents();
        if (auto manager = DongleManager::sharedIfCreated()) {
            for (const auto& dongle : manager->dongles()) {
                dongle->dongleWriteQueue().sync([] {});
                dongle->commandManager()->commandHandleQueue().sync([] {});
            }
        }
        TestUtil::processEvents();
        if (fake) fake->runPending();
    }
}

void SimHidBackend::advance(FakeScheduler& clock, std::chrono::milliseconds by, std::chrono::milliseconds step) {
    settle();
    auto left = by;
    while (left.count() > 0) {
        const auto s = std::min(step, left);
        clock.advance(s);
        settle();
        left -= s;
    }
}

bool SimHidBackend::advanceUntil(FakeScheduler& clock, const std::function<bool()>& done, std::chrono::milliseconds limit,
                                 std::chrono::milliseconds step) {
    settle();
    auto spent = std::chrono::milliseconds(0);
    while (!done() && spent < limit) {
        clock.advance(step);
        settle();
        spent += step;
    }
    return done();
}

/*
 * Joins a firmware and a protocol HID interface into one dongle object and carries the traffic
 * between it and the command manager. The constructor files the first interface; addAnotherDevice
 * files the next and, once the dongle is complete, opens them and starts the work flow. Outgoing
 * commands wait in a mutex-guarded list and are written one at a time on the write queue, while
 * incoming reports go straight to the command manager. Callbacks hold the dongle weakly, so it
 * must be owned by a shared_ptr.
 */
#include "DeviceCenter/Dongle/Dongle.h"

#include "DeviceCenter/Dongle/DongleManager.h"
#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/Extension/StringExtension.h"
#include "DeviceCenter/TarvoData/GenericStruct.h"
#include "DeviceCenter/TarvoData/DataField.h"
#include "DeviceCenter/TarvoData/EnumField.h"
#include "DeviceCenter/TarvoData/SwitchField.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Platform/Scheduler.h"
#include "Stability/Logger.h"
#include "Stability/LogRedaction.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"

namespace {
Dongle::ModelHooks& hooks() {
    static Dongle::ModelHooks h;
    return h;
}
std::function<void()>& sppPresenter() {
    static std::function<void()> p;
    return p;
}
// A dongle or manager may lose its last owner inside a block of its own queue; its destructor then
// joins that queue's thread, so the last reference is handed to the main thread instead.
template <class T>
void releaseOnMain(std::shared_ptr<T>& strong) {
    // The empty block owns the moved reference, so the destructor runs when the main thread
    // discards that block. With other owners left, the reset below merely drops this one.
    if (strong && strong.use_count() == 1) Platform::Dispatch::main().async([keep = std::move(strong)] {});
    strong.reset();
}
} // namespace

void Dongle::registerModels(ModelHooks h) { hooks() = std::move(h); }
const Dongle::ModelHooks& Dongle::modelHooks() { return hooks(); }
void Dongle::setSppErrorAlertPresenter(std::function<void()> presenter) { sppPresenter() = std::move(presenter); }

// Tests for presence, not for value: a version number of 0 is accepted, while an empty location is
// refused like a missing one.
bool Dongle::canMakeDongle(const Platform::HidDeviceInfo& device) {
    return device.locationID.has_value() && !device.locationID->isEmpty() && device.versionNumber.has_value();
}

std::shared_ptr<Dongle> Dongle::createDongle(const Platform::HidDeviceInfo& device) {
    if (!canMakeDongle(device)) {
        Logger::warning(QStringLiteral("Ignored HID interface without location or version number: ") + describeForLog(device));
        return nullptr;
    }
    // A registered hook decides which object is made; the plain Dongle is the fallback without
    // one.
    if (hooks().createDongle) return hooks().createDongle(device);
    return std::make_shared<Dongle>(device);
}

// Fields the system did not report get a fallback, so the members are always filled. The version
// is kept as upper-case hexadecimal text: 266 becomes "10A". The interfaces are not opened here,
// because weak_from_this gives nothing until a shared_ptr owns the object.
Dongle::Dongle(const Platform::HidDeviceInfo& device)
    : m_backend(&Platform::HidBackend::instance()),
      m_vendorID(device.vendorID.value_or(0)),
      m_productID(device.productID.value_or(0)),
      m_manufacturer(device.manufacturer.value_or(QStringLiteral("Unknown"))),
      m_product(device.product.value_or(QStringLiteral("Unknown"))),
      m_primaryUsagePage(device.primaryUsagePage.value_or(0)),
      m_primaryUsage(device.primaryUsage.value_or(0)),
      m_serialNumber(device.serialNumber.value_or(QStringLiteral("Unkown"))),
      m_locationID(device.locationID.value_or(QString())),
      m_dongleType(fromRaw<DongleType>(m_productID)),
      m_dongleVersion(QString::number(device.versionNumber.value_or(0), 16).toUpper()),
      m_connectedDate(QDateTime::currentDateTime()),
      m_writeQueue(std::make_unique<Platform::SerialQueue>(QStringLiteral("dongle.write.queue"))),
      m_commandManager(CommandManager::create()) {
    fileInterface(device);
}

void Dongle::notifyBluetoothStatus(const QString& address, bool connected) {
    // The single callback is told before the hub's listeners.
    if (bluetoothStatusChange) bluetoothStatusChange(address, connected);
    m_bluetoothStatusHub.notify(address, connected);
}

void Dongle::notifyDestroyed() {
    if (dongleDestroyEvent) dongleDestroyEvent();
    m_destroyHub.notify();
}

Dongle::~Dongle() {
    Logger::info(description() + QStringLiteral(" dongle deinit"));
    for (auto id : m_openInterfaces) m_backend->close(id);
}

QString Dongle::describeForLog(const Platform::HidDeviceInfo& device) {
    // Works on a copy, so the name is replaced for the log and the caller's record keeps the real
    // one.
    Platform::HidDeviceInfo shown = device;
    if (shown.product) shown.product = deviceNameForLog(*shown.product);
    return shown.description();
}

QString Dongle::description() const {
    return QStringLiteral("<Dongle %1 %2 serial=%3 location=%4>")
        .arg(m_dongleType ? caseName(*m_dongleType) : QStringLiteral("?"), deviceNameForLog(m_product), m_serialNumber, m_locationID);
}

bool Dongle::isDongle480() const {
    return m_dongleType == DongleType::Kivo480A || m_dongleType == DongleType::Kivo480C;
}

QString Dongle::dongleImage() const {
    // A product ID that maps to no known type falls back to the Kivo480C image.
    return m_dongleType ? caseName(*m_dongleType) : QStringLiteral("Kivo480C");
}

void Dongle::fileInterface(const Platform::HidDeviceInfo& device) {
    const int page = device.primaryUsagePage.value_or(0);
    // The usage page tells the two interfaces apart. An interface with another page is ignored,
    // and a second one with the same page replaces the first.
    if (page == static_cast<int>(HIDTag::firmwareDevice)) m_firmwareDevice = device;
    else if (page == static_cast<int>(HIDTag::protocolDevice)) m_protocolDevice = device;
}

void Dongle::addAnotherDevice(const Platform::HidDeviceInfo& device) {
    fileInterface(device);
    // Nothing is opened until both interfaces are filed. The delegate is then set before the work
    // flow starts, so that commands it issues find the dongle in place.
    if (!isComplete()) return;
    registerDongleInputCallback();
    m_commandManager->setDelegate(std::weak_ptr<CommandManagerDelegate>(weak_from_this()));
    startWorkFlow();
}

void Dongle::registerDongleInputCallback() {
    // Closing what is open first lets this run again without holding an interface twice.
    for (auto id : m_openInterfaces) m_backend->close(id);
    m_openInterfaces.clear();
    std::weak_ptr<Dongle> weak = weak_from_this();
    for (const auto& device : {m_protocolDevice, m_firmwareDevice}) {
        if (!device) continue;
        const bool opened = m_backend->open(device->id, [weak](const QByteArray& report) {
            if (auto self = weak.lock()) self->handleDongleReceive(report);
        });
        // Only interfaces that did open are remembered, since this list is what the destructor
        // closes.
        if (opened) m_openInterfaces.push_back(device->id);
    }
}

void Dongle::handleDongleReceive(const QByteArray& data) {
    if (Logger::isLogging(LogLevel::verbose))
        Logger::verbose(QStringLiteral("Dongle接收(") + m_serialNumber + QStringLiteral("):\n") + PayloadTrace::report(data));
    m_commandManager->handleReceiveData(data);
}

bool Dongle::writeData(const QByteArray& data, int reportId) {
    // Report IDs 5 and 3 go out through the firmware interface, all others through the protocol
    // interface. If that interface was never filed, the write fails and is logged.
    const bool firmware = reportId == 5 || reportId == 3;
    const auto& device = firmware ? m_firmwareDevice : m_protocolDevice;
    const bool ok = device && m_backend->write(device->id, data);
    if (!ok)
        Logger::error(QStringLiteral("Dongle写入失败:") + description() + QStringLiteral("\n") + PayloadTrace::report(data));
    return ok;
}

// Commands sent this way are paced, meaning a pause follows each write; those from sendCommand go
// out back to back.
void Dongle::didSendCommand(const std::shared_ptr<Command>& command) { enqueueWrite({command, true}); }

void Dongle::sendCommand(const std::shared_ptr<Command>& command) { enqueueWrite({command, false}); }

void Dongle::enqueueWrite(WriteJob job) {
    std::chrono::milliseconds wait{0};
    {
        std::lock_guard lock(m_writeMutex);
        m_writeJobs.push_back(std::move(job));
        // A busy flag means a pump is running or due, and it will pick up this job. Starting a
        // second one would break the order and the pause.
        if (m_writeBusy) return;
        m_writeBusy = true;
        // Read under the lock because the write queue sets it. With a pause noted until 130 ms and
        // the clock at 110 ms, 20 ms remain; a result of zero or less means the write can go now.
        wait = m_pauseUntil - Platform::Scheduler::instance().now();
    }
    if (wait.count() <= 0) {
        pumpWrites();
        return;
    }
    // Still within the pause after the last paced write: the rest of it first.
    Platform::Dispatch::main().after(wait, [weak = weak_from_this()] {
        if (auto s = weak.lock()) s->pumpWrites();
    });
}

// One write at a time on the write queue; after a paced write the next waits 30 ms on the
// Scheduler. The pause is the only flow control towards the dongle. When nothing waits to be
// written the pause is only noted, so a last write leaves no timer behind; a write that comes
// within it waits for the rest of it.
void Dongle::pumpWrites() {
    WriteJob job;
    {
        std::lock_guard lock(m_writeMutex);
        if (m_writeJobs.empty()) {
            // The flag is cleared under the same lock as the emptiness test, so a job added at
            // that moment is either seen here or finds the flag clear and starts a new pump.
            m_writeBusy = false;
            return;
        }
        job = std::move(m_writeJobs.front());
        m_writeJobs.pop_front();
    }
    m_writeQueue->async([weak = weak_from_this(), job] {
        auto self = weak.lock();
        if (!self) return;
        self->runWrite(job);
        if (job.paced) {
            bool idle = false;
            {
                std::lock_guard lock(self->m_writeMutex);
                // Idleness, the flag and the end of the pause are settled in one locked step, so
                // enqueueWrite can't see a clear flag with an outdated pause.
                idle = self->m_writeJobs.empty();
                if (idle) {
                    self->m_writeBusy = false;
                    self->m_pauseUntil = Platform::Scheduler::instance().now() + kWritePause;
                }
            }
            if (!idle) {
                Platform::Dispatch::main().after(kWritePause, [weak] {
                    if (auto s = weak.lock()) s->pumpWrites();
                });
            }
        } else {
            // This queues the next job as a new block on the write queue, so a long run of unpaced
            // writes does not nest.
            self->pumpWrites();
        }
        releaseOnMain(self);
    });
}

// Writes what is waiting without pauses and returns when it is done. A pump that was already due
// later finds the list empty and clears the busy flag. Jobs still being added after the last round
// stay in the list.
void Dongle::flushWrites() {
    // Writing may queue further commands (a follower goes out once its leader is sent): a few rounds.
    for (int round = 0; round < 4; ++round) {
        std::deque<WriteJob> jobs;
        {
            std::lock_guard lock(m_writeMutex);
            // The jobs are taken out and the lock released before writing, because a write may
            // lead back to enqueueWrite, which needs the same lock.
            jobs.swap(m_writeJobs);
        }
        // Running on the write queue keeps these writes behind one that is already under way
        // there.
        m_writeQueue->sync([this, &jobs] {
            for (const auto& job : jobs) runWrite(job);
        });
        std::lock_guard lock(m_writeMutex);
        if (m_writeJobs.empty()) return;
    }
}

void Dongle::runWrite(const WriteJob& job) {
    const auto& command = job.command;
    auto& scheduler = Platform::Scheduler::instance();
    if (job.paced) command->setExecuteTime(scheduler.now());
    command->setState(CommandState::sending);
    QByteArray bytes = command->bincode();
    const int maxLength = command->maxLength();
    // A positive maximum is a fixed report length. For a length of 64, a report of 70 bytes is
    // refused and marked as failed, while one of 20 bytes gets 44 zero bytes appended. With zero
    // or less, the bytes go out as they are.
    if (maxLength > 0 && bytes.size() > maxLength) {
        Logger::error(QStringLiteral("Refused a report of %1 bytes, longer than its fixed length %2: %3")
                          .arg(bytes.size()).arg(maxLength).arg(PayloadTrace::report(bytes)));
        command->setState(CommandState::sendFailure);
        return;
    }
    if (maxLength > 0 && bytes.size() < maxLength) bytes.append(QByteArray(maxLength - bytes.size(), '\0'));
    // Stored after padding, so the command records the bytes that are handed to the device.
    command->setOriginBin(bytes);
    command->setOriginDate(scheduler.now());
    if (job.paced) {
        command->printSendData();
        if (Logger::isLogging(LogLevel::verbose))
            Logger::verbose(QStringLiteral("Dongle发送(") + m_serialNumber + QStringLiteral("):\n") + PayloadTrace::report(bytes));
    } else if (Logger::isLogging(LogLevel::verbose)) {
        Logger::verbose(QStringLiteral("【OTA】发送数据:\n") + DataExtension::hexString(bytes));
    }
    // The state ends as success or failure according to the write itself; an answer from the
    // device plays no part here.
    const bool ok = writeData(bytes, command->reportId());
    command->setState(ok ? CommandState::sendSuccess : CommandState::sendFailure);
}

std::shared_ptr<TLVCommand> Dongle::QuickTLVCommand(Method method, quint32 tag2, const QByteArray& value) const {
    // The first tag encodes the method: 16 for set, 17 for get and 18 for the remaining case, used
    // here for sync. The command is only built; the caller must add it to the command manager to
    // have it sent.
    const quint32 tag1 = method == Method::set ? 16 : method == Method::get ? 17 : 18;
    return std::make_shared<TLVCommand>(tag1, tag2, value, isDongle480() ? TLVVersion::v480 : TLVVersion::v470,
                                        PackageMessageReportId::toDongle);
}

// Tells the delegates, runs the destroy hook and releases the headset last.
void Dongle::clearHeadset() {
    std::weak_ptr<Dongle> weak = weak_from_this();
    DongleManager::shared().notifyDelegates([weak](DeviceManagerDelegate& d) {
        auto self = weak.lock();
        if (!self) return;
        const auto& nameOf = hooks().headsetName;
        Logger::warning(QStringLiteral("清理Headset: location %1 product %2 headset %3")
                            .arg(self->m_locationID, deviceNameForLog(self->m_product),
                                 self->m_headset && nameOf ? deviceNameForLog(nameOf(self->m_headset)) : QString()));
        if (self->m_headset) d.didRemoveHeadset(self->m_headset);
    });
    if (m_headset && hooks().headsetDestroy) hooks().headsetDestroy(m_headset);
    // The delegate block above reads m_headset when it runs and skips didRemoveHeadset if it is
    // empty, so the headset is kept for another 50 ms.
    Platform::Dispatch::main().after(std::chrono::milliseconds(50), [weak] {
        if (auto self = weak.lock()) self->m_headset.reset();
    });
}

void Dongle::showSppConnectedErrorAlert() {
    Logger::info(QStringLiteral("spp.showErrorAlert"));
    if (sppPresenter()) sppPresenter()();
    else Logger::info(QStringLiteral("No SPP error sheet available to present"));
}

std::shared_ptr<TLVCommand> Dongle::listenBluetoothConnectionStatus(std::function<void(const QString&, bool)> completion) {
    auto command = QuickTLVCommand(Method::sync, 1);
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const QByteArray bytes = value.value_or(QByteArray());
        // Six address bytes and one switch byte are needed. A shorter value is logged and dropped
        // without calling the completion; bytes past the seventh are not read.
        if (bytes.size() < 7) {
            Logger::warning(QStringLiteral("Bluetooth connection notification too short: ") + DataExtension::hexString(bytes));
            return;
        }
        const GenericStruct s(bytes, std::vector<std::pair<FieldType, std::optional<int>>>{
                                         {FieldType::of<DataField>(), 6}, {FieldType::of<SwitchField<quint8>>(), std::nullopt}});
        const auto* address = s.field<DataField>(0);
        const auto* on = s.field<SwitchField<quint8>>(1);
        if (!address || !on) return;
        if (completion) completion(DataExtension::hexString(address->value), on->boolValue());
    });
    m_commandManager->addCommand(command);
    // Returned so that the caller has a handle on the command that is listening.
    return command;
}

void Dongle::setOTAMode(quint32 tag2, const QString& hexAddress, std::function<void(bool)> completion) {
    const auto bytes = StringExtension::hexStringToData(hexAddress);
    if (!bytes) {
        Logger::error(QStringLiteral("Not a hexadecimal address: ") + hexAddress);
        // The failure is reported later from the main thread, not from inside this call, and no
        // command is queued.
        if (completion) Platform::Dispatch::main().async([completion] { completion(false); });
        return;
    }
    auto command = QuickTLVCommand(Method::set, tag2, *bytes);
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const QByteArray v = value.value_or(QByteArray());
        // A reply without a status byte is no success.
        const bool ok = !v.isEmpty() && EnumField<StatusCode>::fromData(v).value == StatusCode::success;
        if (completion) completion(ok);
    });
    m_commandManager->addCommand(command);
}

void Dongle::enterOTAMode(const QString& hexAddress, std::function<void(bool)> completion) {
    // Entering and leaving differ just in the second tag, 9 here and 10 for leaving; both send the
    // address as the value.
    setOTAMode(9, hexAddress, std::move(completion));
}

void Dongle::exitOTAMode(const QString& hexAddress, std::function<void(bool)> completion) {
    setOTAMode(10, hexAddress, std::move(completion));
}

void Dongle::getCurrentMode(std::function<void(std::optional<bool>, std::optional<bool>, std::optional<bool>)> completion) {
    auto command = QuickTLVCommand(Method::get, 8);
    command->setCompletion([completion](const std::optional<QByteArray>& value) {
        const QByteArray v = value.value_or(QByteArray());
        // The three results are bits 0, 1 and 2 of the reply, in that order. A missing reply is
        // passed on as an empty array.
        if (completion) completion(DataExtension::bit(v, 0), DataExtension::bit(v, 1), DataExtension::bit(v, 2));
    });
    m_commandManager->addCommand(command);
}

#pragma once
#include "DeviceCenter/Command/CommandManager.h"
#include "DeviceCenter/Command/CommandManagerDelegate.h"
#include "DeviceCenter/Command/TLVCommand.h"
#include "DeviceCenter/Device/ListenerHub.h"
#include "DeviceCenter/Dongle/DongleType.h"
#include "DeviceCenter/Dongle/HIDTag.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "Platform/Dispatch.h"
#include "Platform/Hid/HidBackend.h"

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Headset; // the device model's headset base class

// One USB dongle: its two HID interfaces joined, its identity, its paced write queue, its command
// manager and the headset reached through it. The dongle models (Dongle470, Dongle480) derive from
// it and are created through the factory they register with `registerModels`; until then a plain
// `Dongle` is made. Main thread, except where noted.
class Dongle : public CommandManagerDelegate, public std::enable_shared_from_this<Dongle> {
public:
    // What the device model supplies at start-up, so the link needs none of its headers.
    struct ModelHooks {
        // Makes the model object for a matched interface (a Dongle470 for the Kivo470 product IDs,
        // a Dongle480 otherwise). Return nullptr to refuse the interface.
        std::function<std::shared_ptr<Dongle>(const Platform::HidDeviceInfo& device)> createDongle;
        // Headset::headsetDestroy(), called when the dongle loses its headset or is unplugged.
        std::function<void(const std::shared_ptr<Headset>& headset)> headsetDestroy;
        // Headset::headsetName, for log lines.
        std::function<QString(const std::shared_ptr<Headset>& headset)> headsetName;
    };
    static void registerModels(ModelHooks hooks);
    static const ModelHooks& modelHooks();

    // The registered factory's dongle, or a plain Dongle. Nothing (logged) for an interface without
    // the required location or version number.
    static std::shared_ptr<Dongle> createDongle(const Platform::HidDeviceInfo& device);
    // True when the interface carries what a dongle needs (location and version number).
    static bool canMakeDongle(const Platform::HidDeviceInfo& device);
    // A HID interface as a log line describes it, its product string by the rule of device names.
    static QString describeForLog(const Platform::HidDeviceInfo& device);

    // Reads the interface's properties and files it by usage page. Use `createDongle` or
    // std::make_shared; a dongle is always shared.
    explicit Dongle(const Platform::HidDeviceInfo& device);
    ~Dongle() override;
    Dongle(const Dongle&) = delete;
    Dongle& operator=(const Dongle&) = delete;

    // --- identity ---
    const std::optional<Platform::HidDeviceInfo>& protocolDevice() const { return m_protocolDevice; }
    const std::optional<Platform::HidDeviceInfo>& firmwareDevice() const { return m_firmwareDevice; }
    int vendorID() const { return m_vendorID; }
    int productID() const { return m_productID; }
    const QString& manufacturer() const { return m_manufacturer; }
    const QString& product() const { return m_product; }
    const QString& serialNumber() const { return m_serialNumber; }
    const QString& locationID() const { return m_locationID; }
    std::optional<DongleType> dongleType() const { return m_dongleType; }
    const QString& dongleVersion() const { return m_dongleVersion; }
    const QDateTime& connectedDate() const { return m_connectedDate; }
    Platform::SerialQueue& dongleWriteQueue() { return *m_writeQueue; }
    const std::shared_ptr<CommandManager>& commandManager() const { return m_commandManager; }

    bool isComplete() const { return m_protocolDevice.has_value() && m_firmwareDevice.has_value(); }
    bool isDongle480() const;
    // "Kivo470A", "Kivo470C", "Kivo480A" or "Kivo480C"; "Kivo480C" when the edition is unknown.
    QString dongleImage() const;
    QString description() const;

    // --- headset (set and cleared by the dongle models) ---
    const std::shared_ptr<Headset>& headset() const { return m_headset; }
    void setHeadset(std::shared_ptr<Headset> headset) { m_headset = std::move(headset); }

    // Bluetooth address and connected flag; fired by the dongle models, set by screens.
    std::function<void(const QString& address, bool connected)> bluetoothStatusChange;
    // Fired by DongleManager when the dongle is unplugged.
    std::function<void()> dongleDestroyEvent;

    // Every screen that waits on this dongle subscribes on its own; a token removes exactly that
    // subscriber, so one screen never replaces another's listener.
    quint64 addBluetoothStatusListener(std::function<void(const QString& address, bool connected)> listener) {
        return m_bluetoothStatusHub.add(std::move(listener));
    }
    void removeBluetoothStatusListener(quint64 token) { m_bluetoothStatusHub.remove(token); }
    quint64 addDestroyListener(std::function<void()> listener) { return m_destroyHub.add(std::move(listener)); }
    void removeDestroyListener(quint64 token) { m_destroyHub.remove(token); }
    // Tells `bluetoothStatusChange` and every subscriber (the dongle models call it per report).
    void notifyBluetoothStatus(const QString& address, bool connected);
    // Tells `dongleDestroyEvent` and every destroy subscriber (DongleManager, on unplugging).
    void notifyDestroyed();

    // --- operations ---
    virtual void showSppConnectedErrorAlert();
    // Files a further interface; once both are present, opens them, becomes its command manager's
    // writer and starts the work flow (again on every call with both present).
    virtual void addAnotherDevice(const Platform::HidDeviceInfo& device);
    // The model's start-up; the base does nothing.
    virtual void startWorkFlow() {}
    // Writes one report (report ID first) to the interface of `reportId`. Any thread.
    virtual bool writeData(const QByteArray& data, int reportId);
    // Paced write (30 ms after each) of a command the manager hands over; returns at once.
    void didSendCommand(const std::shared_ptr<Command>& command) override;
    // Unpaced write for firmware data, queued behind earlier writes; returns at once.
    virtual void sendCommand(const std::shared_ptr<Command>& command);
    // Writes everything still queued now, without the pauses between paced writes, and returns
    // when it has gone out (the application's last words to the dongle before it quits).
    void flushWrites();

    // A dongle request (class 16/17/18 for set/get/sync), v480 on a Kivo480, report 0x12. Not queued.
    std::shared_ptr<TLVCommand> QuickTLVCommand(Method method, quint32 tag2, const QByteArray& value = {}) const;
    // Tells the delegates the headset is gone, destroys it, and drops it 0.05 s later.
    void clearHeadset();
    // Address and connected flag for every notification. Returns the listener, for removeCommand.
    std::shared_ptr<TLVCommand> listenBluetoothConnectionStatus(std::function<void(const QString& address, bool connected)> completion);
    // True when the reply's status is success. A text that is not hexadecimal completes with false.
    void enterOTAMode(const QString& hexAddress, std::function<void(bool)> completion);
    void exitOTAMode(const QString& hexAddress, std::function<void(bool)> completion);
    // Bits 0 (call), 1 (audio), 2 (update mode) of the reply's first byte; unset without a value.
    void getCurrentMode(std::function<void(std::optional<bool>, std::optional<bool>, std::optional<bool>)> completion);

    // The pairing screens' SPP error sheet; the application shell installs the presenter (which
    // shows nothing while the sheet is already up). Default: a log line.
    static void setSppErrorAlertPresenter(std::function<void()> presenter);

protected:
    virtual void handleDongleReceive(const QByteArray& data);

private:
    struct WriteJob {
        std::shared_ptr<Command> command;
        bool paced;
    };
    void fileInterface(const Platform::HidDeviceInfo& device);
    void registerDongleInputCallback();
    void enqueueWrite(WriteJob job);
    void pumpWrites();
    void runWrite(const WriteJob& job);
    void setOTAMode(quint32 tag2, const QString& hexAddress, std::function<void(bool)> completion);

    Platform::HidBackend* m_backend;
    std::optional<Platform::HidDeviceInfo> m_protocolDevice;
    std::optional<Platform::HidDeviceInfo> m_firmwareDevice;
    int m_vendorID = 0;
    int m_productID = 0;
    QString m_manufacturer;
    QString m_product;
    int m_primaryUsagePage = 0;
    int m_primaryUsage = 0;
    QString m_serialNumber;
    QString m_locationID;
    std::optional<DongleType> m_dongleType;
    QString m_dongleVersion;
    QDateTime m_connectedDate;
    std::unique_ptr<Platform::SerialQueue> m_writeQueue;
    std::shared_ptr<CommandManager> m_commandManager;
    std::shared_ptr<Headset> m_headset;
    std::vector<Platform::HidDeviceId> m_openInterfaces;

    ListenerHub<const QString&, bool> m_bluetoothStatusHub;
    ListenerHub<> m_destroyHub;

    std::mutex m_writeMutex;
    std::deque<WriteJob> m_writeJobs;
    bool m_writeBusy = false;
    static constexpr std::chrono::milliseconds kWritePause{30};
    std::chrono::milliseconds m_pauseUntil{0}; // on the Scheduler's clock: the end of the last pause
};

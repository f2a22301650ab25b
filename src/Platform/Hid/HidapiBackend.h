#pragma once
#include "Platform/Hid/HidBackend.h"
#include "Platform/Hid/HidNative.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <map>
#include <memory>
#include <mutex>
#include <set>

struct udev;
struct udev_monitor;

namespace Platform {

// HID interfaces through hidapi's hidraw backend. Plug and unplug come from a libudev monitor
// watched by a QSocketNotifier on the main thread. Each open interface has one reader thread that
// blocks in hid_read_timeout (no busy polling) and hands every report to the main thread.
class HidapiBackend final : public HidBackend {
public:
    HidapiBackend();
    // Over another HID layer (tests script one).
    explicit HidapiBackend(std::unique_ptr<HidNative> native);
    ~HidapiBackend() override;

    bool start(const QList<Match>& matches, DeviceHandler matched, DeviceHandler removed) override;
    void stop() override;
    bool open(HidDeviceId device, ReportHandler onReport) override;
    void close(HidDeviceId device) override;
    bool write(HidDeviceId device, const QByteArray& report) override;

private:
    struct OpenDevice;
    void scan();
    void onUdevEvent();
    // A reader hit a read error: close the interface and report it removed.
    void onReadError(HidDeviceId id);
    std::optional<QString> locationOf(const QString& devnode) const;

    std::unique_ptr<HidNative> m_native;
    QList<Match> m_matches;
    DeviceHandler m_matched;
    DeviceHandler m_removed;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QObject> m_context;
    QPointer<QSocketNotifier> m_notifier;
    HidDeviceId m_nextId = 0;
    std::map<QString, HidDeviceInfo> m_known; // by device path
    std::set<QString> m_unopenableLogged;     // interfaces whose open failure has been logged
    std::mutex m_openMutex;
    std::map<HidDeviceId, std::shared_ptr<OpenDevice>> m_open;
    // Queued work finds the backend gone through this.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace Platform

#pragma once
#include "Platform/Hid/HidDeviceInfo.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace Platform {

// Where HID interfaces come from: hidraw + udev in the application (`HidapiBackend`), simulated
// hardware in tests. Matching, removal and input reports are delivered on the main thread; `write`
// may be called from any thread (a dongle's write queue).
class HidBackend {
public:
    struct Match {
        int vendorID;
        int productID;
    };
    using DeviceHandler = std::function<void(const HidDeviceInfo& device)>;
    using ReportHandler = std::function<void(const QByteArray& report)>;

    HidBackend() = default;
    virtual ~HidBackend() = default;
    HidBackend(const HidBackend&) = delete;
    HidBackend& operator=(const HidBackend&) = delete;

    // Starts discovery: `matched` for every interface present now and plugged in later that matches
    // one of `matches`, `removed` when such an interface goes. False when discovery cannot run.
    virtual bool start(const QList<Match>& matches, DeviceHandler matched, DeviceHandler removed) = 0;
    // Stops discovery and closes every open interface; no handler runs afterwards.
    virtual void stop() = 0;
    // Opens an interface and delivers each of its input reports (report ID first) to `onReport`.
    // False when it cannot be opened (the reason is logged).
    virtual bool open(HidDeviceId device, ReportHandler onReport) = 0;
    virtual void close(HidDeviceId device) = 0;
    // Writes one output report, report ID first. True on success.
    virtual bool write(HidDeviceId device, const QByteArray& report) = 0;

    // The process-wide backend: the installed one, else the hidraw backend. A dongle keeps the one it
    // was made on and calls it up to its own end, which may come late in the process's end: an
    // installed backend must outlive every dongle made on it, as the hidraw one does.
    static HidBackend& instance();
    // Installs another backend (tests); nullptr restores the default. Not owned.
    static void setInstance(HidBackend* backend);
};

} // namespace Platform

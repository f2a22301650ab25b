/*
 * Finds the HID interfaces that match the wanted vendor and product ids, tells the caller as they
 * come and go, and carries reports both ways. A udev event or the pass queued by start() leads to
 * scan(), which compares a new enumeration with m_known and calls the handlers; the caller then
 * uses the id it was given with open(), write() and close(). Each open interface has a reader
 * thread that passes its reports, and its own read failure, to the main queue. m_known is used
 * without a lock, so scan(), open() and onReadError() belong on one thread, while m_open is
 * guarded by m_openMutex.
 */
#include "Platform/Hid/HidapiBackend.h"
#include "Platform/Thread.h"

#include "Platform/Dispatch.h"
#include "Platform/Hid/HidConfig.h"
#include "Stability/Logger.h"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace Platform {

// State of one open interface. The reader uses `handle` without a lock, so it must be joined
// before the handle is closed; writers use it under writeMutex, and a null handle tells them it
// has been closed.
struct HidapiBackend::OpenDevice {
    HidNative::Handle handle = nullptr;
    std::mutex writeMutex;
    std::atomic<bool> stopping{false};
    std::thread reader;
};

namespace {
QString fromWide(const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); }

class HidapiNative final : public HidNative {
public:
    bool init() override { return hid_init() == 0; }
    std::vector<Entry> enumerate(int vendorID) override {
        std::vector<Entry> out;
        // Product 0 is hidapi's wildcard, so scan() picks the products itself. A null list,
        // whether from no device or a failure, gives an empty result.
        hid_device_info* list = hid_enumerate(static_cast<unsigned short>(vendorID), 0);
        for (hid_device_info* d = list; d; d = d->next) {
            if (!d->path) continue;
            Entry e;
            e.path = QString::fromLocal8Bit(d->path);
            e.vendorID = d->vendor_id;
            e.productID = d->product_id;
            if (d->manufacturer_string && *d->manufacturer_string) e.manufacturer = fromWide(d->manufacturer_string);
            if (d->product_string && *d->product_string) e.product = fromWide(d->product_string);
            if (d->serial_number && *d->serial_number) e.serialNumber = fromWide(d->serial_number);
            e.usagePage = d->usage_page;
            e.usage = d->usage;
            e.releaseNumber = d->release_number;
            out.push_back(std::move(e));
        }
        hid_free_enumeration(list);
        return out;
    }
    Handle open(const QString& path) override { return hid_open_path(path.toLocal8Bit().constData()); }
    int read(Handle handle, unsigned char* buffer, std::size_t size, int timeoutMs) override {
        return hid_read_timeout(static_cast<hid_device*>(handle), buffer, size, timeoutMs);
    }
    int write(Handle handle, const unsigned char* data, std::size_t size) override {
        return hid_write(static_cast<hid_device*>(handle), data, size);
    }
    void close(Handle handle) override { hid_close(static_cast<hid_device*>(handle)); }
    bool accessible(const QString& path) override { return ::access(path.toLocal8Bit().constData(), R_OK | W_OK) == 0; }
    QString lastError() override { return fromWide(hid_error(nullptr)); }
};
} // namespace

std::unique_ptr<HidNative> HidNative::hidapi() { return std::make_unique<HidapiNative>(); }

HidapiBackend::HidapiBackend() : HidapiBackend(HidNative::hidapi()) {}

HidapiBackend::HidapiBackend(std::unique_ptr<HidNative> native) : m_native(std::move(native)) {}

HidapiBackend::~HidapiBackend() { stop(); }

// Fails only when the HID library cannot be initialised. Without a udev monitor it still returns
// true and the first scan still runs.
bool HidapiBackend::start(const QList<Match>& matches, DeviceHandler matched, DeviceHandler removed) {
    m_matches = matches;
    m_matched = std::move(matched);
    m_removed = std::move(removed);
    if (!m_native->init()) {
        Logger::error(QStringLiteral("hidapi could not be initialised"));
        return false;
    }
    m_udev = udev_new();
    if (m_udev) {
        // The "udev" source delivers an event after udev has applied its rules, so the node's
        // permissions are already set when the scan leads to an open().
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor) {
            udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
            udev_monitor_enable_receiving(m_monitor);
            // Owns the notifier and is the receiver of its signal, so deleting this one object
            // ends both.
            m_context = std::make_unique<QObject>();
            m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, m_context.get());
            QObject::connect(m_notifier, &QSocketNotifier::activated, m_context.get(), [this] { onUdevEvent(); });
        }
    }
    if (!m_monitor) Logger::warning(QStringLiteral("No udev monitor: dongles plugged in later will not be seen"));
    // The interfaces present now are reported from the event loop, never inside start().
    Dispatch::main().async([this, alive = std::weak_ptr<int>(m_alive)] {
        // `alive` is tested first because m_matched is a member and may be touched only while the
        // backend exists. A null m_matched means stop() ran before this call's turn.
        if (alive.lock() && m_matched) scan();
    });
    return true;
}

void HidapiBackend::stop() {
    std::map<HidDeviceId, std::shared_ptr<OpenDevice>> open;
    {
        // Taken out under the lock but joined outside it: a write() in the meantime finds no entry
        // and returns false instead of waiting for the joins.
        std::lock_guard lock(m_openMutex);
        open.swap(m_open);
    }
    for (auto& [id, dev] : open) {
        // The readers are stopped one after another, and each may sit in its read for up to 250
        // ms, so two open interfaces can take about half a second.
        dev->stopping = true;
        if (dev->reader.joinable()) dev->reader.join();
        std::lock_guard w(dev->writeMutex);
        if (dev->handle) m_native->close(dev->handle);
        dev->handle = nullptr;
    }
    // The notifier watches the monitor's descriptor, so it has to go before the unref below closes
    // that descriptor.
    m_context.reset();
    if (m_monitor) udev_monitor_unref(m_monitor);
    if (m_udev) udev_unref(m_udev);
    m_monitor = nullptr;
    m_udev = nullptr;
    // m_nextId is not reset, so ids given out after another start() go on counting and cannot be
    // confused with earlier ones.
    m_known.clear();
    m_matched = nullptr;
    m_removed = nullptr;
}

// Takes the last part of the node's path, so /dev/hidraw3 is looked up as hidraw3, and climbs from
// there to the USB device. The result is empty without udev, when the node has already gone, or
// when no parent is a USB device.
std::optional<QString> HidapiBackend::locationOf(const QString& devnode) const {
    if (!m_udev) return std::nullopt;
    const QString sysname = devnode.section(QLatin1Char('/'), -1);
    udev_device* dev = udev_device_new_from_subsystem_sysname(m_udev, "hidraw", sysname.toLocal8Bit().constData());
    if (!dev) return std::nullopt;
    std::optional<QString> location;
    // The parent is owned by `dev`.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device"))
        location = QString::fromLocal8Bit(udev_device_get_syspath(usb));
    udev_device_unref(dev);
    return location;
}

// m_known is brought fully up to date first, and the handlers run last, from local lists. A
// handler that calls back into the backend therefore finds the new state and cannot disturb a loop
// over m_known.
void HidapiBackend::scan() {
    std::set<QString> present;
    std::vector<HidDeviceInfo> added;
    for (const HidNative::Entry& d : m_native->enumerate(TARVO_USB_VENDOR_ID)) {
        bool wanted = false;
        for (const Match& m : m_matches) wanted |= m.vendorID == d.vendorID && m.productID == d.productID;
        if (!wanted || d.path.isEmpty()) continue;
        const QString& path = d.path;
        // hidapi lists one entry per top-level collection; the first is the primary usage.
        if (!present.insert(path).second) continue;
        // Comes after the insert on purpose: a known path has to be in `present` too, or the loop
        // below would take it for unplugged. With hidraw3 known and hidraw4 new, both are in
        // `present` and only hidraw4 goes on to get an id.
        if (m_known.count(path)) continue;
        HidDeviceInfo info;
        info.id = ++m_nextId;
        info.path = path;
        info.vendorID = d.vendorID;
        info.productID = d.productID;
        if (!d.manufacturer.isEmpty()) info.manufacturer = d.manufacturer;
        if (!d.product.isEmpty()) info.product = d.product;
        if (!d.serialNumber.isEmpty()) info.serialNumber = d.serialNumber;
        info.primaryUsagePage = d.usagePage;
        info.primaryUsage = d.usage;
        info.versionNumber = d.releaseNumber;
        info.locationID = locationOf(path);
        m_known.emplace(path, info);
        added.push_back(info);
    }

    std::vector<HidDeviceInfo> gone;
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (!present.count(it->first)) {
            gone.push_back(it->second);
            it = m_known.erase(it);
        } else {
            ++it;
        }
    }
    // Removals are told before additions. Each interface is closed before its handler runs, so no
    // report of that id follows the news of its removal; close() does nothing for one that was not
    // open.
    for (const auto& info : gone) {
        close(info.id);
        if (m_removed) m_removed(info);
    }
    for (const auto& info : added) {
        if (m_matched) m_matched(info);
    }
}

void HidapiBackend::onUdevEvent() {
    if (!m_monitor) return;
    // Drain the event; the device list is then taken afresh, which also catches events merged by
    // the kernel.
    while (udev_device* dev = udev_monitor_receive_device(m_monitor)) udev_device_unref(dev);
    scan();
}

bool HidapiBackend::open(HidDeviceId id, ReportHandler onReport) {
    QString path;
    for (const auto& [p, info] : m_known) {
        if (info.id == id) path = p;
    }
    // Also the case for an id whose interface has been removed since: scan() and onReadError()
    // erase it from m_known.
    if (path.isEmpty()) return false;
    HidNative::Handle handle = m_native->open(path);
    if (!handle) {
        // Once per interface and run: the dongle's start-up may try it again, the log need not say it again.
        if (m_unopenableLogged.insert(path).second) {
            if (!m_native->accessible(path)) {
                Logger::error(QStringLiteral("Dongle interface %1 is present but cannot be opened: permission denied. "
                                             "Install the udev rule %2 into /etc/udev/rules.d/ (./run.sh does this), "
                                             "run 'udevadm control --reload-rules && udevadm trigger' and plug the dongle in again.")
                                  .arg(path, QStringLiteral(TARVO_UDEV_RULES_NAME)));
            } else {
                Logger::error(QStringLiteral("Dongle interface %1 is present but cannot be opened: %2. If the problem "
                                             "persists, check that the udev rule %3 is installed in /etc/udev/rules.d/.")
                                  .arg(path, m_native->lastError(), QStringLiteral(TARVO_UDEV_RULES_NAME)));
            }
        }
        return false;
    }
    auto dev = std::make_shared<OpenDevice>();
    dev->handle = handle;
    // Weak: a report still in flight after close() finds the device gone and is dropped.
    std::weak_ptr<OpenDevice> weak = dev;
    // One handler object shared by the reader and every queued report, so the function itself is
    // not copied for each report.
    auto handler = std::make_shared<ReportHandler>(std::move(onReport));
    HidNative* native = m_native.get();
    // The reader gets a plain pointer to its device: close() and stop() join the thread before
    // they let go of the last reference they hold, and a shared pointer here could leave the
    // thread to destroy its own std::thread. `native` stays valid because the destructor calls
    // stop() before m_native is destroyed.
    dev->reader = startThread(QStringLiteral("hid reader"), [raw = dev.get(), weak, handler, native, id, this, alive = std::weak_ptr<int>(m_alive)] {
        unsigned char buffer[512];
        while (!raw->stopping.load()) {
            // Blocks in the kernel for up to 250 ms: the only wake-ups are reports and the stop check.
            const int n = native->read(raw->handle, buffer, sizeof buffer, 250);
            if (n < 0) {
                // The interface is gone (unplugged, or the kernel dropped it): this reader ends here,
                // and the main thread reports the removal even if udev says nothing.
                Dispatch::main().async([this, alive, weak, id] {
                    // onReadError() joins this reader through close(), so it cannot be called on
                    // the reader's own thread. If the interface was closed in the meantime, the
                    // check below drops the error and no removal is reported for it.
                    if (!alive.lock()) return;
                    if (auto open = weak.lock(); open && !open->stopping.load()) onReadError(id);
                });
                break;
            }
            if (n == 0) continue;
            // Copies the n bytes, since the buffer is filled again by the next read while this
            // report may still be queued.
            QByteArray report(reinterpret_cast<const char*>(buffer), n);
            Dispatch::main().async([weak, handler, report] {
                auto alive = weak.lock();
                if (alive && !alive->stopping.load()) (*handler)(report);
            });
        }
    });
    // The reader may already be running here; it works through its own pointer and does not look
    // into m_open.
    std::lock_guard lock(m_openMutex);
    m_open[id] = std::move(dev);
    return true;
}

// Because the path is forgotten here, an interface that is still listed at the next scan() counts
// as new and is matched again under a new id.
void HidapiBackend::onReadError(HidDeviceId id) {
    Logger::warning(QStringLiteral("HID interface %1 failed a read: reported as removed").arg(id));
    close(id);
    for (auto it = m_known.begin(); it != m_known.end(); ++it) {
        if (it->second.id != id) continue;
        // A copy, because the erase destroys the entry and the handler still needs its contents.
        const HidDeviceInfo info = it->second;
        m_known.erase(it);
        if (m_removed) m_removed(info);
        return;
    }
}

// Waits for the reader, up to about 250 ms, and must not be called from it. Closing an id that is
// not open, or closing it twice, does nothing, because the first call takes the entry out of the
// map.
void HidapiBackend::close(HidDeviceId id) {
    std::shared_ptr<OpenDevice> dev;
    {
        std::lock_guard lock(m_openMutex);
        auto it = m_open.find(id);
        if (it == m_open.end()) return;
        dev = it->second;
        m_open.erase(it);
    }
    dev->stopping = true;
    if (dev->reader.joinable()) dev->reader.join();
    std::lock_guard w(dev->writeMutex);
    if (dev->handle) m_native->close(dev->handle);
    dev->handle = nullptr;
}

// The shared pointer keeps the device alive if close() runs at the same time. Whichever gets
// writeMutex first wins: either the write finishes before the handle is closed, or it finds the
// handle null and returns false.
bool HidapiBackend::write(HidDeviceId id, const QByteArray& report) {
    std::shared_ptr<OpenDevice> dev;
    {
        std::lock_guard lock(m_openMutex);
        auto it = m_open.find(id);
        if (it != m_open.end()) dev = it->second;
    }
    if (!dev || report.isEmpty()) return false;
    std::lock_guard w(dev->writeMutex);
    if (!dev->handle) return false;
    const int n = m_native->write(dev->handle, reinterpret_cast<const unsigned char*>(report.constData()),
                                  static_cast<size_t>(report.size()));
    // A short write counts as failed, just like the negative result of an error: for a report of
    // 64 bytes only 64 is a success.
    return n == report.size();
}

namespace {
HidBackend* g_backend = nullptr;
} // namespace

HidBackend& HidBackend::instance() {
    if (g_backend) return *g_backend;
    // Never destroyed, on purpose: the process's end reaches the device side in no fixed order (an
    // exit() from a library, the display lost while the application starts), and whatever still
    // holds the backend then (the dongle manager, a dongle released late) must find it whole. The
    // quit stops it in order (tearDownDeviceSide); the system closes what it still holds.
    static HidapiBackend* const defaultBackend = new HidapiBackend;
    return *defaultBackend;
}

// The backend given here is not owned and must outlive its use. Passing nullptr brings back the
// default one.
void HidBackend::setInstance(HidBackend* backend) { g_backend = backend; }

} // namespace Platform

#pragma once
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

namespace Platform {

// The calls `HidapiBackend` makes into the HID library, behind one small interface so that its own
// logic (matching, open failures, reader threads, removal) can run against a scripted device in tests.
// `hidapi()` is the real one. Handles are opaque; `read` and `write` may be called from a reader or
// write thread while another handle is used elsewhere.
class HidNative {
public:
    struct Entry {
        QString path;
        int vendorID = 0;
        int productID = 0;
        QString manufacturer, product, serialNumber;
        int usagePage = 0;
        int usage = 0;
        int releaseNumber = 0;
    };
    using Handle = void*;

    virtual ~HidNative() = default;
    virtual bool init() = 0;
    // Every interface of the vendor, one entry per top-level collection.
    virtual std::vector<Entry> enumerate(int vendorID) = 0;
    // nullptr when it cannot be opened.
    virtual Handle open(const QString& path) = 0;
    // Bytes read; 0 when nothing came within `timeoutMs`; negative on an error (the device is gone).
    virtual int read(Handle handle, unsigned char* buffer, std::size_t size, int timeoutMs) = 0;
    virtual int write(Handle handle, const unsigned char* data, std::size_t size) = 0;
    virtual void close(Handle handle) = 0;
    // Whether this user may read and write the device node.
    virtual bool accessible(const QString& path) = 0;
    // The library's last error, for the log.
    virtual QString lastError() = 0;

    static std::unique_ptr<HidNative> hidapi();
};

} // namespace Platform

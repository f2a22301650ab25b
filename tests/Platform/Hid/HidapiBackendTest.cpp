#include "Platform/Hid/HidConfig.h"
#include "Platform/Hid/HidapiBackend.h"
#include "Stability/Logger.h"
#include "support/TestUtil.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

// The real backend on whatever the machine has: it must start, report only matching interfaces
// and stop cleanly, with or without hidraw devices and a udev daemon.
TEST(HidapiBackend, StartsReportsOnlyMatchesAndStops) {
    Platform::HidapiBackend backend;
    QList<Platform::HidDeviceInfo> seen;
    const bool started = backend.start({{TARVO_USB_VENDOR_ID, TARVO_PID_KIVO480C}},
                                       [&seen](const Platform::HidDeviceInfo& d) { seen.append(d); }, {});
    if (!started) GTEST_SKIP() << "hidapi cannot be initialised here";
    TestUtil::processEvents();
    for (const auto& d : seen) {
        EXPECT_EQ(d.vendorID, TARVO_USB_VENDOR_ID);
        EXPECT_EQ(d.productID, TARVO_PID_KIVO480C);
    }
    EXPECT_FALSE(backend.write(424242, QByteArray(8, '\0')));
    EXPECT_FALSE(backend.open(424242, [](const QByteArray&) {}));
    backend.stop();
    TestUtil::processEvents();
}

namespace {
// A scripted HID layer: one dongle interface whose reads return the queued reports, then an error
// once `failReads` is set; opening fails while `openable` is false.
struct ScriptedNative : Platform::HidNative {
    std::mutex mutex;
    std::deque<QByteArray> reports;
    bool failReads = false;
    bool openable = true;
    bool permitted = true;
    std::atomic<int> opens{0}, closes{0};
    int handleToken = 0;

    bool init() override { return true; }
    std::vector<Entry> enumerate(int) override {
        Entry e;
        e.path = QStringLiteral("/dev/hidraw-scripted");
        e.vendorID = TARVO_USB_VENDOR_ID;
        e.productID = TARVO_PID_KIVO480C;
        e.serialNumber = QStringLiteral("S1");
        return {e};
    }
    Handle open(const QString&) override {
        if (!openable) return nullptr;
        ++opens;
        return &handleToken;
    }
    int read(Handle, unsigned char* buffer, std::size_t size, int) override {
        std::lock_guard lock(mutex);
        if (!reports.empty()) {
            const QByteArray r = reports.front();
            reports.pop_front();
            const auto n = std::min<std::size_t>(size, std::size_t(r.size()));
            std::memcpy(buffer, r.constData(), n);
            return int(n);
        }
        if (failReads) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 0;
    }
    int write(Handle, const unsigned char*, std::size_t size) override { return int(size); }
    void close(Handle) override { ++closes; }
    bool accessible(const QString&) override { return permitted; }
    QString lastError() override { return QStringLiteral("scripted failure"); }
};

struct LogLines {
    std::mutex mutex;
    QStringList lines;
    LogLines() {
        Logger::share().setStoreClosure([this](const LogEntity& e) {
            std::lock_guard lock(mutex);
            lines.append(e.content);
        });
    }
    ~LogLines() { Logger::share().setStoreClosure(nullptr); }
    int count(const QString& text) {
        std::lock_guard lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
    }
};
} // namespace

TEST(HidapiBackend, ReadErrorEndsTheReaderAndReportsTheInterfaceRemoved) {
    auto owned = std::make_unique<ScriptedNative>();
    ScriptedNative* native = owned.get();
    Platform::HidapiBackend backend(std::move(owned));
    QList<Platform::HidDeviceInfo> matched, removed;
    ASSERT_TRUE(backend.start({{TARVO_USB_VENDOR_ID, TARVO_PID_KIVO480C}},
                              [&](const Platform::HidDeviceInfo& d) { matched.append(d); },
                              [&](const Platform::HidDeviceInfo& d) { removed.append(d); }));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return matched.size() == 1; }));
    QList<QByteArray> received;
    {
        std::lock_guard lock(native->mutex);
        native->reports = {QByteArray("\x13\x01", 2), QByteArray("\x13\x02", 2)};
    }
    ASSERT_TRUE(backend.open(matched[0].id, [&](const QByteArray& r) { received.append(r); }));
    ASSERT_TRUE(TestUtil::waitUntil([&] { return received.size() == 2; }));
    {
        std::lock_guard lock(native->mutex);
        native->failReads = true;
    }
    ASSERT_TRUE(TestUtil::waitUntil([&] { return removed.size() == 1; }));
    EXPECT_EQ(removed[0].id, matched[0].id);
    EXPECT_EQ(native->closes.load(), 1);
    EXPECT_FALSE(backend.write(matched[0].id, QByteArray(8, '\x12')));
    backend.stop();
    TestUtil::processEvents();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(native->closes.load(), 1);
}

TEST(HidapiBackend, InterfaceThatCannotBeOpenedIsLoggedOnceWithTheUdevFix) {
    for (bool permitted : {false, true}) {
        LogLines log;
        auto owned = std::make_unique<ScriptedNative>();
        owned->openable = false;
        owned->permitted = permitted;
        Platform::HidapiBackend backend(std::move(owned));
        QList<Platform::HidDeviceInfo> matched;
        ASSERT_TRUE(backend.start({{TARVO_USB_VENDOR_ID, TARVO_PID_KIVO480C}},
                                  [&](const Platform::HidDeviceInfo& d) { matched.append(d); }, {}));
        ASSERT_TRUE(TestUtil::waitUntil([&] { return matched.size() == 1; }));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(backend.open(matched[0].id, [](const QByteArray&) {}));
        ASSERT_TRUE(TestUtil::waitUntil([&] { return log.count(QStringLiteral("cannot be opened")) >= 1; }));
        TestUtil::processEvents();
        EXPECT_EQ(log.count(QStringLiteral("cannot be opened")), 1) << permitted;
        EXPECT_EQ(log.count(QStringLiteral(TARVO_UDEV_RULES_NAME)), 1) << permitted;
        backend.stop();
    }
}

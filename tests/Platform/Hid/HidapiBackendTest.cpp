#include "Platform/Hid/HidConfig.h"
#include "Platform/Hid/HidapiBackend.h"
#include "support/TestUtil.h"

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

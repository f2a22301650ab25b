#include "Platform/TrayHostWatcher.h"

#include "Platform/PrivateDBus.h"
#include "support/TestAccess.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Platform::TrayHostWatcher;

// A StatusNotifier watcher that takes its name on the session bus after the application started
// is announced; so is a tray host that registers with a watcher already there.
TEST(TrayHostWatcher, HearsAStatusNotifierWatcherThatComesUpLater) {
    PrivateDBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    TestAccess::setSessionBusAddress(bus.address());
    struct Restore {
        ~Restore() { TestAccess::setSessionBusAddress(QString()); }
    } restore;

    TrayHostWatcher watcher;
    QSignalSpy announced(&watcher, &TrayHostWatcher::trayMayHaveAppeared);
    EXPECT_FALSE(announced.wait(300));

    // Another name coming up says nothing.
    bus.serve(QStringLiteral("org.example.Unrelated"), QStringLiteral("/Unrelated"), {});
    EXPECT_FALSE(announced.wait(300));

    bus.serve(QString::fromLatin1(TrayHostWatcher::kStatusNotifierWatcher), QStringLiteral("/StatusNotifierWatcher"), {});
    ASSERT_TRUE(announced.count() > 0 || announced.wait(5000));
    EXPECT_EQ(announced.count(), 1);

    // The watcher's own signal that a host (the panel that shows the items) is now there.
    QDBusConnection sender = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-host-sender"));
    ASSERT_TRUE(sender.isConnected());
    sender.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), QString::fromLatin1(TrayHostWatcher::kStatusNotifierWatcher),
                                          QStringLiteral("StatusNotifierHostRegistered")));
    EXPECT_TRUE(announced.wait(5000));
    EXPECT_EQ(announced.count(), 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-host-sender"));
}

// The X event that announces a new tray: a client message MANAGER naming the screen's tray
// selection, as the tray sends it (its send-event bit set) or otherwise.
struct XEventCase {
    const char* name;
    std::uint8_t responseType;
    std::uint8_t format;
    std::uint32_t type;
    std::uint32_t selection;
    bool announces;
};

class TrayManagerMessage : public ::testing::TestWithParam<XEventCase> {};

constexpr std::uint32_t kManager = 301;
constexpr std::uint32_t kTraySelection = 402;

TEST_P(TrayManagerMessage, OnlyTheScreensTraySelectionAnnouncesATray) {
    const XEventCase c = GetParam();
    std::uint8_t event[36] = {};
    event[0] = c.responseType;
    event[1] = c.format;
    std::memcpy(event + 8, &c.type, 4);
    const std::uint32_t time = 1234;
    std::memcpy(event + 12, &time, 4);
    std::memcpy(event + 16, &c.selection, 4);
    EXPECT_EQ(TrayHostWatcher::isTrayManagerMessage(event, kManager, kTraySelection), c.announces);
}

INSTANTIATE_TEST_SUITE_P(
    XEvents, TrayManagerMessage,
    ::testing::Values(XEventCase{"sentByTheTray", 33 | 0x80, 32, kManager, kTraySelection, true},
                      XEventCase{"fromTheServer", 33, 32, kManager, kTraySelection, true},
                      XEventCase{"anotherSelection", 33 | 0x80, 32, kManager, 77, false},
                      XEventCase{"anotherMessage", 33 | 0x80, 32, 999, kTraySelection, false},
                      XEventCase{"notAClientMessage", 28, 32, kManager, kTraySelection, false},
                      XEventCase{"bytesNotWords", 33, 8, kManager, kTraySelection, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayHostWatcher, NoEventOrUnknownAtomsAnnounceNothing) {
    std::uint8_t event[36] = {33, 32};
    EXPECT_FALSE(TrayHostWatcher::isTrayManagerMessage(nullptr, kManager, kTraySelection));
    EXPECT_FALSE(TrayHostWatcher::isTrayManagerMessage(event, 0, 0));
}

TEST(TrayHostWatcher, TheTraySelectionIsTheDisplaysDefaultScreens) {
    const std::pair<const char*, const char*> cases[] = {
        {":13", "_NET_SYSTEM_TRAY_S0"},       {":13.1", "_NET_SYSTEM_TRAY_S1"}, {"host:0.2", "_NET_SYSTEM_TRAY_S2"},
        {"", "_NET_SYSTEM_TRAY_S0"},          {":0.x", "_NET_SYSTEM_TRAY_S0"},  {"[::1]:5", "_NET_SYSTEM_TRAY_S0"},
        {"unix/host.d:4", "_NET_SYSTEM_TRAY_S0"},
    };
    for (const auto& [display, selection] : cases) {
        EXPECT_EQ(TrayHostWatcher::traySelectionName(display), QByteArray(selection)) << display;
    }
}

} // namespace

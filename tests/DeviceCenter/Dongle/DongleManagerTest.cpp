/*
 * Drives the shared DongleManager from a simulated HID bus and checks which dongles it lists and
 * what it tells its delegates. A test plugs or unplugs interfaces, calls settle to let the events
 * through, and moves the fake clock only when a delayed step is due. That split matters because an
 * unplugged dongle stays listed for 0.3 s after its removal has been reported. The manager is a
 * singleton, so the fixture installs the model factory before each test and clears it afterwards.
 * The last test leaves the manager out and checks the simulated bus itself.
 */
#include "DeviceCenter/Dongle/Dongle.h"
#include "DeviceCenter/Dongle/DongleManager.h"
#include "Platform/Hid/HidConfig.h"
#include "Platform/NotificationCenter.h"
#include "support/FakeScheduler.h"
#include "support/SimHidBackend.h"

#include <gtest/gtest.h>
#include <map>

namespace {
// Stands in for the device model's Kivo480 class: proves the registered factory is used.
class TestDongle480 : public Dongle {
public:
    using Dongle::Dongle;
    // Leaves out the base version; the count shows that the work was started once for a dongle.
    void startWorkFlow() override { ++workFlows; }
    int workFlows = 0;
};

struct RecordingDelegate : DeviceManagerDelegate {
    QStringList events;
    // Sizes are stored during the call, for dongle events only, so an index here matches one in
    // events only while no headset event was recorded.
    std::vector<std::size_t> listSizes;
    void didAddDongle(const std::vector<std::shared_ptr<Dongle>>& all, const std::shared_ptr<Dongle>& d) override {
        events.append(QStringLiteral("add ") + d->serialNumber());
        listSizes.push_back(all.size());
    }
    void didRemoveDongle(const std::vector<std::shared_ptr<Dongle>>& all, const std::shared_ptr<Dongle>& d) override {
        events.append(QStringLiteral("remove ") + d->serialNumber());
        listSizes.push_back(all.size());
    }
    void didAddHeadset(const std::shared_ptr<Headset>&) override { events.append(QStringLiteral("addHeadset")); }
    void didRemoveHeadset(const std::shared_ptr<Headset>&) override { events.append(QStringLiteral("removeHeadset")); }
};

// The clock and the bus are members, so each test gets fresh ones. TearDown leaves the delegate
// registered, because the manager skips delegates that have been destroyed.
class DongleManagerFixture : public ::testing::Test {
protected:
    FakeScheduler clock;
    SimHidBackend sim;
    RecordingDelegate delegate;
    int maximumPosts = 0;
    Platform::NotificationCenter::Token token = 0;

    void SetUp() override {
        Dongle::registerModels({.createDongle = [](const Platform::HidDeviceInfo& d) -> std::shared_ptr<Dongle> {
                                    return std::make_shared<TestDongle480>(d);
                                },
                                .headsetDestroy = {},
                                .headsetName = {}});
        // The observer captures this, so TearDown has to remove it before the fixture goes; a
        // later post would otherwise write to a dead counter.
        token = Platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("reachedTheMaximum"), nullptr, [this](const Platform::Notification&) { ++maximumPosts; });
        manager().addDelegate(&delegate);
        // A second registration would double each event and break the exact event lists that the
        // tests expect.
        manager().addDelegate(&delegate); // registered once
    }
    void TearDown() override {
        Platform::NotificationCenter::defaultCenter().removeObserver(token);
        // The registration is global; an empty one keeps TestDongle480 out of tests that run later
        // in the same program.
        Dongle::registerModels({});
    }
    static DongleManager& manager() { return DongleManager::shared(); }
};
} // namespace

TEST_F(DongleManagerFixture, PluggingAKivo480GivesOneCompleteDongle) {
    auto kivo = sim.plugKivo480(QStringLiteral("S1"));
    SimHidBackend::settle();
    const auto dongles = manager().getConnectedDongles();
    ASSERT_EQ(dongles.size(), 1u);
    auto d = std::dynamic_pointer_cast<TestDongle480>(dongles[0]);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isComplete());
    EXPECT_TRUE(d->isDongle480());
    EXPECT_EQ(d->workFlows, 1);
    EXPECT_EQ(d->protocolDevice()->primaryUsagePage, 0x0C);
    EXPECT_EQ(d->firmwareDevice()->primaryUsagePage, 0xFF00);
    EXPECT_EQ(d->serialNumber(), QStringLiteral("S1"));
    EXPECT_EQ(d->dongleVersion(), QStringLiteral("102"));
    EXPECT_EQ(d->dongleImage(), QStringLiteral("Kivo480C"));
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("add S1")});
    EXPECT_EQ(sim.openCount(), 2);
}

TEST_F(DongleManagerFixture, InterleavedInterfacesOfTwoDongles) {
    auto a = std::make_shared<SimDongle>(DongleType::Kivo480A, QStringLiteral("A"));
    auto b = std::make_shared<SimDongle>(DongleType::Kivo470C, QStringLiteral("B"));
    sim.plugInterface(a, true);
    sim.plugInterface(b, false);
    // A is complete with this third plug and B with the fourth, which gives the order add A, add
    // B.
    sim.plugInterface(a, false);
    sim.plugInterface(b, true);
    SimHidBackend::settle();
    EXPECT_EQ(manager().getConnectedDongles().size(), 2u);
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("add A"), QStringLiteral("add B")}));
    EXPECT_FALSE(manager().getConnectedDongles()[1]->isDongle480());
}

TEST_F(DongleManagerFixture, FourthDongleWaitsForAFreeSlot) {
    auto d1 = sim.plugKivo480(QStringLiteral("1"));
    sim.plugKivo480(QStringLiteral("2"));
    sim.plugKivo470(QStringLiteral("3"));
    auto d4 = sim.plugKivo480(QStringLiteral("4"));
    SimHidBackend::settle();
    EXPECT_EQ(manager().getConnectedDongles().size(), 3u);
    // The one surplus dongle accounts for two posts; it has two interfaces.
    EXPECT_EQ(maximumPosts, 2);

    sim.unplug(d1);
    SimHidBackend::settle();
    EXPECT_EQ(manager().getConnectedDongles().size(), 3u); // still listed for 0.3 s
    // Moving the clock by the full 300 ms drops dongle 1, and the waiting dongle 4 takes the free
    // place at the end of the list.
    SimHidBackend::advance(clock, std::chrono::milliseconds(300));
    const auto dongles = manager().getConnectedDongles();
    ASSERT_EQ(dongles.size(), 3u);
    EXPECT_EQ(dongles.back()->serialNumber(), QStringLiteral("4"));
    EXPECT_TRUE(delegate.events.contains(QStringLiteral("add 4")));
}

TEST_F(DongleManagerFixture, UnplugAndReplug) {
    auto kivo = sim.plugKivo480(QStringLiteral("R"));
    SimHidBackend::settle();
    auto first = manager().getConnectedDongles().front();
    int destroyEvents = 0;
    first->dongleDestroyEvent = [&destroyEvents] { ++destroyEvents; };

    sim.unplug(kivo);
    SimHidBackend::settle();
    // The destroy event and the delegate call come without any clock movement; only the removal
    // from the list is delayed.
    EXPECT_EQ(destroyEvents, 1);
    EXPECT_EQ(delegate.events.last(), QStringLiteral("remove R"));
    EXPECT_EQ(delegate.listSizes.back(), 1u); // still holds the removed dongle
    EXPECT_EQ(manager().getConnectedDongles().size(), 1u);
    SimHidBackend::advance(clock, std::chrono::milliseconds(300));
    EXPECT_TRUE(manager().getConnectedDongles().empty());

    sim.plug(kivo);
    SimHidBackend::settle();
    ASSERT_EQ(manager().getConnectedDongles().size(), 1u);
    auto second = manager().getConnectedDongles().front();
    // first still owns the old object, so its address cannot be reused and unequal pointers really
    // mean a new dongle.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isComplete());
    EXPECT_EQ(second->serialNumber(), QStringLiteral("R"));
}

TEST_F(DongleManagerFixture, ReplugWithinTheRemovalWindowMakesANewDongle) {
    auto kivo = sim.plugKivo480(QStringLiteral("Q"));
    SimHidBackend::settle();
    auto first = manager().getConnectedDongles().front();
    sim.replug(kivo);
    SimHidBackend::settle();
    // 350 ms passes the 0.3 s limit, so the old object is gone and only its successor is left.
    SimHidBackend::advance(clock, std::chrono::milliseconds(350));
    const auto dongles = manager().getConnectedDongles();
    ASSERT_EQ(dongles.size(), 1u);
    EXPECT_NE(dongles.front(), first);
    EXPECT_TRUE(dongles.front()->isComplete());
    EXPECT_EQ(delegate.events.count(QStringLiteral("add Q")), 2);
}

TEST_F(DongleManagerFixture, HalfDongleDoesNotHoldASlot) {
    auto half = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("H"));
    sim.plugInterface(half, false);
    sim.plugKivo480(QStringLiteral("1"));
    sim.plugKivo480(QStringLiteral("2"));
    SimHidBackend::settle();
    // getConnectedDevices counts the incomplete object too, here 1 + 2 = 3, while
    // getConnectedDongles returns 2.
    EXPECT_EQ(manager().getConnectedDevices().size(), 3u);
    auto late = sim.plugKivo480(QStringLiteral("3"));
    SimHidBackend::settle();
    EXPECT_EQ(manager().getConnectedDongles().size(), 2u); // no room among three objects
    // A settle is enough here: the incomplete object gives up its place without the 0.3 s wait,
    // and dongle 3 moves in.
    sim.unplugInterface(half, false);
    SimHidBackend::settle();
    EXPECT_EQ(manager().getConnectedDongles().size(), 3u);
    EXPECT_EQ(manager().dongles().size(), 3u);
}

TEST_F(DongleManagerFixture, ProtocolInterfaceRemovalAloneChangesNothing) {
    auto kivo = sim.plugKivo480(QStringLiteral("P"));
    SimHidBackend::settle();
    sim.unplugInterface(kivo, false);
    SimHidBackend::advance(clock, std::chrono::milliseconds(400));
    EXPECT_EQ(manager().getConnectedDongles().size(), 1u);
    EXPECT_EQ(delegate.events, QStringList{QStringLiteral("add P")});
}

TEST_F(DongleManagerFixture, DelegatesRemovedAndDestroyed) {
    {
        RecordingDelegate temporary;
        manager().addDelegate(&temporary);
    } // destroyed without removing itself: skipped
    // One removal undoes both addDelegate calls from SetUp, since the delegate was registered
    // once.
    manager().removeDelegate(&delegate);
    sim.plugKivo480(QStringLiteral("D"));
    SimHidBackend::settle();
    EXPECT_TRUE(delegate.events.isEmpty());
}

// The simulated USB bus tells discovery about each interface once: those present when it starts,
// those plugged later, and again after a stop and a new start.
TEST(SimulatedHidBus, EachInterfaceIsAnnouncedOncePerStart) {
    FakeScheduler clock;
    SimHidBackend sim;
    auto early = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-EARLY"));
    sim.plug(early);
    std::map<Platform::HidDeviceId, int> announced;
    const QList<Platform::HidBackend::Match> matches{{TARVO_USB_VENDOR_ID, static_cast<int>(DongleType::Kivo480C)}};
    auto start = [&] {
        sim.start(matches, [&announced](const Platform::HidDeviceInfo& info) { ++announced[info.id]; },
                  [](const Platform::HidDeviceInfo&) {});
        SimHidBackend::settle();
    };
    auto counts = [&announced] {
        std::vector<int> out;
        for (const auto& [id, n] : announced) out.push_back(n);
        return out;
    };
    start();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
    sim.plug(std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-LATE")));
    SimHidBackend::settle();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1}));
    sim.stop();
    start();
    // The ids survive the restart: new ids would add entries of 1 instead of raising the four to
    // 2.
    EXPECT_EQ(counts(), (std::vector<int>{2, 2, 2, 2}));
    // announced is declared after sim and so destroyed first; the bus is stopped while the
    // callback's reference is still valid.
    sim.stop();
}

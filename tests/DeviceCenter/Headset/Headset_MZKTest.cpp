/*
 * Runs the real dongle and headset models against simulated hardware on a clock that the tests
 * move by hand, and checks both ends: the tag and value the simulator last received, and what the
 * model then reports. Results come back through callbacks, so a test issues a call, advances the
 * time and only then looks. MZKTest starts with a headset already up behind a Dongle480 model,
 * while Kivo470Test plugs a dongle itself, because finding the link and creating the headset is
 * what it examines. Simulator fields are changed in mid-test to bring about refusals, empty
 * replies and lost links.
 */
#include "Dongle/ModelTestFixture.h"

#include "DeviceCenter/Headset/Headset_MZK.h"

namespace {
QByteArray h(const char* hex) { return QByteArray::fromHex(hex); }
} // namespace

class MZKTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        sim2 = std::make_shared<SimHeadsetMZK>();
        headset = bringUp<Headset_MZK>(sim2, "470", QStringLiteral("Parlon2 by Tarvo"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use headset
        // without checking it for null.
        ASSERT_TRUE(headset);
    }
    // The test keeps this pointer after bring-up, to read what was sent and to change how later
    // requests are answered.
    std::shared_ptr<SimHeadsetMZK> sim2;
    std::shared_ptr<Headset_MZK> headset;
};

TEST_F(MZKTest, StartUpReadsVersionMultipointAndBattery) {
    EXPECT_EQ(headset->hedsetVersion(), QStringLiteral("01020B"));
    // No setter has run yet, so these values come from the reads made while the headset was
    // brought up.
    EXPECT_FALSE(headset->multipointPairingState());
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 4.0);
    EXPECT_TRUE(headset->QuickLegacyCommand(0x7009)->isV480());
}

TEST_F(MZKTest, SettingsRoundTripWithTheirWireValues) {
    // An optional tells a callback that never ran from one that delivered 0 or false.
    std::optional<int> language;
    headset->setDeviceLanguage(3, [&](int v) { language = v; });
    advance(0.3);
    EXPECT_EQ(sim2->lastTag, 0x7008);
    // The index travels in the first of four bytes, so 3 is sent as 03 00 00 00.
    EXPECT_EQ(sim2->lastValue, h("03000000"));
    EXPECT_EQ(language, 3);
    // Without the reset, the 3 left by the setter would satisfy the next check even if the getter
    // never answered.
    language.reset();
    headset->getDeviceLanguage([&](int v) { language = v; });
    advance(0.3);
    EXPECT_EQ(language, 3);

    std::optional<bool> ok;
    std::optional<EQMode1> mode;
    headset->setHeadsetEQ(EQMode1::vocal, [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(sim2->lastValue, h("01"));
    headset->getHeadsetEQ([&](EQMode1 m) { mode = m; });
    advance(0.3);
    EXPECT_EQ(ok, true);
    EXPECT_EQ(mode, EQMode1::vocal);

    std::optional<bool> multipoint;
    headset->setMultipointPairingState(true, [&](bool v) { ok = v; });
    // The read is issued before time moves on from the write, yet it must see the new state, so
    // the order of the two calls has to be kept.
    headset->getmultipointPairingState([&](bool v) { multipoint = v; });
    advance(0.5);
    EXPECT_EQ(ok, true);
    EXPECT_EQ(multipoint, true);

    // One row is a call with the tag and bytes it must send. The table is run three times: with
    // normal replies, with empty replies and with refusals.
    struct Case {
        std::function<void(std::function<void(bool)>)> call;
        quint16 tag;
        // Connect and disconnect share tag 0x7002 and differ in the first byte, 01 or 00, ahead of
        // the six address bytes. Delete puts 01 before the address, and pairing mode sends 01
        // alone.
        QByteArray sent;
    } cases[] = {
        {[&](auto c) { headset->bluetoothConnection(true, QStringLiteral("A1B2C3D4E5F6"), c); }, 0x7002, h("01A1B2C3D4E5F6")},
        {[&](auto c) { headset->bluetoothConnection(false, QStringLiteral("A1B2C3D4E5F6"), c); }, 0x7002, h("00A1B2C3D4E5F6")},
        {[&](auto c) { headset->deleteDevice(QStringLiteral("A1B2C3D4E5F6"), c); }, 0x7003, h("01A1B2C3D4E5F6")},
        {[&](auto c) { headset->setHeadsetEnterPairing(c); }, 0x7005, h("01")},
    };
    for (const auto& c : cases) {
        ok.reset();
        c.call([&](bool v) { ok = v; });
        advance(0.3);
        EXPECT_EQ(sim2->lastTag, c.tag);
        EXPECT_EQ(sim2->lastValue, c.sent);
        EXPECT_EQ(ok, true);
    }
    // The Parlon2 may accept connect, delete, multipoint and pairing-mode writes with an empty value;
    // the EQ write needs its status byte.
    sim2->emptySetReplies = true;
    for (const auto& c : cases) {
        ok.reset();
        c.call([&](bool v) { ok = v; });
        advance(0.3);
        EXPECT_EQ(ok, true) << c.tag;
    }
    // Multipoint is not in the table, so its empty reply is tried separately.
    ok.reset();
    headset->setMultipointPairingState(false, [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(ok, true);
    ok.reset();
    headset->setHeadsetEQ(EQMode1::standard, [&](bool v) { ok = v; });
    advance(0.3);
    // An unset optional does not equal false, so this also proves that the callback ran and
    // reported the failure.
    EXPECT_EQ(ok, false);

    // A refusal is status 1, empty replies or not.
    sim2->emptySetReplies = false;
    sim2->replyStatus = 0x01;
    for (const auto& c : cases) {
        ok.reset();
        c.call([&](bool v) { ok = v; });
        advance(0.3);
        EXPECT_EQ(ok, false) << c.tag;
    }
}

TEST_F(MZKTest, BatteryInVoltsNotifiesBelow3_5OnceAndIgnoresBadReplies) {
    // The count is a running total. 3600 mV gives none, 3500 gives the first, so 3.5 V itself is
    // already low, and 3400 adds none because the level was low before. 3800 ends the low spell,
    // which lets 3300 notify again and makes the total 2.
    struct Step {
        quint16 millivolts;
        double volts;
        int notificationsAfter;
    } steps[] = {{3600, 3.6, 0}, {3500, 3.5, 1}, {3400, 3.4, 1}, {3800, 3.8, 1}, {3300, 3.3, 2}};
    for (const auto& s : steps) {
        sim2->millivolts = s.millivolts;
        // A minute is enough for the model to read the battery again by itself; the test makes no
        // call for it.
        advance(60);
        EXPECT_DOUBLE_EQ(headset->batteryLevel(), s.volts);
        advance(1.5);  // the notification is delivered a second later
        EXPECT_EQ(notifications.size(), s.notificationsAfter) << s.millivolts;
    }
    // A short reply would read 0.0 V: it is not a level, so no notification.
    sim2->millivolts = 3800;
    // The level must first be back above the limit. From 3.3 V, already notified, a misread 0.0 V
    // would add no notification and the count below would prove nothing.
    advance(60);
    sim2->batteryOverride = h("00");
    advance(60);
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 3.8);
    EXPECT_EQ(notifications.size(), 2);

    model<Dongle480>()->loseSPPConnect();
    // The count is taken a second after the loss, so that a read already under way does not
    // disturb the comparison.
    advance(1);
    const int reads = sim2->batteryReads;
    // This is five times the minute that brought a new reading above, so polling that went on
    // after the loss would raise the count.
    advance(300);
    EXPECT_EQ(sim2->batteryReads, reads);
}

TEST_F(MZKTest, TwelveEntryHistoryArrivesInSeveralPackets) {
    // Entry i gets five address bytes of 0x10 + i followed by 02, and entry 3 alone is connected,
    // which makes its move to the front visible.
    for (int i = 0; i < 12; ++i)
        sim2->history.push_back({QByteArray(5, char(0x10 + i)) + QByteArray(1, '\x02'), i == 3, QStringLiteral("Device %1").arg(i)});
    std::optional<bool> changed;
    headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(2);
    ASSERT_EQ(changed, true);
    const auto list = headset->deviceHistoryPairedList();
    ASSERT_EQ(list.size(), 12u);
    // History order: the connected entry first, then the others in reply order.
    EXPECT_EQ(list[0]->deviceName, QStringLiteral("Device 3"));
    EXPECT_TRUE(list[0]->connectedStatus);
    EXPECT_EQ(list[1]->deviceName, QStringLiteral("Device 0"));
    // Moving entry 3 to the front shifts entries 0 to 2 by one place, giving 3, 0, 1, 2, 4 and so
    // on, so entry 11 stays last.
    EXPECT_EQ(list[11]->deviceName, QStringLiteral("Device 11"));
    EXPECT_EQ(list[11]->order, 11);

    changed.reset();
    headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(2);
    // The callback's value says whether the list differs from the stored one, not whether the read
    // worked: a good read of the same entries gives false.
    EXPECT_EQ(changed, false);

    // A failed read (refused, or a name running past the reply's end) is no answer: the stored
    // list and its time stamp stay, and the refresh does not complete. The list's receiver drops
    // status 01 itself; any other refusing status reaches the headset as a reply.
    const auto stamp = headset->deviceHistoryUpdatedTime();
    const auto stored = headset->deviceHistoryPairedList();
    struct Failure {
        const char* name;
        quint8 status;
        std::optional<QByteArray> reply;
    };
    // The last reply has status 00, count 1, index 0, connected 01, a six-byte address and the
    // length 0x14. That promises 20 name bytes where three follow.
    const Failure failures[] = {{"refused", 0x01, std::nullopt},
                                {"refused with status 02", 0x02, std::nullopt},
                                {"refused with status FF", 0xFF, std::nullopt},
                                {"name past the end", 0x00, h("0001000111223344556614") + QByteArray("cut")}};
    for (const Failure& f : failures) {
        sim2->replyStatus = f.status;
        sim2->historyReply = f.reply;
        changed.reset();
        headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
        // A good read completes within 2 s, so 10 s leaves room for a late callback to show
        // itself.
        advance(10);
        EXPECT_FALSE(changed.has_value()) << f.name;
        EXPECT_TRUE(HistoryPairDevice::listsEqual(headset->deviceHistoryPairedList(), stored)) << f.name;
        EXPECT_EQ(headset->deviceHistoryUpdatedTime(), stamp) << f.name;
    }
    sim2->replyStatus = 0x00;
    sim2->historyReply.reset();
}

// The Kivo470 carries only the Parlon2.
class Kivo470Test : public ModelTest {
protected:
    // The link, its history and the headset are put in place before the dongle is plugged in,
    // because the model begins its search from there. The link stays in the fixture so that a test
    // can alter it afterwards.
    std::shared_ptr<SimDongle> plug470(std::shared_ptr<SimHeadsetMZK> headset, const QString& name, bool sppOpen) {
        auto kivo = std::make_shared<SimDongle>(DongleType::Kivo470A, QStringLiteral("K470-1"));
        link = SimHeadsetLink::install(kivo);
        link->sppOpen = sppOpen;
        link->addHeadsetToHistory(name);
        kivo->setHeadset(std::move(headset));
        sim.plug(kivo);
        return kivo;
    }
};

TEST_F(Kivo470Test, CreatesTheParlon2WhenItsLinkIsOpen) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    dongleSim = plug470(parlon2, QStringLiteral("Parlon2 UC by Tarvo"), true);
    // The dongle model has to be tested first, as it does not exist until some time after
    // plugging.
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle470>() && model<Dongle470>()->headset(); }));
    advance(15);
    // headset() gives a general headset pointer; the cast yields null if another kind of headset
    // was created.
    auto headset = std::dynamic_pointer_cast<Headset_MZK>(model<Dongle470>()->headset());
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->headsetName(), QStringLiteral("Parlon2 UC by Tarvo"));
    // Still one after 15 more seconds: start-up must not announce the headset twice.
    EXPECT_EQ(recorder.added.size(), 1u);
    EXPECT_EQ(DeviceCache::shared().getHeadsetType(QStringLiteral("112233AABBCC")), HeadsetType::MZK);
    // Requests go in the Kivo470's carrier, and settings still round-trip.
    EXPECT_FALSE(headset->QuickLegacyCommand(0x7007)->isV480());
    std::optional<int> language;
    headset->setDeviceLanguage(2, [&](int v) { language = v; });
    advance(0.5);
    EXPECT_EQ(language, 2);
    EXPECT_EQ(model<Dongle470>()->versionName(), QStringLiteral("102"));
    EXPECT_EQ(model<Dongle470>()->deviceType(), DeviceType::dongle470);
}

TEST_F(Kivo470Test, ClosedLinkIsRequestedAndTheNextAttemptCreates) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    dongleSim = plug470(parlon2, QStringLiteral("Parlon2 by Tarvo"), false);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle470>() && model<Dongle470>()->headset(); }, 15));
    // One request is enough: the attempt that finds the link closed asks for it, and a later
    // attempt finds it open.
    EXPECT_EQ(link->sppConnectRequests, 1);
    EXPECT_EQ(link->sppConnectAddresses.front(), QByteArray::fromHex("112233AABBCC"));
}

TEST_F(Kivo470Test, SppNeverOpeningTriesFiveTimesAndAsksForTheAlertOnce) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    dongleSim = plug470(parlon2, QStringLiteral("Parlon2 by Tarvo"), false);
    // No time has passed since plugging, so even the first attempt meets the empty table.
    link->sppTableEmpty = true;
    advance(1);
    const int first = link->sppTableRequests;
    EXPECT_EQ(first, 1);
    advance(1.5);
    EXPECT_EQ(link->sppTableRequests, 2);  // the next attempt 2 s after the first failed
    advance(30);
    // Thirty seconds would hold many more attempts 2 s apart, so a count of 5 shows that the model
    // gives up.
    EXPECT_EQ(link->sppTableRequests, 5);
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(model<Dongle470>()->headset());
}

TEST_F(Kivo470Test, OtherHeadsetNamesAreRefused) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    // The trailing space alone makes this a different name: names are compared exactly, without
    // trimming.
    dongleSim = plug470(parlon2, QStringLiteral("Parlon2 by Tarvo "), true);
    advance(20);
    EXPECT_FALSE(model<Dongle470>()->headset());
    EXPECT_TRUE(recorder.added.empty());
    EXPECT_EQ(alerts, 0);
}

TEST_F(Kivo470Test, LongNameInTheDongleHistoryStillCreatesTheHeadset) {
    // Another entry's name runs past its 40-byte record; the list is still read, and the headset made.
    auto kivo = std::make_shared<SimDongle>(DongleType::Kivo470A, QStringLiteral("K470-1"));
    link = SimHeadsetLink::install(kivo);
    link->sppOpen = true;
    link->history.push_back({0, false, QByteArray::fromHex("0102030405AA"),
                             QStringLiteral("Conference room speakerphone with a long name")});
    link->addHeadsetToHistory(QStringLiteral("Parlon2 by Tarvo"));
    kivo->setHeadset(std::make_shared<SimHeadsetMZK>());
    sim.plug(kivo);
    dongleSim = kivo;
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle470>() && model<Dongle470>()->headset(); }, 15));
    const auto history = model<Dongle470>()->deviceHistoryPairedList();
    ASSERT_EQ(history.size(), 2u);
    // A record has 9 bytes before the name (order, connected, six of address, length), which
    // leaves 40 - 9 = 31 for it. The cut entry is second here although it was added first.
    EXPECT_EQ(history[1]->deviceName.size(), 31);
    EXPECT_EQ(recorder.added.size(), 1u);
}

TEST_F(Kivo470Test, SppAlertStillShowsWhenTheAttemptThatFoundTheLinkMadeNoHeadset) {
    // The open link belongs to a headset whose name is not a Parlon2's; the history knows a Parlon2.
    auto kivo = std::make_shared<SimDongle>(DongleType::Kivo470A, QStringLiteral("K470-1"));
    link = SimHeadsetLink::install(kivo);
    link->sppOpen = true;
    // The trailing space keeps the connected headset from being accepted, while the entry added
    // next has an accepted name and makes the alert due.
    link->addHeadsetToHistory(QStringLiteral("Parlon2 by Tarvo "));
    link->history.push_back({1, false, QByteArray::fromHex("0102030405AA"), QStringLiteral("Parlon2 by Tarvo")});
    kivo->setHeadset(std::make_shared<SimHeadsetMZK>());
    sim.plug(kivo);
    dongleSim = kivo;
    advance(5);
    EXPECT_EQ(alerts, 0);  // the attempt found the link: success so far
    EXPECT_EQ(link->sppTableRequests, 1);
    advance(10);           // its own failure report 12 s after it began
    EXPECT_EQ(alerts, 1);
    // The extra time shows that the alert is not repeated.
    advance(30);
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(model<Dongle470>()->headset());
}

TEST_F(Kivo470Test, SppRequestsAnsweredWithoutAResultAreAccepted) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    dongleSim = plug470(parlon2, QStringLiteral("Parlon2 by Tarvo"), false);
    link->repliesWithoutResult = true;
    // These calls go through the dongle model, so the test does not wait for a headset.
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle470>() != nullptr; }));
    std::optional<bool> connected;
    model<Dongle470>()->sppConnect(QStringLiteral("112233AABBCC"), [&](bool ok) { connected = ok; });
    advance(0.5);
    EXPECT_EQ(connected, true);
    link->repliesWithoutResult = false;
    // The reply now carries a result, and that result is a refusal, which has to reach the caller
    // as false.
    link->acceptSppConnect = false;
    connected.reset();
    model<Dongle470>()->sppConnect(QStringLiteral("112233AABBCC"), [&](bool ok) { connected = ok; });
    advance(0.5);
    EXPECT_EQ(connected, false);
}

#include "Dongle/ModelTestFixture.h"

#include "DeviceCenter/Headset/Headset_JWNKTQ.h"

namespace {
QByteArray h(const char* hex) { return QByteArray::fromHex(hex); }
} // namespace

class JWNKTQTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        sim3 = std::make_shared<SimHeadsetJWNKTQ>(dialon);
        sim3->silentBattery = silentBattery;
        headset = bringUp<Headset_JWNKTQ>(sim3, dialon ? "R830" : "R480", dialon ? QStringLiteral("Dialon") : QStringLiteral("Parlon3"));
        ASSERT_TRUE(headset);
    }
    // The last request the simulated headset saw.
    SimHeadsetJWNKTQ::Seen last() const { return sim3->seen.back(); }
    // Battery reads waiting in the dongle's queue (written or waiting on an identical one).
    std::size_t queuedBatteryReads() {
        std::size_t n = 0;
        for (const auto& c : model<Dongle480>()->commandManager()->commands()) {
            auto tlv = std::dynamic_pointer_cast<TLVCommand>(c);
            if (tlv && tlv->tag1() == 2 && tlv->tag2() == 3) ++n;
        }
        return n;
    }
    // The headset answers again with `step`: the read under way sets its level. Returns the reads
    // seen by then.
    int answerBattery(quint8 step) {
        sim3->silentBattery = false;
        sim3->batteryStep = step;
        advance(2);
        EXPECT_DOUBLE_EQ(headset->batteryLevel(), (step + 1) * 10.0);
        return sim3->batteryReads;
    }
    // Over `seconds`, a silent headset is asked again as each read's second runs out.
    void expectOneReadASecond(int seconds) {
        const int before = sim3->batteryReads;
        advance(seconds);
        EXPECT_GE(sim3->batteryReads - before, seconds * 9 / 10);
        EXPECT_LE(sim3->batteryReads - before, seconds);
    }

    bool dialon = true;
    bool silentBattery = false;   // the headset leaves its battery reads unanswered from the start
    std::shared_ptr<SimHeadsetJWNKTQ> sim3;
    std::shared_ptr<Headset_JWNKTQ> headset;
};

TEST_F(JWNKTQTest, ValueSettingsRoundTripWithTheirWireValues) {
    struct Case {
        const char* name;
        std::function<void(std::function<void(int)>)> set;
        std::function<void(std::function<void(int)>)> get;
        quint32 tag;
        QByteArray sent;
        int expected;
    } cases[] = {
        {"language 3", [&](auto c) { headset->setHeadsetLanaguage(3, c); }, [&](auto c) { headset->getDeviceLanguage(c); }, 2, h("03000000"), 3},
        {"volume high", [&](auto c) { headset->setDeviceAlertSoundLevel(0, c); }, [&](auto c) { headset->getDeviceAlertSoundLevel(c); }, 21, h("01000000"), 0},
        {"volume low", [&](auto c) { headset->setDeviceAlertSoundLevel(2, c); }, [&](auto c) { headset->getDeviceAlertSoundLevel(c); }, 21, h("02000000"), 2},
        {"sleep 120", [&](auto c) { headset->setDeviceSleepTime(3, c); }, [&](auto c) { headset->getDeviceSleepTime(c); }, 27, h("78000000"), 3},
        {"sleep never", [&](auto c) { headset->setDeviceSleepTime(7, c); }, [&](auto c) { headset->getDeviceSleepTime(c); }, 27, h("00000000"), 7},
        {"prompts off", [&](auto c) { headset->setDeviceAlertSoundType(false, 0, c); }, [&](auto c) { headset->getDeviceAlertSoundType(c); }, 28, h("01000000"), 2},
        {"prompt tone", [&](auto c) { headset->setDeviceAlertSoundType(true, 1, c); }, [&](auto c) { headset->getDeviceAlertSoundType(c); }, 28, h("00000100"), 1},
        {"prompt voice", [&](auto c) { headset->setDeviceAlertSoundType(true, 0, c); }, [&](auto c) { headset->getDeviceAlertSoundType(c); }, 28, h("00000000"), 0},
    };
    for (const auto& c : cases) {
        std::optional<int> setReply, getReply;
        c.set([&](int v) { setReply = v; });
        advance(0.3);
        EXPECT_EQ(last().tag1, 1u) << c.name;
        EXPECT_EQ(last().tag2, c.tag) << c.name;
        EXPECT_EQ(last().value, c.sent) << c.name;
        c.get([&](int v) { getReply = v; });
        advance(0.3);
        EXPECT_EQ(setReply, c.expected) << c.name;
        EXPECT_EQ(getReply, c.expected) << c.name;
    }
}

TEST_F(JWNKTQTest, SwitchSettingsRoundTrip) {
    using Set = void (Headset_JWNKTQ::*)(bool, std::function<void(bool)>);
    using Get = void (Headset_JWNKTQ::*)(std::function<void(bool)>);
    struct Case {
        Set set;
        Get get;
        quint32 tag;
    } cases[] = {
        {&Headset_JWNKTQ::setDeviceEnableKeyClickSound, &Headset_JWNKTQ::getDeviceEnableKeyClickSound, 22},
        {&Headset_JWNKTQ::setDeviceEnableAutoRejectCalls, &Headset_JWNKTQ::getDeviceEnableAutoRejectCalls, 23},
        {&Headset_JWNKTQ::setDeviceBusylightCalls, &Headset_JWNKTQ::getDeviceBusylightCalls, 24},
        {&Headset_JWNKTQ::setDeviceEnableMicrophoneMuteReminder, &Headset_JWNKTQ::getDeviceEnableMicrophoneMuteReminder, 25},
        {&Headset_JWNKTQ::setDeviceEnableComputerAudioPriority, &Headset_JWNKTQ::getDeviceEnableComputerAudioPriority, 26},
    };
    for (const auto& c : cases) {
        for (bool on : {true, false}) {
            std::optional<bool> setReply, getReply;
            (headset.get()->*c.set)(on, [&](bool v) { setReply = v; });
            advance(0.3);
            EXPECT_EQ(last().tag2, c.tag);
            EXPECT_EQ(last().value, QByteArray(1, on ? '\x01' : '\0'));
            (headset.get()->*c.get)([&](bool v) { getReply = v; });
            advance(0.3);
            EXPECT_EQ(setReply, on) << c.tag;
            EXPECT_EQ(getReply, on) << c.tag;
        }
    }
}

TEST_F(JWNKTQTest, EqAndMultipointAndPairingOperations) {
    std::optional<bool> ok;
    std::optional<EQMode2> mode;
    headset->setHeadsetEQ(EQMode2::vocal, [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(last().tag2, 14u);
    EXPECT_EQ(last().value, h("0200000000000000"));
    headset->getHeadsetEQ([&](EQMode2 m) { mode = m; });
    advance(0.3);
    EXPECT_EQ(ok, true);
    EXPECT_EQ(mode, EQMode2::vocal);

    std::optional<StatusCode> status;
    std::optional<bool> multipoint;
    std::optional<std::pair<bool, bool>> mutConn;
    headset->openMultipointPairingState([&](StatusCode s) { status = s; });
    headset->getmultipointPairingState([&](bool v) { multipoint = v; });
    headset->getDeviceMutConn([&](bool a, bool b) { mutConn = std::make_pair(a, b); });
    advance(0.5);
    EXPECT_EQ(status, StatusCode::success);
    EXPECT_EQ(multipoint, true);
    EXPECT_EQ(mutConn, std::make_pair(true, true));
    headset->closeMultipointPairingState(QStringLiteral("A1B2C3D4E5F6"), [&](StatusCode s) { status = s; });
    advance(0.3);
    EXPECT_EQ(last().value, h("A1B2C3D4E5F6"));
    headset->getmultipointPairingState([&](bool v) { multipoint = v; });
    advance(0.3);
    EXPECT_EQ(multipoint, false);

    headset->deleteDevice(QStringLiteral("112233AABBCC"), [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(last().tag2, 9u);
    EXPECT_EQ(last().value, h("112233AABBCC0000"));
    EXPECT_EQ(ok, true);
    headset->bluetoothConnection(true, QStringLiteral("112233AABBCC"), [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(last().tag2, 11u);
    EXPECT_EQ(ok, true);
    headset->bluetoothConnection(false, QStringLiteral("112233AABBCC"), [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(last().tag2, 12u);
    EXPECT_EQ(last().value, h("112233AABBCC"));

    headset->setHeadsetEnterPairing([&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(ok, true);
    EXPECT_TRUE(sim3->pairingMode);
    headset->setHeadsetLeavePairing([&](StatusCode s) { status = s; });
    std::optional<int> volume;
    headset->setControlPlayTestAudio(2, [&](int v) { volume = v; });
    advance(0.3);
    EXPECT_FALSE(sim3->pairingMode);
    EXPECT_EQ(volume, 2);

    // A failing headset: every status reaches the caller as failure or false.
    sim3->replyStatus = 0x01;
    headset->setFactoryReset([&](StatusCode s) { status = s; });
    headset->setHeadsetEQ(EQMode2::standard, [&](bool v) { ok = v; });
    advance(0.3);
    EXPECT_EQ(status, StatusCode::failure);
    EXPECT_EQ(ok, false);
}

TEST_F(JWNKTQTest, ChargingAndCallingQueries) {
    std::optional<bool> charging, calling;
    sim3->charging = true;
    sim3->calling = true;
    headset->getDeviceChargingStatus([&](bool v) { charging = v; });
    headset->getDeviceCallingStatus([&](bool v) { calling = v; });
    advance(0.3);
    EXPECT_EQ(charging, true);
    EXPECT_EQ(calling, true);
    sim3->charging = false;
    sim3->calling = false;
    headset->getDeviceChargingStatus([&](bool v) { charging = v; });
    headset->getDeviceCallingStatus([&](bool v) { calling = v; });
    advance(0.3);
    EXPECT_EQ(charging, false);
    EXPECT_EQ(calling, false);
}

TEST_F(JWNKTQTest, OutOfRangeIndexesSendNothing) {
    const int before = sim3->requests;
    bool called = false;
    headset->setHeadsetLanaguage(7, [&](int) { called = true; });
    headset->setDeviceSleepTime(8, [&](int) { called = true; });
    headset->setDeviceAlertSoundLevel(3, [&](int) { called = true; });
    advance(0.5);
    EXPECT_EQ(sim3->requests - before, 0);
    EXPECT_FALSE(called);
}

TEST_F(JWNKTQTest, DialonFollowsPushedBatteryAndCharging) {
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 80.0);
    int changes = 0;
    headset->batteryChangeBlock = [&changes] { ++changes; };
    struct Step {
        quint8 step;
        double level;
        int notificationsAfter;
    } steps[] = {{2, 30, 0}, {1, 20, 1}, {1, 20, 1}, {0, 10, 2}, {9, 100, 2}, {0, 10, 3}};
    for (const auto& s : steps) {
        SimHeadsetJWNKTQ::pushBattery(*dongleSim, s.step);
        advance(1.5);
        EXPECT_DOUBLE_EQ(headset->batteryLevel(), s.level);
        EXPECT_EQ(notifications.size(), s.notificationsAfter) << int(s.step);
    }
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(notifications.value(0), QStringLiteral("Low battery"));
    // A malformed step is not a level.
    dongleSim->pushTLV(0x15, 3, 3, h("0A00"));
    advance(1.5);
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 10.0);

    SimHeadsetJWNKTQ::pushCharging(*dongleSim, true);
    advance(0.2);
    EXPECT_TRUE(headset->isCharging());
    SimHeadsetJWNKTQ::pushCharging(*dongleSim, true);
    advance(0.2);
    EXPECT_EQ(changes, 8);  // an equal value still tells the tile
    SimHeadsetJWNKTQ::pushCharging(*dongleSim, false);
    advance(0.2);
    EXPECT_FALSE(headset->isCharging());
}

class SilentBatteryDialonTest : public JWNKTQTest {
protected:
    void SetUp() override {
        silentBattery = true;
        JWNKTQTest::SetUp();
    }
};

// The Dialon reads its battery once at start; a read it leaves unanswered is sent again each second
// for as long as it stays silent, and its answer ends the repeats.
TEST_F(SilentBatteryDialonTest, AsksEverySecondUntilTheHeadsetAnswers) {
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), -1.0);
    expectOneReadASecond(10);
    expectOneReadASecond(30);
    EXPECT_LE(queuedBatteryReads(), 1u);
    const int answered = answerBattery(4);
    advance(120);
    EXPECT_EQ(sim3->batteryReads, answered);
    // A headset that goes silent again is not asked: the Dialon reports its battery itself.
    sim3->silentBattery = true;
    advance(30);
    EXPECT_EQ(sim3->batteryReads, answered);
}

TEST_F(JWNKTQTest, DialonLinkStatusReachesBothCallbacks) {
    QStringList fixed, card;
    headset->bluetoothConnectFixedChangeBlock = [&](const QString& a, bool c, const QString& n) {
        fixed << a + (c ? QStringLiteral("+") : QStringLiteral("-")) + n;
    };
    headset->bluetoothConnectChangeBlock = [&](const QString& a, bool, const QString&) { card << a; };
    SimHeadsetJWNKTQ::pushLink(*dongleSim, h("112233AABBCC"), true, QByteArray("Desk"));
    advance(0.2);
    EXPECT_EQ(fixed, QStringList{QStringLiteral("112233AABBCC+Desk")});
    EXPECT_EQ(card, QStringList{QStringLiteral("112233AABBCC")});
}

TEST_F(JWNKTQTest, HistoryOfTwelveEntriesArrivesInSeveralPackets) {
    sim3->history.clear();
    sim3->history.push_back({0, h("0102030405AA"), true, QStringLiteral("Kivo480 other")});
    sim3->history.push_back({1, h("A1B2C3D4E5F6"), true, QStringLiteral("Kivo480")});
    for (int i = 2; i < 12; ++i)
        sim3->history.push_back({quint8(i), QByteArray(5, char(i)) + QByteArray(1, '\x01'), false, QStringLiteral("Phone %1").arg(i)});
    std::optional<bool> changed;
    headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(1);
    ASSERT_EQ(changed, true);
    const auto list = headset->deviceHistoryPairedList();
    ASSERT_EQ(list.size(), 12u);
    // Read with its own dongle's entry first.
    EXPECT_EQ(list[0]->bluetoothAddress, QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_EQ(list[11]->deviceName, QStringLiteral("Phone 11"));
    EXPECT_TRUE(headset->deviceHistoryUpdatedTime());

    // The same list again is no change, even though the reading order differs from the stored one.
    changed.reset();
    headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(1);
    EXPECT_EQ(changed, false);

    // A failed read (refused, or unreadable) is no answer: the stored list and its time stamp stay,
    // and the refresh does not complete; the command simply times out.
    const auto stamp = headset->deviceHistoryUpdatedTime();
    const auto stored = headset->deviceHistoryPairedList();
    for (const std::optional<QByteArray>& reply : {std::optional<QByteArray>(), std::optional<QByteArray>(h("00"))}) {
        sim3->replyStatus = reply ? 0x00 : 0x01;
        sim3->historyReply = reply;
        changed.reset();
        headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
        advance(10);
        EXPECT_FALSE(changed.has_value());
        EXPECT_TRUE(HistoryPairDevice::listsEqual(headset->deviceHistoryPairedList(), stored));
        EXPECT_EQ(headset->deviceHistoryUpdatedTime(), stamp);
    }
}

TEST_F(JWNKTQTest, HistoryNameLongerThanItsRecordIsKeptCut) {
    sim3->history.clear();
    sim3->history.push_back({0, h("A1B2C3D4E5F6"), true, QStringLiteral("Kivo480")});
    const QString longName = QStringLiteral("A phone with a name far longer than a record holds");
    sim3->history.push_back({1, h("0102030405AA"), false, longName});
    std::optional<bool> changed;
    headset->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(1);
    ASSERT_EQ(changed, true);
    const auto list = headset->deviceHistoryPairedList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->deviceName, longName.left(31));
}

class Parlon3Test : public JWNKTQTest {
protected:
    void SetUp() override {
        dialon = false;
        JWNKTQTest::SetUp();
    }
};

TEST_F(Parlon3Test, PollsTheBatteryEveryMinuteAndStopsAfterDestroy) {
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 80.0);
    sim3->batteryStep = 4;
    advance(61);
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 50.0);

    // A failed read is no level and raises no notification.
    sim3->batteryStep.reset();
    advance(60);
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 50.0);
    EXPECT_TRUE(notifications.isEmpty());

    // A silent headset is asked again each time a read goes a second unanswered, and the minute's
    // poll takes the repeats over instead of adding a second series: one read a second at most.
    sim3->silentBattery = true;
    advance(61);   // the next poll's read goes unanswered
    expectOneReadASecond(10);
    advance(185);   // three more polls
    // Between two repeats one read waits in the queue, two for the second after a poll.
    for (int i = 0; i < 12; ++i) {
        advance(0.25);
        EXPECT_LE(queuedBatteryReads(), 2u);
    }
    expectOneReadASecond(10);
    // An answer ends the repeats: only the poll asks again.
    const int answered = answerBattery(6);
    advance(50);
    EXPECT_LE(sim3->batteryReads - answered, 1);

    // No Parlon3 listener sits in the queue.
    for (const auto& c : model<Dongle480>()->commandManager()->commands()) {
        auto tlv = std::dynamic_pointer_cast<TLVCommand>(c);
        if (tlv) {
            EXPECT_NE(tlv->tag1(), 3u);
        }
    }

    // After the dongle lets go of the headset nothing polls it any more.
    model<Dongle480>()->loseSPPConnect();
    advance(1);
    const int after = sim3->batteryReads;
    advance(300);
    EXPECT_EQ(sim3->batteryReads, after);
}

/*
 * Runs the Dongle480 model against a simulated dongle and headset link under a controlled clock.
 * Plugging in a simulated dongle makes the model appear; it then learns the headset's type from
 * the device cache or by asking the dongle, gets the SPP link opened if necessary, and creates the
 * matching headset object. The tests follow that path through its normal, late, refused and
 * unknown cases, then the removal of the headset, and finally the dongle's own commands, listeners
 * and paired history. The fixture's link holds the simulated replies and request counters, and its
 * recorder collects the added and removed headsets. Progress needs advance or advanceUntil, so
 * replies and delays must be given time before a check.
 */
#include "Dongle/ModelTestFixture.h"

#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Stability/Logger.h"
#include "support/TestAccess.h"

#include <algorithm>

namespace {
// The address under which the simulated headset is reported, in the upper-case hex form without
// separators that the model and the device cache use as key.
QString kHeadset = QStringLiteral("112233AABBCC");
}

// With the SPP link already open the headset is created without a single connect request. The long
// wait afterwards proves that the second start-up attempt finds the existing headset and does not
// add another.
TEST_F(ModelTest, Kivo480WithOpenSppLinkCreatesTheHeadsetOnce) {
    auto parlon3 = std::make_shared<SimHeadsetJWNKTQ>(false);
    dongleSim = plug480(parlon3, "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }));
    advance(25);  // let both start-up attempts and their retries finish
    auto dongle = model<Dongle480>();
    auto headset = std::dynamic_pointer_cast<Headset_JWNKTQ>(dongle->headset());
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->headsetType(), HeadsetType::JWN);
    EXPECT_EQ(headset->headsetName(), QStringLiteral("Parlon3"));
    EXPECT_EQ(headset->bluetoothAddress(), kHeadset);
    EXPECT_EQ(recorder.added.size(), 1u);
    EXPECT_EQ(DeviceCache::shared().getHeadsetType(kHeadset), HeadsetType::JWN);
    EXPECT_EQ(DeviceCache::shared().getHeadsetName(kHeadset), QStringLiteral("Parlon3"));
    EXPECT_EQ(link->sppConnectRequests, 0);
    EXPECT_EQ(alerts, 0);
    // The dongle's own values were read at start.
    EXPECT_EQ(dongle->versionName(), QStringLiteral("1.0.0"));
    EXPECT_EQ(dongle->bluetoothAddress(), QStringLiteral("A1B2C3D4E5F6"));
    // The headset read its start-up state.
    EXPECT_EQ(headset->hedsetVersion(), QStringLiteral("1.2.3"));
    EXPECT_DOUBLE_EQ(headset->batteryLevel(), 80.0);
    // The device face and the list order.
    EXPECT_EQ(dongle->deviceType(), DeviceType::dongle480);
    EXPECT_EQ(dongle->deviceNameImage(), QStringLiteral("KIVO480_name"));
    EXPECT_EQ(dongle->deviceClassType(), DeviceClassType::dongle);
    // The headset and its dongle are listed as two separate devices, and sorting puts the headset
    // ahead of the dongle it is connected through.
    const DeviceList devices = DongleDevice::connectedDevices();
    ASSERT_EQ(devices.size(), 2u);
    const DeviceList ordered = sortDeviceOrderByRule(devices);
    EXPECT_EQ(ordered[0], std::static_pointer_cast<DeviceProtocol>(headset));
    EXPECT_EQ(ordered[1], DongleDevice::asDevice(dongle));
}

// Here the link is closed, so the model must send a connect request first and create the headset
// once the dongle reports the link as open.
TEST_F(ModelTest, Kivo480WithClosedSppLinkConnectsAndCreatesOnTheReport) {
    auto dialon = std::make_shared<SimHeadsetJWNKTQ>(true);
    dongleSim = plug480(dialon, "R830", QStringLiteral("Dialon KTQ"), false);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }));
    advance(25);
    auto headset = model<Dongle480>()->headset();
    ASSERT_TRUE(std::dynamic_pointer_cast<Headset_JWNKTQ>(headset));
    EXPECT_EQ(headset->headsetType(), HeadsetType::KTQ);
    ASSERT_GE(link->sppConnectRequests, 1);
    // This headset family is reached through service 0xFEF0; the Parlon2 tests below expect 0x1101
    // instead.
    EXPECT_EQ(link->sppConnectUuids.front(), 0xFEF0);
    EXPECT_EQ(link->sppConnectAddresses.front(), QByteArray::fromHex("112233AABBCC"));
    EXPECT_EQ(recorder.added.size(), 1u);
    // The fallback finds the headset and sends nothing more.
    const int requests = link->sppConnectRequests;
    advance(30);
    EXPECT_EQ(link->sppConnectRequests, requests);
}

// The dongle is set up by hand because the Bluetooth state has to be off before it is plugged in.
// The 30 seconds let the start-up attempts run out, so the headset that appears later can only
// come from the status report.
TEST_F(ModelTest, BluetoothConnectedLaterStartsTheSppAttempts) {
    auto parlon3 = std::make_shared<SimHeadsetJWNKTQ>(false);
    auto kivo = std::make_shared<SimDongle>(DongleType::Kivo480A, QStringLiteral("K480-late"));
    link = SimHeadsetLink::install(kivo);
    link->bluetoothConnected = false;
    link->sppOpen = true;
    kivo->setHeadset(parlon3);
    sim.plug(kivo);
    advance(30);
    ASSERT_TRUE(model<Dongle480>());
    EXPECT_FALSE(model<Dongle480>()->headset());
    EXPECT_TRUE(recorder.added.empty());

    link->pushBluetoothStatus(true);
    // The attempt does not follow the report at once: after 0.9 seconds there is still no headset,
    // and it has to appear within the next 5.
    advance(0.9);
    EXPECT_FALSE(model<Dongle480>()->headset());
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>()->headset() != nullptr; }, 5));
    EXPECT_EQ(model<Dongle480>()->headset()->headsetType(), HeadsetType::JWN);
    EXPECT_EQ(recorder.added.size(), 1u);
}

// When connect requests are refused, no headset is created and the attempts end in a check of the
// paired history, which raises the alert because a known headset is listed there as connected.
TEST_F(ModelTest, SppLinkNeverOpeningEndsInTheDeviceCheck) {
    auto parlon3 = std::make_shared<SimHeadsetJWNKTQ>(false);
    dongleSim = plug480(parlon3, "R480", QStringLiteral("PARL3 Tarvo"), false);
    link->acceptSppConnect = false;
    advance(60);
    ASSERT_TRUE(model<Dongle480>());
    EXPECT_FALSE(model<Dongle480>()->headset());
    // The history shows a connected Parlon3: the SPP error sheet is asked for.
    EXPECT_GE(alerts, 1);
}

// A request that is accepted without the link coming up must not be repeated forever.
TEST_F(ModelTest, SppFallbackIsBoundedAndNeverSentWithoutAddress) {
    auto parlon3 = std::make_shared<SimHeadsetJWNKTQ>(false);
    dongleSim = plug480(parlon3, "R480", QStringLiteral("Parlon3"), false);
    link->sppOpensOnConnect = false;  // accepted, but the link never comes up
    advance(120);
    const int requests = link->sppConnectRequests;
    EXPECT_GE(requests, 2);
    // The limit is tied to maxSppFallbacks, so changing that constant moves the bound along with
    // it.
    EXPECT_LE(requests, 2 + Dongle480::maxSppFallbacks + 1);
    // A second wait of equal length adds no request, which shows that the retries have stopped and
    // are not just slow.
    advance(120);
    EXPECT_EQ(link->sppConnectRequests, requests);
    for (const auto& address : link->sppConnectAddresses) EXPECT_EQ(address, QByteArray::fromHex("112233AABBCC"));
    EXPECT_FALSE(model<Dongle480>()->headset());
}

// The reply "XYZ" matches no headset type. The attempt ends there although the SPP link is open,
// so there is no connect request, no alert and no cache entry.
TEST_F(ModelTest, UnknownHeadsetOnlyLogsTheDeviceCheck) {
    auto parlon3 = std::make_shared<SimHeadsetJWNKTQ>(false);
    dongleSim = plug480(parlon3, "XYZ", QStringLiteral("Some phone"), true);
    advance(60);
    EXPECT_FALSE(model<Dongle480>()->headset());
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(link->sppConnectRequests, 0);
    // The attempt stops at the unknown type: nothing is created, so nothing is cached.
    EXPECT_FALSE(DeviceCache::shared().getHeadsetName(kHeadset));
    // Creating a headset of type Invalid makes and announces none, yet still records the address.
    model<Dongle480>()->createHeadset(kHeadset, HeadsetType::Invalid, QStringLiteral("x"));
    EXPECT_FALSE(model<Dongle480>()->headset());
    EXPECT_EQ(DeviceCache::shared().getHeadsetType(kHeadset), HeadsetType::Invalid);
    EXPECT_EQ(DeviceCache::shared().getHeadsetName(kHeadset), QStringLiteral("x"));
    EXPECT_TRUE(recorder.added.empty());
}

// A headset connecting later is looked up by its address: a type found in the device cache is taken
// as it is, Invalid too, and the dongle is not asked.
TEST_F(ModelTest, ACachedInvalidTypeIsTakenWithoutAskingTheDongle) {
    // Put in the cache before the dongle is plugged in, so the lookup by address finds this entry
    // first, although the simulated dongle would have a usable type to report.
    DeviceCache::shared().addDevice(kHeadset, HeadsetType::Invalid, QStringLiteral("Parlon3"));
    auto kivo = std::make_shared<SimDongle>(DongleType::Kivo480A, QStringLiteral("K480-cached"));
    link = SimHeadsetLink::install(kivo);
    link->bluetoothConnected = false;
    link->sppOpen = true;
    kivo->setHeadset(std::make_shared<SimHeadsetJWNKTQ>(false));
    sim.plug(kivo);
    advance(30);
    ASSERT_TRUE(model<Dongle480>());
    // Set to zero after start-up, so that only type queries caused by the Bluetooth report are
    // counted.
    link->typeRequests = 0;
    link->pushBluetoothStatus(true);
    advance(30);
    EXPECT_EQ(link->typeRequests, 0);
    EXPECT_FALSE(model<Dongle480>()->headset());
    EXPECT_TRUE(recorder.added.empty());
    EXPECT_EQ(DeviceCache::shared().getHeadsetType(kHeadset), HeadsetType::Invalid);
}

// Each SPP attempt logs the type it found: its name and a blank, then "/未连接设备" for a type
// that is none of the headsets.
TEST_F(ModelTest, EachSppAttemptLogsTheHeadsetTypeItFound) {
    // Pairs the dongle's reply to the type query with the exact log text expected for it, trailing
    // blank included.
    struct Case {
        const char* typeReply;
        const char* line;
    };
    const Case cases[] = {
        {"R480", "1.当前耳机类型:JWN "},
        {"XYZ", "1.当前耳机类型:Invalid /未连接设备"},
    };
    for (const Case& c : cases) {
        // Each case asks for the type afresh: the device cache would answer for a known address.
        Platform::UserDefaults::standard().remove(QStringLiteral("deviceCache"));
        // Both steps are needed: removing the stored value leaves the shared cache object with its
        // entries in memory, and dropping only the object would let a new one load them again.
        TestAccess::dropSharedDeviceCache();
        QStringList lines;
        // The closure writes to a list that belongs to this pass of the loop, so it has to be
        // removed before the pass ends.
        Logger::share().setStoreClosure([&lines](const LogEntity& e) {
            const qsizetype at = e.content.indexOf(QStringLiteral(" - 1.当前耳机类型:"));
            // Skips the three characters of " - ", so the kept text starts at "1." and can be
            // compared as a whole.
            if (at >= 0) lines << e.content.mid(at + 3);
        });
        auto parlon3 = std::make_shared<SimHeadsetJWNKTQ>(false);
        dongleSim = plug480(parlon3, c.typeReply, QStringLiteral("Parlon3"), true);
        const bool logged = advanceUntil([&lines] { return !lines.isEmpty(); });
        // Taken out before the assertion below, which would leave the test at once and keep a
        // closure pointing at a destroyed list.
        Logger::share().setStoreClosure(nullptr);
        ASSERT_TRUE(logged) << c.typeReply;
        EXPECT_EQ(lines.front(), QString::fromUtf8(c.line)) << c.typeReply;
        // Unplugged, with a second for the removal to run, so that the next case starts with a new
        // dongle.
        sim.unplug(dongleSim);
        advance(1);
    }
}

// Removal waits a moment after the link is lost: the headset is still there after 0.2 seconds and
// gone after 0.7. It must be reported once, with its destroy event run once.
TEST_F(ModelTest, LosingTheHeadsetLinkRemovesTheHeadset) {
    auto headset = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(true), "480", QStringLiteral("Dialon"));
    ASSERT_TRUE(headset);
    int destroyed = 0;
    headset->headsetDestroyEvent = [&destroyed] { ++destroyed; };
    link->pushBluetoothStatus(false);
    advance(0.2);
    EXPECT_TRUE(model<Dongle480>()->headset());
    advance(0.5);
    EXPECT_FALSE(model<Dongle480>()->headset());
    ASSERT_EQ(recorder.removed.size(), 1u);
    EXPECT_EQ(recorder.removed.front(), headset);
    EXPECT_EQ(destroyed, 1);
    // The test still holds the headset object, so this checks that the link back to the dongle is
    // cleared and not merely that the object is gone.
    EXPECT_FALSE(headset->dongle());
    // None of the Dialon's listeners stay in the dongle's queue.
    advance(1);
    for (const auto& command : model<Dongle480>()->commandManager()->commands()) {
        auto tlv = std::dynamic_pointer_cast<TLVCommand>(command);
        // A command of another type would escape the tag check below, so the queue is required to
        // hold TLV commands only.
        ASSERT_TRUE(tlv);
        EXPECT_NE(tlv->tag1(), 3u);
    }
}

// The service in the report decides whether it concerns the headset: a link-down for 0x1101 leaves
// a Parlon3 alone, while the same report for 0xFEF0 removes it.
TEST_F(ModelTest, SppLinkDownReportDropsTheHeadset) {
    auto headset = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"));
    ASSERT_TRUE(headset);
    // A Common-service report is ignored while a Parlon3 is connected.
    link->pushSppStatus(false, 0x1101);
    advance(1);
    EXPECT_TRUE(model<Dongle480>()->headset());
    link->pushSppStatus(false, 0xFEF0);
    advance(1);
    EXPECT_FALSE(model<Dongle480>()->headset());
    EXPECT_EQ(recorder.removed.size(), 1u);
}

// A Parlon2 must be asked for through 0x1101 from the first request on, since its headset object
// is only created once that link is open.
TEST_F(ModelTest, Parlon2BehindKivo480UsesTheCommonService) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    // The length is given explicitly to keep the two trailing zero bytes, which a plain literal
    // would lose at the first zero. The type must be recognised despite this padding.
    dongleSim = plug480(parlon2, QByteArray("470\0\0", 5), QStringLiteral("Parlon2 by Tarvo"), false);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }, 20));
    EXPECT_TRUE(std::dynamic_pointer_cast<Headset_MZK>(model<Dongle480>()->headset()));
    ASSERT_FALSE(link->sppConnectUuids.empty());
    EXPECT_EQ(link->sppConnectUuids.front(), 0x1101);
}

// With no entries in the SPP table there is nothing to read a service from, so it has to follow
// from the headset type. The link is kept from opening so that repeated requests are covered as
// well.
TEST_F(ModelTest, EmptySppTableForParlon2AsksWithTheCommonService) {
    auto parlon2 = std::make_shared<SimHeadsetMZK>();
    dongleSim = plug480(parlon2, "470", QStringLiteral("Parlon2 by Tarvo"), false);
    link->sppTableEmpty = true;
    link->sppOpensOnConnect = false;
    advance(8);
    ASSERT_FALSE(link->sppConnectUuids.empty());
    for (quint16 uuid : link->sppConnectUuids) EXPECT_EQ(uuid, 0x1101);
}

// The type learned in the first run must survive on disk and spare the next run the query to the
// dongle.
TEST_F(ModelTest, CachedTypeSkipsTheTypeQueryAcrossARestart) {
    const QString file = Platform::UserDefaults::standard().filePath();
    {
        auto headset = bringUp<Headset_JWNKTQ>(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"));
        ASSERT_TRUE(headset);
        EXPECT_GE(link->typeRequests, 1);
    }
    // Written out before the settings object is replaced, because the new one knows only what is
    // in the file.
    Platform::UserDefaults::standard().sync();
    sim.unplug(dongleSim);
    advance(1);
    // A restart: a new UserDefaults on the same file, a new cache.
    Platform::UserDefaults::resetStandard(file);
    TestAccess::dropSharedDeviceCache();
    // Read before any dongle is plugged in again, so the answer can only come from the stored
    // file.
    EXPECT_EQ(DeviceCache::shared().getHeadsetType(kHeadset), HeadsetType::JWN);

    auto again = plug480(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }));
    // The first run needed at least one type query; this one creates the headset from the cached
    // type with none.
    EXPECT_EQ(link->typeRequests, 0);
    EXPECT_EQ(model<Dongle480>()->headset()->headsetName(), QStringLiteral("Parlon3"));
}

TEST_F(ModelTest, DongleSettingsRoundTrip) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() != nullptr; }));
    auto dongle = model<Dongle480>();
    // Couples each setter with its getter so that all three settings go through the same steps.
    struct Case {
        std::function<void(bool, std::function<void(bool)>)> set;
        std::function<void(std::function<void(bool)>)> get;
    } cases[] = {
        {[&](bool on, auto c) { dongle->setAutoSearchConnect(on, c); }, [&](auto c) { dongle->getAutoSearchConnectStatus(c); }},
        {[&](bool on, auto c) { dongle->setRemoteControl(on, c); }, [&](auto c) { dongle->getRemoteControlStatus(c); }},
        {[&](bool on, auto c) { dongle->setRingtone(on, c); }, [&](auto c) { dongle->getRingtoneStatus(c); }},
    };
    for (auto& c : cases) {
        // Both values are tried, so a getter that always gave the same answer would fail one of
        // the passes.
        for (bool on : {true, false}) {
            std::optional<bool> setReply, getReply;
            c.set(on, [&](bool v) { setReply = v; });
            // Sent right after the set request without waiting for its reply, so the check also
            // relies on the dongle handling the two in order.
            c.get([&](bool v) { getReply = v; });
            advance(0.5);
            EXPECT_EQ(setReply, on);
            EXPECT_EQ(getReply, on);
        }
    }
    // The cached auto search follows the set reply.
    dongle->setAutoSearchConnect(true, nullptr);
    advance(0.5);
    EXPECT_EQ(dongle->autoSearchConnectStatus(), true);

    std::optional<bool> accepted;
    dongle->bluetoothConnection(false, QStringLiteral("A1B2C3D4E5F6"), [&](bool ok) { accepted = ok; });
    advance(0.5);
    EXPECT_EQ(accepted, true);
    const auto requests = dongleSim->dongleRequests();
    const auto disconnect = std::find_if(requests.begin(), requests.end(),
                                         [](const SimTLVRequest& r) { return r.tag1 == 16 && r.tag2 == 8; });
    ASSERT_NE(disconnect, requests.end());
    // The six address bytes are followed by two zero bytes, which make up an eight-byte value.
    EXPECT_EQ(disconnect->value, QByteArray::fromHex("A1B2C3D4E5F60000"));
}

// Several callers may listen for scan results, but they share one queued command: two
// registrations still count as one, and both callers receive the same report. Once both tokens are
// removed, the command leaves the queue.
TEST_F(ModelTest, ListenersAreSharedAndRemovable) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() != nullptr; }));
    auto dongle = model<Dongle480>();
    auto scanListeners = [&] {
        int n = 0;
        for (const auto& c : dongle->commandManager()->commands()) {
            auto tlv = std::dynamic_pointer_cast<TLVCommand>(c);
            if (tlv && tlv->tag1() == 18 && tlv->tag2() == 3) ++n;
        }
        return n;
    };
    QStringList a, b;
    const quint64 first = dongle->listenScanResults([&](const QString& address, const QString&) { a << address; });
    const quint64 second = dongle->listenScanResults([&](const QString& address, const QString&) { b << address; });
    advance(0.1);
    EXPECT_EQ(scanListeners(), 1);
    // Six address bytes come first, then 05, then the five letters of the name; the listener must
    // return only the first six bytes as the address.
    dongleSim->pushTLV(0x13, 18, 3, QByteArray::fromHex("A1B2C3D4E5F605") + QByteArray("Hello"));
    advance(0.1);
    EXPECT_EQ(a, QStringList{QStringLiteral("A1B2C3D4E5F6")});
    EXPECT_EQ(b, a);
    dongle->removeListener(first);
    dongle->removeListener(second);
    advance(0.1);
    EXPECT_EQ(scanListeners(), 0);
}

// Sends the dongle's commands back to back and then checks both sides: the reply each callback
// received and, where the layout matters, the bytes that reached the simulated dongle.
TEST_F(ModelTest, DongleCommandSetAgainstTheSimulatedDongle) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() != nullptr; }));
    auto dongle = model<Dongle480>();
    const QString address = QStringLiteral("A1B2C3D4E5F6");
    auto requestFor = [&](quint32 tag1, quint32 tag2) {
        const auto requests = dongleSim->dongleRequests();
        // Searched from the end to get the newest request with these tags, since start-up may have
        // sent the same kind before. If there is none the result is empty, and the checks below
        // read it without testing.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->tag1 == tag1 && it->tag2 == tag2) return std::optional<SimTLVRequest>(*it);
        return std::optional<SimTLVRequest>();
    };

    std::optional<StatusCode> scan, leave;
    std::optional<bool> paired, deleted, disconnected;
    std::optional<bool> reset;
    std::optional<QString> ownAddress, version;
    std::optional<std::vector<SppConnectItem>> table;
    dongle->enterScan([&](StatusCode s) { scan = s; });
    dongle->leaveScan([&](StatusCode s) { leave = s; });
    dongle->pairWithDevice(address, [&](bool v) { paired = v; });
    dongle->deletePairedDevice(address, [&](bool v) { deleted = v; });
    dongle->sppDisconnect(address, 0xFEF0, [&](bool v) { disconnected = v; });
    dongle->factoryReset([&](bool done) { reset = done; });
    dongle->getBluetoothAddress([&](const QString& a) { ownAddress = a; });
    dongle->getVersionInfo([&](const QString& v) { version = v; });
    dongle->getSppConnectionStatus(0x1101, [&](std::vector<SppConnectItem> items) { table = items; });
    advance(1);
    EXPECT_EQ(scan, StatusCode::success);
    EXPECT_EQ(leave, StatusCode::success);
    EXPECT_EQ(paired, true);
    EXPECT_EQ(requestFor(16, 13)->value, QByteArray::fromHex("A1B2C3D4E5F60000"));
    EXPECT_EQ(deleted, true);
    EXPECT_EQ(requestFor(16, 14)->value, QByteArray::fromHex("A1B2C3D4E5F60000"));
    EXPECT_EQ(disconnected, true);
    // The service takes the last two bytes with its low byte first: 0xFEF0 is sent as F0 FE.
    EXPECT_EQ(requestFor(16, 6)->value, QByteArray::fromHex("A1B2C3D4E5F6F0FE"));
    EXPECT_EQ(reset, true);
    EXPECT_EQ(ownAddress, QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_EQ(version, QStringLiteral("1.0.0"));
    const auto all = dongleSim->dongleRequests();
    // The service is again sent low byte first, 0x1101 as 01 11, with two zero bytes after it. The
    // whole list is searched because the model may send status queries for other services too.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const SimTLVRequest& r) {
        return r.tag1 == 17 && r.tag2 == 7 && r.value == QByteArray::fromHex("01110000");
    }));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 1u);
    EXPECT_TRUE(table->front().status);
    EXPECT_EQ(table->front().bluetoothAddress, QStringLiteral("112233AABBCC"));

    QStringList results;
    const quint64 token = dongle->listenPairingResult([&](const QString& a, bool ok) {
        results << a + (ok ? QStringLiteral("+") : QStringLiteral("-"));
    });
    // The byte after the address is the result, where zero means success: 01 gives "-" and 00
    // gives "+". The short third report must not reach the listener.
    dongleSim->pushTLV(0x13, 18, 4, QByteArray::fromHex("A1B2C3D4E5F60100"));
    dongleSim->pushTLV(0x13, 18, 4, QByteArray::fromHex("A1B2C3D4E5F60000"));
    dongleSim->pushTLV(0x13, 18, 4, QByteArray::fromHex("A1B2C3"));  // too short: dropped
    advance(0.5);
    EXPECT_EQ(results, (QStringList{QStringLiteral("A1B2C3D4E5F6-"), QStringLiteral("A1B2C3D4E5F6+")}));
    dongle->removeListener(token);

    // A refused address sends nothing and answers false.
    std::optional<bool> refused;
    // The address is checked before anything is sent, and the callback still runs, so a caller is
    // never left without an answer.
    dongle->pairWithDevice(QStringLiteral("not-an-address"), [&](bool v) { refused = v; });
    advance(0.2);
    EXPECT_EQ(refused, false);
}

// A history too long for one packet must be put together completely and in order. The callback
// tells whether the list changed, so a second fetch of the same entries has to answer false.
TEST_F(ModelTest, DongleHistoryOfTwelveEntriesArrivesInSeveralPackets) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }));
    advance(2);
    auto dongle = model<Dongle480>();
    // Names beyond plain letters come back whole: an emoji outside the first plane, one joined of
    // several, a skin tone, a flag, a letter with a combining mark.
    const QStringList names = {QStringLiteral("Ada's \U0001F4F1"), QStringLiteral("\U0001F469\u200D\U0001F4BB Zoe\u0308"),
                               QStringLiteral("\U0001F44D\U0001F3FD \U0001F1EB\U0001F1F7 \u00E9t\u00E9")};
    // Entries 1 to 3 take the special names and the others a numbered one, for example "Phone 4"
    // for i = 4.
    auto nameOf = [&names](int i) { return i <= names.size() ? names[i - 1] : QStringLiteral("Phone %1").arg(i); };
    // Adds eleven entries to the headset already in the history, twelve in all. The address is
    // built from i, so no two added entries share one.
    for (int i = 1; i < 12; ++i)
        link->history.push_back({quint8(i), false, QByteArray(5, char(i)) + QByteArray(1, '\x07'), nameOf(i)});
    std::optional<bool> changed;
    dongle->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(1);
    ASSERT_EQ(changed, true);
    const auto list = dongle->deviceHistoryPairedList();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0]->deviceName, QStringLiteral("Parlon3"));  // stored back to front, read in order
    EXPECT_TRUE(list[0]->connectedStatus);
    for (int i = 1; i < 12; ++i) EXPECT_EQ(list[i]->deviceName, nameOf(i));
    // Cleared so that the answer of the first fetch cannot be mistaken for that of the second.
    changed.reset();
    dongle->fetchDeviceHistoryPairedList([&](bool c) { changed = c; });
    advance(1);
    EXPECT_EQ(changed, false);
}

// A reply that carries no result value counts as acceptance for these six requests. Comparing with
// true also catches a callback that never ran, because its optional would still be empty.
TEST_F(ModelTest, Kivo480RequestsAnsweredWithoutAResultAreAccepted) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(false), "R480", QStringLiteral("Parlon3"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() != nullptr; }));
    link->repliesWithoutResult = true;
    auto dongle = model<Dongle480>();
    const QString address = QStringLiteral("A1B2C3D4E5F6");
    std::optional<bool> spp, sppOff, connect, disconnect, paired, deleted;
    dongle->sppConnect(address, 0xFEF0, [&](bool v) { spp = v; });
    dongle->sppDisconnect(address, 0xFEF0, [&](bool v) { sppOff = v; });
    dongle->bluetoothConnection(true, address, [&](bool v) { connect = v; });
    dongle->bluetoothConnection(false, address, [&](bool v) { disconnect = v; });
    dongle->pairWithDevice(address, [&](bool v) { paired = v; });
    dongle->deletePairedDevice(address, [&](bool v) { deleted = v; });
    advance(1);
    for (const auto* result : {&spp, &sppOff, &connect, &disconnect, &paired, &deleted}) EXPECT_EQ(*result, true);
}

// One record states a name length far beyond its name field. Reading must stay within the record,
// and the damaged entry must not keep the headset from being created.
TEST_F(ModelTest, Kivo480HistoryWithANameLongerThanItsRecordStillCreatesTheHeadset) {
    auto kivo = std::make_shared<SimDongle>(DongleType::Kivo480C, QStringLiteral("K480-long"));
    link = SimHeadsetLink::install(kivo);
    link->headsetTypeReply = "R480";
    link->sppOpen = true;
    // Added before the phone, so the headset is entry 0 and the overlong record is entry 1.
    link->addHeadsetToHistory(QStringLiteral("Parlon3"));
    // The last value, 200, is the name length the record claims, although "Phone" has only five
    // letters.
    link->history.push_back({1, false, QByteArray::fromHex("0102030405AA"), QStringLiteral("Phone"), quint8(200)});
    kivo->setHeadset(std::make_shared<SimHeadsetJWNKTQ>(false));
    sim.plug(kivo);
    dongleSim = kivo;
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }));
    const auto history = model<Dongle480>()->deviceHistoryPairedList();
    ASSERT_EQ(history.size(), 2u);
    // The record's 31 name bytes: the reversed name, then the zero fill.
    EXPECT_TRUE(history[1]->deviceName.endsWith(QStringLiteral("Phone")));
    // The length is cut to the 31 bytes available. Since names are stored back to front, turning
    // them round puts the 26 fill characters first and the five letters of "Phone" last.
    EXPECT_EQ(history[1]->deviceName.size(), 31);
}

// Link and destroy events reach every subscriber of a dongle or headset, and a deleted Kivo480
// entry stays out of the history while the dongle still lists it.
#include "Dongle/ModelTestFixture.h"

#include "DeviceCenter/Headset/Headset_JWNKTQ.h"

namespace {
QByteArray bytes(const char* address) { return QByteArray::fromHex(address); }
bool lists(const HistoryPairDeviceList& list, const QString& address) {
    // The match is an exact, case-sensitive string comparison, so an address must be written in
    // the same upper-case hex as the list holds.
    return std::any_of(list.begin(), list.end(), [&address](const auto& e) { return e->bluetoothAddress == address; });
}
} // namespace

// Covers both ways of hearing about a dongle's end. The expected list fixes the order: the
// dongleDestroyEvent slot first, then the added listeners in the order they were registered.
TEST_F(ModelTest, EveryDestroyAndLinkSubscriberOfADongleIsTold) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(true), "R830", QStringLiteral("Dialon"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() && model<Dongle480>()->headset(); }));
    auto dongle = model<Dongle480>();
    auto headset = dongle->headset();
    QStringList told;
    dongle->dongleDestroyEvent = [&told] { told << QStringLiteral("slot"); };
    dongle->addDestroyListener([&told] { told << QStringLiteral("first"); });
    // Registered between two listeners that stay, so the final list also shows that taking out one
    // token leaves its neighbours in place.
    const quint64 removed = dongle->addDestroyListener([&told] { told << QStringLiteral("removed"); });
    dongle->addDestroyListener([&told] { told << QStringLiteral("second"); });
    dongle->removeDestroyListener(removed);
    int headsetTold = 0;
    headset->addDestroyListener([&headsetTold] { ++headsetTold; });
    // Identical lambdas are separate registrations; one unplug therefore brings headsetTold to 2.
    headset->addDestroyListener([&headsetTold] { ++headsetTold; });

    QStringList a, b;
    const quint64 first = dongle->addBluetoothStatusListener([&a](const QString& address, bool) { a << address; });
    dongle->addBluetoothStatusListener([&b](const QString& address, bool) { b << address; });
    link->pushLinkStatus(bytes("AA0000000001"), true);
    // Delivery needs simulated time. The first push must arrive before the listener is removed, or
    // a would stay empty.
    advance(0.3);
    dongle->removeBluetoothStatusListener(first);
    link->pushLinkStatus(bytes("BB0000000002"), false);
    advance(0.3);
    EXPECT_EQ(a, QStringList{QStringLiteral("AA0000000001")});
    EXPECT_EQ(b, (QStringList{QStringLiteral("AA0000000001"), QStringLiteral("BB0000000002")}));

    sim.unplug(dongleSim);
    advance(1);
    EXPECT_EQ(told, (QStringList{QStringLiteral("slot"), QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(headsetTold, 2);
}

TEST_F(ModelTest, DeletedKivo480EntryStaysOutWhileTheDongleStillListsIt) {
    dongleSim = plug480(std::make_shared<SimHeadsetJWNKTQ>(true), "R830", QStringLiteral("Dialon"), true);
    ASSERT_TRUE(advanceUntil([this] { return model<Dongle480>() != nullptr; }));
    auto dongle = model<Dongle480>();
    const QString gone = QStringLiteral("AA0000000001");
    link->history.push_back({7, false, bytes("AA0000000001"), QStringLiteral("Phone A")});
    link->deleteStillListed = 2;
    dongle->fetchDeviceHistoryPairedList([](bool) {});
    advance(0.5);
    // Shows that the entry is listed before the delete; without this the later checks for its
    // absence could pass on an empty history.
    ASSERT_TRUE(lists(dongle->deviceHistoryPairedList(), gone));
    std::optional<bool> deleted;
    dongle->deletePairedDevice(gone, [&deleted](bool ok) { deleted = ok; });
    advance(0.5);
    // An optional compared with true fails both for false and for a callback that never came.
    ASSERT_EQ(deleted, true);
    // Four reads go beyond the 2 set in deleteStillListed, so the entry must also stay out after
    // that count is used up.
    for (int i = 0; i < 4; ++i) {
        dongle->fetchDeviceHistoryPairedList([](bool) {});
        advance(0.5);
        EXPECT_FALSE(lists(dongle->deviceHistoryPairedList(), gone)) << "read " << i;
    }
    // Paired again, it is listed again.
    dongle->pairWithDevice(gone, nullptr);
    advance(0.5);
    dongle->fetchDeviceHistoryPairedList([](bool) {});
    advance(0.5);
    EXPECT_TRUE(lists(dongle->deviceHistoryPairedList(), gone));
    // An empty address is never sent.
    dongleSim->clearRecords();
    std::optional<bool> refused;
    dongle->deletePairedDevice(QString(), [&refused](bool ok) { refused = ok; });
    advance(0.3);
    EXPECT_EQ(refused, false);
    // The earlier requests were cleared, so anything found here would come from the delete with
    // the empty address.
    EXPECT_TRUE(dongleSim->dongleRequests().isEmpty());
}

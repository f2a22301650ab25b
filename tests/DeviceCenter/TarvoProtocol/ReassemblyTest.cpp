/*
 * Feeds hand-built frames to the two shared receivers and checks which call hands back a joined
 * message and which hands back nothing yet. For PackageDataReceiver the total and index travel in
 * a LinkData header; in the pairing-list tests they are bytes inside the LegacyData value. The
 * second argument of receivePackage tells sources apart, and each source collects its packets on
 * its own. Both receivers outlive a test, so the fixture empties them before each one.
 */
#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoProtocol/MZKHistoryPairDataReceiver.h"
#include "DeviceCenter/TarvoProtocol/PackageDataReceiver.h"
#include "support/FakeScheduler.h"

#include <QList>
#include <gtest/gtest.h>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

namespace {
// The header holds the length of this payload alone, not of the whole message, and index counts
// from 1. A joined message is packet 1 with its header, followed by the bare payloads of the
// others in index order.
QByteArray packet(int total, int index, const QByteArray& payload) {
    QByteArray p = LinkData(static_cast<quint16>(payload.size()), static_cast<quint8>(total), static_cast<quint8>(index), 0).encode();
    p.append(payload);
    return p;
}

class Reassembly : public ::testing::Test {
protected:
    void SetUp() override {
        PackageDataReceiver::shared().reset();
        MZKHistoryPairDataReceiver::shared().reset();
    }
    // The receivers are never handed this clock, yet advancing it is what lets their timeouts
    // pass.
    FakeScheduler clock;
    PackageDataReceiver& receiver = PackageDataReceiver::shared();
};
} // namespace

TEST_F(Reassembly, SinglePacketsAndShortFramesPassUnchanged) {
    EXPECT_EQ(receiver.receivePackage(hex("A55A01")), hex("A55A01"));
    const QByteArray single = packet(1, 1, hex("0102"));
    EXPECT_EQ(receiver.receivePackage(single), single);
}

TEST_F(Reassembly, AnyArrivalOrder) {
    const QByteArray p1 = packet(3, 1, hex("11")), p2 = packet(3, 2, hex("22")), p3 = packet(3, 3, hex("33"));
    const QList<QList<QByteArray>> orders{{p1, p2, p3}, {p3, p1, p2}, {p2, p3, p1}};
    // The three rounds share source 1 with no reset between them, so a finished message must leave
    // nothing behind, or the next round would complete too early.
    for (const auto& order : orders) {
        EXPECT_FALSE(receiver.receivePackage(order[0], 1));
        EXPECT_FALSE(receiver.receivePackage(order[1], 1));
        EXPECT_EQ(receiver.receivePackage(order[2], 1), p1 + hex("2233"));
    }
}

TEST_F(Reassembly, DuplicatesDoNotCompleteAndOutOfRangeIsDropped) {
    EXPECT_FALSE(receiver.receivePackage(packet(3, 1, hex("11")), 1));
    EXPECT_FALSE(receiver.receivePackage(packet(3, 2, hex("22")), 1));
    // Packet 2 sent again replaces 22 with 2B but still counts once, so two of three are held.
    EXPECT_FALSE(receiver.receivePackage(packet(3, 2, hex("2B")), 1));
    // Indexes 7 and 0 lie outside 1 to 3; counting either one as the third packet would complete
    // the message here.
    EXPECT_FALSE(receiver.receivePackage(packet(3, 7, hex("77")), 1));
    EXPECT_FALSE(receiver.receivePackage(packet(3, 0, hex("00")), 1));
    EXPECT_EQ(receiver.receivePackage(packet(3, 3, hex("33")), 1), packet(3, 1, hex("11")) + hex("2B33"));
}

TEST_F(Reassembly, SinglePacketBetweenKeepsTheMessage) {
    EXPECT_FALSE(receiver.receivePackage(packet(2, 1, hex("11")), 1));
    EXPECT_EQ(receiver.receivePackage(packet(1, 1, hex("99")), 1), packet(1, 1, hex("99")));
    EXPECT_EQ(receiver.receivePackage(packet(2, 2, hex("22")), 1), packet(2, 1, hex("11")) + hex("22"));
}

TEST_F(Reassembly, TwoSourcesDoNotMix) {
    EXPECT_FALSE(receiver.receivePackage(packet(2, 1, hex("A1")), 1));
    EXPECT_FALSE(receiver.receivePackage(packet(2, 1, hex("B1")), 2));
    EXPECT_EQ(receiver.receivePackage(packet(2, 2, hex("B2")), 2), packet(2, 1, hex("B1")) + hex("B2"));
    EXPECT_EQ(receiver.receivePackage(packet(2, 2, hex("A2")), 1), packet(2, 1, hex("A1")) + hex("A2"));
}

TEST_F(Reassembly, ResetAfterTenSecondsBelongsToItsMessage) {
    EXPECT_FALSE(receiver.receivePackage(packet(2, 1, hex("11")), 1));
    clock.advanceSeconds(10.0);
    EXPECT_EQ(receiver.packetsReceived(1), 0);
    // A packet 2 alone now starts a new message and waits.
    EXPECT_FALSE(receiver.receivePackage(packet(2, 2, hex("22")), 1));
    EXPECT_EQ(receiver.packetsReceived(1), 1);

    receiver.reset();
    EXPECT_FALSE(receiver.receivePackage(packet(2, 1, hex("11")), 1));
    EXPECT_EQ(receiver.receivePackage(packet(2, 2, hex("22")), 1), packet(2, 1, hex("11")) + hex("22"));
    // The finished message began at 0 s and the next one begins at 9 s. At 10 s only the first
    // one's timeout is due, and the second runs out at 19 s.
    clock.advanceSeconds(9.0);
    EXPECT_FALSE(receiver.receivePackage(packet(2, 1, hex("33")), 1));
    clock.advanceSeconds(1.0); // the first message's reset must not empty the second
    EXPECT_EQ(receiver.packetsReceived(1), 1);
    clock.advanceSeconds(9.0);
    EXPECT_EQ(receiver.packetsReceived(1), 0);
}

TEST_F(Reassembly, PairingList) {
    auto& mzk = MZKHistoryPairDataReceiver::shared();
    // One byte is too short to hold the total and the index, so nothing comes back.
    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("01")).encode(), 1));
    const QByteArray one = LegacyData(0xF004, hex("000100")).encode();
    // Byte 1 is the total and byte 2 the index, counted from 0 here: 00 01 00 is the only packet
    // of one and completes at once.
    EXPECT_EQ(mzk.receivePackage(one, 1)->value, hex("000100"));

    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("000200 AAAA")).encode(), 1));
    const auto joined = mzk.receivePackage(LegacyData(0xF004, hex("000201 BBBB")).encode(), 1);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->tag, 0xF004);
    // Later packets join from their index byte on.
    EXPECT_EQ(joined->value, hex("000200 AAAA 01 BBBB"));
}

TEST_F(Reassembly, PairingListLongerThanOneLengthByte) {
    auto& mzk = MZKHistoryPairDataReceiver::shared();
    const QByteArray entries(250, 'e');
    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("000300") + entries).encode(), 5));
    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("000302") + entries).encode(), 5));
    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("000302") + entries).encode(), 5)); // duplicate
    const auto joined = mzk.receivePackage(LegacyData(0xF004, hex("000301") + entries).encode(), 5);
    ASSERT_TRUE(joined);
    // The first value stays whole (3 + 250) and the other two lose their first two bytes (1 + 250
    // each): 755 bytes, more than one length byte can express.
    EXPECT_EQ(joined->value.size(), 3 + 250 + 2 * (1 + 250));
}

TEST_F(Reassembly, StalePairingListStartsAfresh) {
    auto& mzk = MZKHistoryPairDataReceiver::shared();
    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("000200 AA")).encode(), 1));
    clock.advanceSeconds(13.0);
    // Had AA been kept, this packet would complete the list. It opens a new one instead, and
    // packet 0 arriving later still comes first in the result.
    EXPECT_FALSE(mzk.receivePackage(LegacyData(0xF004, hex("000201 BB")).encode(), 1));
    const auto joined = mzk.receivePackage(LegacyData(0xF004, hex("000200 CC")).encode(), 1);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->value, hex("000200 CC 01 BB"));
}

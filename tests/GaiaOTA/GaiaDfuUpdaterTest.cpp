/*
 * Drives the dongle updater against a connection that records what it is given, and checks the
 * bytes, the channel and the timing of the frames. Calls on the updater leave their frames in
 * conn->sent, in order, and the tests read the results there. Delayed frames appear once a test
 * advances the fake clock, so the pauses between them can be measured without waiting. The digest
 * given to the sync request is kept by the updater and used again when it reconnects.
 */
#include "GaiaOTA/DFU/GaiaDfuPacket.h"
#include "GaiaOTA/DFU/GaiaDfuUpdater.h"
#include "support/FakeScheduler.h"
#include "support/SimUpgradeConnection.h"

#include <gtest/gtest.h>

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }
// Bytes 00 to 0F, so the last four, 0C 0D 0E 0F, are easy to spot in a sync frame.
QByteArray digest() {
    QByteArray d;
    for (int i = 0; i < 16; ++i) d.append(char(i));
    return d;
}
} // namespace

TEST(GaiaDfuUpdater, ConnectSequenceOrderChannelsAndSpacing) {
    FakeScheduler clock;
    auto conn = std::make_shared<SimUpgradeConnection>();
    auto u = std::make_shared<GaiaDfuUpdater>(conn);
    std::vector<std::chrono::milliseconds> times;
    // Stamps each frame with the fake time, so times[i] belongs to sent[i].
    conn->onSend = [&](GaiaDeviceConnectionChannel, const QByteArray&) { times.push_back(clock.now()); };
    const auto start = clock.now();
    u->vmUpgradeConnect();
    EXPECT_TRUE(u->isStartConnecting());
    EXPECT_TRUE(conn->sent.empty()); // returns without waiting
    clock.advanceSeconds(1);
    ASSERT_EQ(conn->sent.size(), 5u);
    using C = GaiaDeviceConnectionChannel;
    const std::pair<C, const char*> expected[] = {
        {C::dfu63, "02"}, {C::dfu, "190000"}, {C::dfu63, "07"}, {C::dfu63, "02"}, {C::dfu, "070000"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(conn->sent[i].channel, expected[i].first) << i;
        EXPECT_EQ(conn->sent[i].payload, hex(expected[i].second)) << i;
    }
    // gaps[i] is the least wait between frames i and i + 1; the 100 ms one lies between the third
    // and fourth frames.
    const std::chrono::milliseconds gaps[] = {std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                                              std::chrono::milliseconds(100), std::chrono::milliseconds(10)};
    EXPECT_GE(times[0], start);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_GE(times[i + 1] - times[i], gaps[i]) << i;
}

TEST(GaiaDfuUpdater, ControlMessagesAreBare) {
    auto conn = std::make_shared<SimUpgradeConnection>();
    auto u = std::make_shared<GaiaDfuUpdater>(conn);
    u->vmUpgradeStartRequest();
    u->vmUpgradeSyncRequest(digest());
    u->registerForUpgradeNotifications();
    u->vmUpgradeDisconnect();
    // Four calls leave two frames: registering and disconnecting put nothing on the connection.
    ASSERT_EQ(conn->sent.size(), 2u);
    EXPECT_EQ(conn->sent[0].payload, hex("010000"));
    EXPECT_EQ(conn->sent[1].payload, hex("1300040C0D0E0F"));
    EXPECT_EQ(conn->sent[1].channel, GaiaDeviceConnectionChannel::dfu);
    EXPECT_EQ(u->fileMd5(), digest());

    const QByteArray bytes(249, 'q');
    const QByteArray packet = u->vmUpgradeDataPacket(bytes, false);
    EXPECT_EQ(packet.size(), 253);
    // Opcode 04, then the length 00FA, which is 250: the 249 data bytes plus the flag byte 01. The
    // three bytes of opcode and length bring the packet to 253.
    EXPECT_EQ(packet.left(4), hex("0400FA01"));
    EXPECT_EQ(conn->sent.size(), 2u);

    for (quint16 c : {0, 1, 2, 7, 0x0640, 0x4003}) EXPECT_FALSE(u->isUpgradeCommand(c));
    for (int id = 0; id < 256; ++id) EXPECT_TRUE(u->isVMUpgradeProtocolPacket(quint8(id)));
}

TEST(GaiaDfuUpdater, ReconnectSyncsWithTheStoredDigest) {
    FakeScheduler clock;
    auto conn = std::make_shared<SimUpgradeConnection>();
    auto u = std::make_shared<GaiaDfuUpdater>(conn);
    u->vmUpgradeReconnect(); // nothing stored: only the dongle's sync goes out
    clock.advanceSeconds(1);
    ASSERT_EQ(conn->sent.size(), 1u);
    u->vmUpgradeSyncRequest(digest());
    conn->clear();
    u->vmUpgradeReconnect();
    // 99 ms is one short of the delay, so the sync with the stored digest must still be held back.
    clock.advance(std::chrono::milliseconds(99));
    ASSERT_EQ(conn->sent.size(), 1u);
    EXPECT_EQ(conn->sent[0].channel, GaiaDeviceConnectionChannel::dfu63);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(conn->sent.size(), 2u);
    EXPECT_EQ(conn->sent[1].payload, hex("1300040C0D0E0F"));
}

TEST(GaiaDfuPacket, DescribesEveryMessageAsNotification) {
    const auto p = GaiaDfuPacket::fromData(hex("0B0000"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->messageDescription(), IncomingMessageDescription::notification(0x0B, hex("0B0000")));
    EXPECT_FALSE(GaiaDfuPacket::fromData(QByteArray()));
    EXPECT_EQ(GaiaDfuPacket::fromPayload(QByteArray()).opCode, 0);
}

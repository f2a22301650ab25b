/*
 * Checks the V2 updater against a simulated connection that records what it is given, and the V2
 * packet parser against hand-written bytes. A command call builds a frame and passes it to the
 * connection, which keeps payload and channel in its sent list for comparison. Data packets take
 * another path: the updater hands the frame back, and a second call sends it on the data channel.
 * Incoming bytes go through fromData and then messageDescription, which sorts them into response,
 * error or notification.
 */
#include "GaiaOTA/V2/GaiaV2GATTPacket.h"
#include "GaiaOTA/V2/GaiaV2Updater.h"
#include "support/SimUpgradeConnection.h"

#include <gtest/gtest.h>

namespace {
// fromHex skips characters that are not hex digits, so a frame may contain spaces.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
// Each byte equals its index, so a frame ending in 0C0D0E0F shows that the last four bytes of the
// digest were taken.
QByteArray digest() {
    QByteArray d;
    for (int i = 0; i < 16; ++i) d.append(char(i));
    return d;
}
} // namespace

TEST(GaiaV2Updater, SendsTheGivenFrames) {
    auto conn = std::make_shared<SimUpgradeConnection>();
    GaiaV2Updater u(conn);
    struct Case { const char* what; std::function<void()> call; const char* frame; };
    // The fourth byte counts the payload after the command. Under 0642 that payload has its own
    // header, an operation byte and a two-byte length. For sync this is 13, 0004 and four digest
    // bytes, so the fourth byte is 1 + 2 + 4 = 07. Commit true writes 00 and commit false 01.
    const Case cases[] = {
        {"connect", [&] { u.vmUpgradeConnect(); }, "FF0100 00 000A 0640"},
        {"disconnect", [&] { u.vmUpgradeDisconnect(); }, "FF0100 00 000A 0641"},
        {"start", [&] { u.vmUpgradeStartRequest(); }, "FF0100 03 000A 0642 010000"},
        {"start data", [&] { u.vmUpgradeStartDataRequest(); }, "FF0100 03 000A 0642 150000"},
        {"abort", [&] { u.vmUpgradeAbort(); }, "FF0100 03 000A 0642 070000"},
        {"silent commit?", [&] { u.vmUpgradeRequestIsSilentCommitAvailable(); }, "FF0100 03 000A 0642 200000"},
        {"sync", [&] { u.vmUpgradeSyncRequest(digest()); }, "FF0100 07 000A 0642 130004 0C0D0E0F"},
        {"validation", [&] { u.vmUpgradeIsValidationDoneRequest(digest()); }, "FF0100 07 000A 0642 160004 0C0D0E0F"},
        {"register", [&] { u.registerForUpgradeNotifications(); }, "FF0100 01 000A 4001 12"},
        {"cancel", [&] { u.cancelUpgradeNotificationRegistration(); }, "FF0100 01 000A 4002 12"},
        {"commit false", [&] { u.vmUpgradeCommitConfirmRequest(false); }, "FF0100 04 000A 0642 10000101"},
        {"commit true", [&] { u.vmUpgradeCommitConfirmRequest(true); }, "FF0100 04 000A 0642 10000100"},
        {"error res", [&] { u.vmUpgradeConfirmError(0x0081); }, "FF0100 05 000A 0642 1F00020081"},
        {"transfer interactive", [&] { u.vmUpgradeTransferConfirmRequest(UpdateCommitOptions::interactive); }, "FF0100 04 000A 0642 0C000100"},
        {"transfer silent", [&] { u.vmUpgradeTransferConfirmRequest(UpdateCommitOptions::silent); }, "FF0100 04 000A 0642 0C000102"},
        {"proceed", [&] { u.vmUpgradeUpdateComplete(); }, "FF0100 04 000A 0642 0E000100"},
        {"get endpoint", [&] { u.getDataEndpointMode(); }, "FF0100 00 000A 02AE"},
        {"set endpoint", [&] { u.setDataEndpointMode(true); }, "FF0100 01 000A 022E 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one connection; without this the size check would count the frames of
        // earlier rows.
        conn->clear();
        c.call();
        ASSERT_EQ(conn->sent.size(), 1u);
        EXPECT_EQ(conn->sent[0].channel, GaiaDeviceConnectionChannel::command);
        EXPECT_EQ(conn->sent[0].payload.toHex(), QByteArray::fromHex(QByteArray(c.frame).replace(' ', "")).toHex());
    }
}

TEST(GaiaV2Updater, DataPacketIsReturnedNotSent) {
    auto conn = std::make_shared<SimUpgradeConnection>();
    GaiaV2Updater u(conn);
    const QByteArray bytes(237, 'x');
    const QByteArray more = u.vmUpgradeDataPacket(bytes, true);
    // 237 bytes and the byte in front of them make 238, the inner length 00EE. The operation byte
    // and the inner length add 3, which gives 241, the outer F1.
    EXPECT_EQ(more.left(12), hex("FF0100F1000A0642" "04 00EE 00"));
    EXPECT_EQ(more.mid(12), bytes);
    EXPECT_EQ(more.size(), 237 + 12);
    // The byte runs against the argument: 00 while more data follows, 01 on the last packet.
    EXPECT_EQ(static_cast<quint8>(u.vmUpgradeDataPacket(bytes, false)[11]), 0x01);
    EXPECT_TRUE(conn->sent.empty());
    u.vmUpgradeSendPreformedDataPacketViaGaia(more);
    ASSERT_EQ(conn->sent.size(), 1u);
    EXPECT_EQ(conn->sent[0].channel, GaiaDeviceConnectionChannel::data);
    EXPECT_EQ(conn->sent[0].payload, more);
}

TEST(GaiaV2Updater, CommandTests) {
    GaiaV2Updater u(std::make_shared<SimUpgradeConnection>());
    // 0x022E has a test of its own and does not count as an upgrade command, so a caller has to
    // ask both.
    EXPECT_FALSE(u.isUpgradeCommand(0x022E));
    EXPECT_TRUE(u.isSetDataEndpointModeCommand(0x022E));
    EXPECT_TRUE(u.isUpgradeCommand(0x4081));
    EXPECT_TRUE(u.isUpgradeCommand(0x0642));
    EXPECT_FALSE(u.isUpgradeCommand(0x0643));
    EXPECT_TRUE(u.isVMUpgradeProtocolPacket(0x12));
    EXPECT_FALSE(u.isVMUpgradeProtocolPacket(0x00));
    EXPECT_EQ(GaiaV2Updater::commandFromRaw(0x0641), GaiaV2Updater::Commands::vmUpgradeDisconnect);
    EXPECT_FALSE(GaiaV2Updater::commandFromRaw(0x0643));
}

TEST(GaiaV2GATTPacket, Describes) {
    using D = IncomingMessageDescription;
    struct Case { const char* frame; D description; };
    // The top bit marks an acknowledgement: 8642 answers 0642. Its first payload byte is the
    // status, 00 for a response and 01 or 05 here for an error, and the rest becomes the data. For
    // 4003 the first byte is the notification id, taken as 0 when the payload is empty.
    const Case cases[] = {
        {"FF01000100 0A8642 00", D::response(0x0642, {})},
        {"FF01000100 0A8640 01", D::error(0x0640, 1, {})},
        {"FF01000400 0A4003 120B0000", D::notification(0x12, hex("0B0000"))},
        {"FF01000000 0A4003", D::notification(0, {})},
        {"FF01000300 0A8642 00AABB", D::response(0x0642, hex("AABB"))},
        {"FF01000200 0A8642 05CC", D::error(0x0642, 5, hex("CC"))},
        // The length byte disagrees with the size: the size holds.
        {"FF01000900 0A4003 120B0000", D::notification(0x12, hex("0B0000"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto p = GaiaV2GATTPacket::fromData(QByteArray::fromHex(QByteArray(c.frame).replace(' ', "")));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->messageDescription(), c.description);
    }
    const auto ack = GaiaV2GATTPacket::fromData(hex("FF010001000A864200"));
    ASSERT_TRUE(ack);
    EXPECT_TRUE(ack->ack);
    EXPECT_EQ(ack->commandID, 0x0642);
    EXPECT_EQ(ack->payload, hex("00"));
    // Eight bytes are the shortest frame, one with an empty payload, so prefixes of 0 to 7 bytes
    // must be refused.
    for (int n = 0; n < 8; ++n) EXPECT_FALSE(GaiaV2GATTPacket::fromData(hex("FF010001000A8642").left(n))) << n;
}

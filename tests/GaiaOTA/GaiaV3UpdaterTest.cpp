/*
 * Holds the V3 updater to exact frames recorded by a simulated connection, and the V3 packet class
 * to bytes in both directions. A V3 frame packs feature, message type and command into one 16-bit
 * word after the vendor, so sending, parsing and writing all rest on the same split into 7, 2 and
 * 7 bits. Commands leave through the connection at once, while a data packet is only returned to
 * the caller. Parsed frames end up in the same description type that the V2 parser yields.
 */
#include "GaiaOTA/V3/GaiaV3GATTPacket.h"
#include "GaiaOTA/V3/GaiaV3Updater.h"
#include "support/SimUpgradeConnection.h"

#include <gtest/gtest.h>

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }
} // namespace

TEST(GaiaV3Updater, SendsTheGivenFrames) {
    auto conn = std::make_shared<SimUpgradeConnection>();
    GaiaV3Updater u(conn);
    struct Case { const char* what; std::function<void()> call; const char* frame; };
    // The word after vendor 001D is feature times 512 plus type times 128 plus command: 0C 02 is
    // feature 6, type 0, command 2. The second byte is 03 for setTransportVersion and
    // registerForUpgradeNotifications but 04 in the other rows, so it depends on the call.
    const Case cases[] = {
        {"transport version", [&] { u.setTransportVersion(); }, "FF 03 00 05 00 1D 00 0D 07 00 00 00 04"},
        {"transport length", [&] { u.getTransportLength(); }, "FF 04 00 01 00 1D 00 0C 04"},
        {"register", [&] { u.registerForUpgradeNotifications(); }, "FF 03 00 01 00 1D 00 07 06"},
        {"cancel", [&] { u.cancelUpgradeNotificationRegistration(); }, "FF 04 00 01 00 1D 00 08 06"},
        {"connect", [&] { u.vmUpgradeConnect(); }, "FF 04 00 00 00 1D 0C 00"},
        {"disconnect", [&] { u.vmUpgradeDisconnect(); }, "FF 04 00 00 00 1D 0C 01"},
        {"start", [&] { u.vmUpgradeStartRequest(); }, "FF 04 00 03 00 1D 0C 02 01 00 00"},
        {"get endpoint", [&] { u.getDataEndpointMode(); }, "FF 04 00 00 00 1D 0C 03"},
        {"set endpoint", [&] { u.setDataEndpointMode(false); }, "FF 04 00 01 00 1D 0C 04 00"},
        {"transfer complete", [&] { u.vmUpgradeTransferComplete(); }, "FF 04 00 04 00 1D 0C 02 0C 00 01 00"},
        {"transfer aborted", [&] { u.vmUpgradeTransferAborted(); }, "FF 04 00 04 00 1D 0C 02 0C 00 01 01"},
        {"error res", [&] { u.vmUpgradeConfirmError(0x21); }, "FF 04 00 05 00 1D 0C 02 1F 00 02 00 21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn->clear();
        c.call();
        // Ends the test if nothing was sent, since sent[0] would then read past the end.
        ASSERT_EQ(conn->sent.size(), 1u);
        EXPECT_EQ(conn->sent[0].channel, GaiaDeviceConnectionChannel::command);
        EXPECT_EQ(conn->sent[0].payload.toHex(), hex(c.frame).toHex());
    }
}

TEST(GaiaV3Updater, DataPacketCarriesTwoByteLength) {
    auto conn = std::make_shared<SimUpgradeConnection>();
    GaiaV3Updater u(conn);
    // Sizes on both sides of 255 show that data packets use the two-byte length even when empty.
    // For 300 bytes the outer length is 304, or 01 30, and the inner one 301, or 01 2D. The 13
    // bytes in front are 9 of frame header and 4 of operation, inner length and last-packet byte.
    for (int n : {0, 1, 300, 837}) {
        const QByteArray bytes(n, 'z');
        const QByteArray f = u.vmUpgradeDataPacket(bytes, false);
        ASSERT_EQ(f.size(), n + 13);
        QByteArray head = hex("FF 04 02");
        head.append(char((n + 4) >> 8)).append(char((n + 4) & 0xFF));
        head.append(hex("00 1D 0C 02 04"));
        head.append(char((n + 1) >> 8)).append(char((n + 1) & 0xFF));
        head.append(char(0x01));
        EXPECT_EQ(f.left(13).toHex(), head.toHex());
        EXPECT_EQ(f.mid(13), bytes);
    }
    EXPECT_TRUE(conn->sent.empty());
}

TEST(GaiaV3Updater, CommandTests) {
    GaiaV3Updater u(std::make_shared<SimUpgradeConnection>());
    // These tests take the 7-bit command number, not the whole word: 4 is the command in the 0C 04
    // of the set endpoint frame.
    EXPECT_TRUE(u.isSetDataEndpointModeCommand(4));
    EXPECT_TRUE(u.isUpgradeConnectCommand(0));
    EXPECT_TRUE(u.isUpgradeDisconnectCommand(1));
    EXPECT_TRUE(u.isUpgradeControlCommand(2));
    EXPECT_TRUE(u.isRegisterNotificationCommand(7));
    EXPECT_FALSE(u.isGetNotificationCommand(0x4081));
    EXPECT_FALSE(u.isCancelNotificationCommand(8));
    EXPECT_FALSE(u.isEventNotificationCommand(0x4003));
    // V3 upgrade notifications carry id 0 where V2 uses 0x12, so the two updaters give opposite
    // answers.
    EXPECT_TRUE(u.isVMUpgradeProtocolPacket(0));
    EXPECT_FALSE(u.isVMUpgradeProtocolPacket(0x12));
}

TEST(GaiaV3GATTPacket, Describes) {
    using D = IncomingMessageDescription;
    struct Case { const char* frame; D description; };
    // Type 1 is a notification (0C 80), 2 a response (01 0C) and 3 an error (0D 81); type 0 yields
    // unknown. The first payload byte of an error is its code, 0 if there is none. A response
    // keeps its whole payload, with no status byte taken off as in V2.
    const Case cases[] = {
        {"FF 04 00 03 00 1D 0C 80 0B 00 00", D::notification(0, hex("0B0000"))},
        {"FF 04 00 05 00 1D 01 0C 04 00 00 01 F4", D::response(0x0C, hex("04000001F4"))},
        {"FF 04 00 01 00 1D 0D 81 05", D::error(1, 5, {})},
        {"FF 04 00 02 00 1D 0D 81 05 AA", D::error(1, 5, hex("AA"))},
        {"FF 04 00 00 00 1D 0D 81", D::error(1, 0, {})},
        {"FF 04 00 00 00 1D 0C 00", D::unknown()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto p = GaiaV3GATTPacket::fromData(hex(c.frame));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->messageDescription(), c.description);
    }
    // 0C 00 shifted right by 9 is 6. Vendor 000A keeps that bare number, while vendor 001D has it
    // mapped to a named feature. 1E 00 gives 15, which has no name there, so parsing succeeds with
    // unknown instead of failing.
    const auto vendor = GaiaV3GATTPacket::fromData(hex("FF 04 00 00 00 0A 0C 00"));
    ASSERT_TRUE(vendor);
    EXPECT_EQ(vendor->featureID, GaiaV3PacketFeatureID::vendor(6));
    const auto unknownFeature = GaiaV3GATTPacket::fromData(hex("FF 04 00 00 00 1D 1E 00"));
    ASSERT_TRUE(unknownFeature);
    EXPECT_EQ(unknownFeature->featureID, GaiaV3PacketFeatureID::qualcomm(GaiaDeviceQCPluginFeatureID::unknown));
    const auto upgrade = GaiaV3GATTPacket::fromData(hex("FF 04 00 00 00 1D 0D 81"));
    EXPECT_EQ(upgrade->featureID, GaiaV3PacketFeatureID::qualcomm(GaiaDeviceQCPluginFeatureID::upgrade));
    for (int n = 0; n < 8; ++n) EXPECT_FALSE(GaiaV3GATTPacket::fromData(hex("FF 04 00 00 00 1D 0C 00").left(n))) << n;
}

TEST(GaiaV3GATTPacket, WritesVendorFeatureAndType) {
    // 0x45 << 9 is 8A00, 3 << 7 is 0180 and 0x1FF cut to 7 bits is 7F, together 8BFF. Without the
    // cut, the upper command bits would spill into the type.
    GaiaV3GATTPacket p(0x0A, 0x45, 0x1FF, hex("01"));
    p.reason = GaiaV3GATTPacket::V3MessageReason::error;
    // Feature 0x45 in the top 7 bits, type 3, command reduced to its low 7 bits.
    EXPECT_EQ(p.data().toHex(), hex("FF 04 00 01 00 0A 8B FF 01").toHex());
}

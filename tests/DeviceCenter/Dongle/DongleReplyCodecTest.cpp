/*
 * Pins down how the dongle's raw values are built and read, using static conversions with no
 * device or clock involved. Numbers are little-endian and addresses are six raw bytes. Short input
 * gives no value in some decoders and counts as an acceptance in others, so the tests spell out
 * such replies one by one.
 */
#include "DeviceCenter/Dongle/DongleReplyCodec.h"

#include <gtest/gtest.h>

namespace {
QByteArray h(const char* hex) { return QByteArray::fromHex(hex); }
using C = DongleReplyCodec;
} // namespace

TEST(DongleReplyCodec, RequestValues) {
    EXPECT_EQ(C::switchRequest(true), h("01"));
    EXPECT_EQ(C::switchRequest(false), h("00"));
    // 0xFEF0 follows the six address bytes low byte first, as F0 FE.
    EXPECT_EQ(C::sppRequest(QStringLiteral("A1B2C3D4E5F6"), 0xFEF0), h("A1B2C3D4E5F6F0FE"));
    EXPECT_FALSE(C::sppRequest(QString(), 0xFEF0));
    EXPECT_EQ(C::addressRequest(QStringLiteral("A1B2C3D4E5F6")), h("A1B2C3D4E5F60000"));
    EXPECT_EQ(C::uuid32(0x1101), h("01110000"));
}

TEST(DongleReplyCodec, ReplyDecoders) {
    EXPECT_FALSE(C::switchValue(h("01")));
    EXPECT_TRUE(C::switchValue(h("01000000")));
    // A result field the reply lacks reads as 0, an acceptance; only a result of 1 refuses.
    struct Case {
        // sppResult reads up to four bytes after the first eight, connectionResult up to two after
        // the six address bytes. 01000100 is 0x00010001 and 0101 is 0x0101; neither equals 1, so
        // both are accepted.
        bool (*decode)(const QByteArray&);
        const char* reply;
        bool accepted;
    } cases[] = {
        {C::sppResult, "A1B2C3D4E5F6F0FE00000000", true},  {C::sppResult, "A1B2C3D4E5F6F0FE01000000", false},
        {C::sppResult, "A1B2C3D4E5F6F0FE", true},          {C::sppResult, "A1B2C3D4E5F6F0FE01", false},
        {C::sppResult, "A1B2C3D4E5F6F0FE01000100", true},  {C::sppResult, "", true},
        {C::connectionResult, "A1B2C3D4E5F60000", true},   {C::connectionResult, "A1B2C3D4E5F60100", false},
        {C::connectionResult, "A1B2C3D4E5F6", true},       {C::connectionResult, "A1B2C3D4E5F601", false},
        {C::connectionResult, "A1B2C3D4E5F60101", true},   {C::spp470Result, "00", true},
        {C::spp470Result, "01", false},                    {C::spp470Result, "", true},
        {C::spp470Result, "02", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.decode(h(c.reply)), c.accepted) << c.reply;
    EXPECT_EQ(C::address(h("A1B2C3D4E5F6FF")), QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_FALSE(C::address(h("A1B2")));
    // The literal is split because \07 would be read as one octal escape. The zero byte is dropped
    // from the text.
    EXPECT_EQ(C::text(QByteArray("1.0.\0" "7", 6)), QStringLiteral("1.0.7"));
}

TEST(DongleReplyCodec, HeadsetTypeReply) {
    struct Case {
        QByteArray reply;
        HeadsetType type;
    } cases[] = {
        {"R830", HeadsetType::KTQ},          {"480", HeadsetType::KTQ},       {"R480", HeadsetType::JWN},
        {QByteArray("470\0\0", 5), HeadsetType::MZK}, {"r480", HeadsetType::Invalid}, {"470 ", HeadsetType::Invalid},
        {"", HeadsetType::Invalid},
    };
    // Trailing zero bytes are tolerated, but a trailing space or a lower-case r gives Invalid.
    for (const auto& c : cases) EXPECT_EQ(C::headsetType(c.reply), c.type) << c.reply.constData();
}

TEST(DongleReplyCodec, Reports) {
    auto scan = C::scanReport(h("A1B2C3D4E5F605") + QByteArray("Hel\0o", 5));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->first, QStringLiteral("A1B2C3D4E5F6"));
    // Unlike text, a scan name keeps its zero byte.
    EXPECT_EQ(scan->second, QString::fromUtf8("Hel\0o", 5));
    EXPECT_FALSE(C::scanReport(h("A1B2C3")));
    EXPECT_EQ(C::pairingReport(h("A1B2C3D4E5F60000")), std::make_pair(QStringLiteral("A1B2C3D4E5F6"), true));
    EXPECT_EQ(C::pairingReport(h("A1B2C3D4E5F60100")), std::make_pair(QStringLiteral("A1B2C3D4E5F6"), false));
    // Missing result bytes give no value here, whereas connectionResult takes the same six bytes
    // as accepted.
    EXPECT_FALSE(C::pairingReport(h("A1B2C3D4E5F6")));
}

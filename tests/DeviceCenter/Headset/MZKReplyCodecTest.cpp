/*
 * Checks the conversions between setting values and bytes, without a device. Most replies lead
 * with a status byte, and the cases fix what a failed, short or empty reply turns into.
 */
#include "DeviceCenter/Headset/MZKReplyCodec.h"

#include <gtest/gtest.h>

namespace {
QByteArray h(const char* hex) { return QByteArray::fromHex(hex); }
using C = MZKReplyCodec;
} // namespace

TEST(MZKReplyCodec, Decoders) {
    EXPECT_EQ(C::versionName(h("0001020B")), QStringLiteral("01020B"));
    // A failed status gives an empty name, but an empty reply gives no value at all.
    EXPECT_EQ(C::versionName(h("010102")), QString());
    EXPECT_FALSE(C::versionName(QByteArray()));

    // 0x0FA0 is 4000 mV, high byte first.
    EXPECT_DOUBLE_EQ(*C::batteryVolts(h("000FA0")), 4.0);
    // Too short or zero: not a reading, so never a low-battery notification.
    EXPECT_FALSE(C::batteryVolts(h("000E")));
    EXPECT_FALSE(C::batteryVolts(h("00")));
    EXPECT_FALSE(C::batteryVolts(h("000000")));

    EXPECT_EQ(C::language(h("0005")), 5);
    // Byte 0x10 means language 10 and 0x0A means none, so the byte is not a plain number.
    EXPECT_EQ(C::language(h("0010")), 10);
    EXPECT_EQ(C::language(h("000A")), 0);
    EXPECT_EQ(C::language(h("0105")), 0);
    EXPECT_EQ(C::languageValue(3), h("03000000"));
    EXPECT_FALSE(C::languageValue(7));

    EXPECT_EQ(C::eqMode(h("0001")), 1);
    EXPECT_EQ(C::eqMode(h("0201")), 0);
    EXPECT_EQ(C::eqMode(h("00")), 0);

    EXPECT_TRUE(C::multipointState(h("0001")));
    EXPECT_FALSE(C::multipointState(h("0002")));
    // The first byte is not checked here.
    EXPECT_TRUE(C::multipointState(h("0101")));
    EXPECT_FALSE(C::multipointState(QByteArray()));

    EXPECT_TRUE(C::accepted(h("00")));
    EXPECT_TRUE(C::accepted(h("0007")));
    EXPECT_FALSE(C::accepted(h("01")));
    EXPECT_TRUE(C::accepted(QByteArray()));  // the Parlon2 may accept a write with no value
    EXPECT_TRUE(C::statusZero(h("00")));
    EXPECT_FALSE(C::statusZero(h("02")));
    EXPECT_FALSE(C::statusZero(QByteArray()));  // the EQ write needs its status
}

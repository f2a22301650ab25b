/*
 * Tests the reading and writing of 16 and 32 bit numbers in both byte orders, and MD5 over bytes
 * and text. Big-endian is the default and false selects little-endian; a read that does not fit
 * gives no value.
 */
#include "GaiaOTA/Utils/Data+MD5.h"
#include "GaiaOTA/Utils/String+MD5.h"
#include "GaiaOTA/Utils/UInt16+ByteOrder.h"
#include "GaiaOTA/Utils/UInt32+ByteOrder.h"

#include <gtest/gtest.h>

TEST(ByteOrder, ReadsWithinBoundsOnly) {
    const QByteArray four = QByteArray::fromHex("01020304");
    EXPECT_FALSE(UInt16ByteOrder::read(four, 3));
    EXPECT_EQ(UInt16ByteOrder::read(four, 2), 0x0304);
    EXPECT_EQ(UInt16ByteOrder::read(four, 2, false), 0x0403);
    EXPECT_FALSE(UInt16ByteOrder::read(four, -1));
    EXPECT_FALSE(UInt16ByteOrder::read(QByteArray(), 0));
    EXPECT_EQ(UInt32ByteOrder::read(four, 0), 0x01020304u);
    EXPECT_EQ(UInt32ByteOrder::read(four, 0, false), 0x04030201u);
    EXPECT_FALSE(UInt32ByteOrder::read(four, 1));
    // Adding 4 to this offset would overflow, so the bounds check must not rely on that sum.
    EXPECT_FALSE(UInt32ByteOrder::read(four, std::numeric_limits<qsizetype>::max()));
}

TEST(ByteOrder, WritesEveryByte) {
    EXPECT_EQ(UInt32ByteOrder::data(0x01020304), QByteArray::fromHex("01020304"));
    EXPECT_EQ(UInt32ByteOrder::data(0x01020304, false), QByteArray::fromHex("04030201"));
    // The top byte has its high bit set, which shows that the shifts do not spread a sign.
    EXPECT_EQ(UInt32ByteOrder::data(0xFF000001), QByteArray::fromHex("FF000001"));
    EXPECT_EQ(UInt16ByteOrder::data(0xA1B2), QByteArray::fromHex("A1B2"));
    EXPECT_EQ(UInt16ByteOrder::data(0xA1B2, false), QByteArray::fromHex("B2A1"));
}

TEST(MD5, DataAndString) {
    EXPECT_EQ(GaiaData::md5(QByteArray()).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GaiaData::md5(QByteArray("abc")).size(), 16);
    // The byte version gives 16 raw bytes, the text version their lower-case hex digits.
    EXPECT_EQ(GaiaString::md5(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GaiaString::md5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

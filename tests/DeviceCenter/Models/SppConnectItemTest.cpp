/*
 * Checks the two ways an SPP link's state is decoded: a table of links read on request, and a
 * report about a single one. Cut input gives an empty optional, unlike a table of zero links.
 */
#include "DeviceCenter/Models/SppConnectItem.h"

#include <gtest/gtest.h>

TEST(SppConnectItem, DecodesTable) {
    // After the count come 8-byte records: order, status, address.
    auto items = SppConnectItem::decodeTable(QByteArray::fromHex("02" "0001A1B2C3D4E5F6" "0102112233445566"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], SppConnectItem(0, QString(), true, QStringLiteral("A1B2C3D4E5F6")));
    // Status byte 02 is not open.
    EXPECT_EQ((*items)[1], SppConnectItem(1, QString(), false, QStringLiteral("112233445566")));
    EXPECT_TRUE(SppConnectItem::decodeTable(QByteArray::fromHex("00"))->empty());
    EXPECT_FALSE(SppConnectItem::decodeTable(QByteArray()));
    EXPECT_FALSE(SppConnectItem::decodeTable(QByteArray::fromHex("010001A1")));
}

TEST(SppConnectItem, DecodesListenerReport) {
    auto item = SppConnectItem::decodeReport(QByteArray::fromHex("A1B2C3D4E5F6" "F0FE" "01000000"));
    ASSERT_TRUE(item);
    // The two bytes arrive low byte first, so F0 FE becomes FEF0.
    EXPECT_EQ(item->uuid, QStringLiteral("FEF0"));
    EXPECT_TRUE(item->status);
    EXPECT_EQ(item->bluetoothAddress, QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_EQ(item->order, 0);
    // Too short for its three fields: a failed report.
    EXPECT_FALSE(SppConnectItem::decodeReport(QByteArray::fromHex("A1B2C3D4E5F6" "0111" "01")));
}

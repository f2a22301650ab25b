/*
 * Pins down the byte and string helpers at their edges: empty, short, odd or malformed input and
 * positions outside the data. The cases separate helpers that report a misfit with nullopt from
 * those that make do with what is there.
 */
#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/Extension/StringExtension.h"

#include <gtest/gtest.h>

using namespace DataExtension;

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped literal gives
// shorter data, not an error.
static QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

TEST(DataExtension, HexStringIsUpperCaseWithoutSeparators) {
    EXPECT_EQ(hexString(hex("0AFF")), QStringLiteral("0AFF"));
    EXPECT_EQ(hexString({}), QString());
}

// Bits count from the lowest bit of the first byte: bit 8 of 00 01 is the lowest bit of the second
// byte.
TEST(DataExtension, BitAtChecksTheLength) {
    EXPECT_EQ(bit(hex("01"), 8), std::nullopt);
    EXPECT_EQ(bit(hex("80"), 7), true);
    EXPECT_EQ(bit(hex("01"), 0), true);
    EXPECT_EQ(bit(hex("01"), 1), false);
    EXPECT_EQ(bit(hex("0001"), 8), true);
    EXPECT_EQ(bit(hex("01"), -1), std::nullopt);
    EXPECT_EQ(bit({}, 0), std::nullopt);
}

TEST(DataExtension, SplitDataIntoChunks) {
    struct Case { int size; QList<int> pieces; };
    // At most 3 chunks of 40 bytes: 130 bytes give 120, and the last 10 are left out.
    const Case cases[] = {{100, {40, 40, 20}}, {130, {40, 40, 40}}, {50, {40, 10}}, {0, {}}};
    for (const auto& c : cases) {
        const auto chunks = splitDataIntoChunks(QByteArray(c.size, 'x'), 3, 40);
        QList<int> sizes;
        for (const auto& p : chunks) sizes.append(static_cast<int>(p.size()));
        EXPECT_EQ(sizes, c.pieces) << c.size;
    }
}

TEST(DataExtension, LittleEndianReadersStayInsideTheBuffer) {
    EXPECT_EQ(toUInt16(hex("3412")), 0x1234);
    // Only the first four bytes count: 1 + 2 * 256 = 513, and the trailing FF is ignored.
    EXPECT_EQ(toUInt32(hex("01020000FF")), 513u);
    EXPECT_EQ(toUInt32({}), 0u);
    EXPECT_EQ(toUInt16({}), 0);
    EXPECT_EQ(toUInt8({}), 0);
    // Short data: the bytes present, high bytes zero; never a read past the end.
    EXPECT_EQ(toUInt32(hex("0102")), 0x0201u);
    EXPECT_EQ(toUInt16(hex("07")), 7);
    // The read functions need the whole value inside the buffer: offset 1 of two bytes leaves one,
    // too few for 16 bits.
    EXPECT_EQ(readUInt32(hex("010203"), 0), std::nullopt);
    EXPECT_EQ(readUInt16(hex("0102"), 1), std::nullopt);
    EXPECT_EQ(readUInt16(hex("0102"), 0), 0x0201);
    EXPECT_EQ(fromUInt32(0x04030201, 2), hex("0102"));
    EXPECT_EQ(fromUInt32(0x04030201), hex("01020304"));
}

TEST(StringExtension, HexStringToData) {
    using StringExtension::hexStringToData;
    EXPECT_EQ(hexStringToData(QStringLiteral("0A 0B")), hex("0A0B"));
    EXPECT_EQ(hexStringToData(QStringLiteral("ABC")), std::nullopt);
    EXPECT_EQ(hexStringToData(QStringLiteral("GG")), std::nullopt);
    EXPECT_EQ(hexStringToData(QStringLiteral("a1B2\n")), hex("A1B2"));
    EXPECT_EQ(hexStringToData(QString()), QByteArray());
    EXPECT_EQ(hexStringToData(QStringLiteral("   ")), QByteArray());
    // A sign is refused although the length is even, so digits are checked strictly.
    EXPECT_EQ(hexStringToData(QStringLiteral("+1")), std::nullopt);
}

TEST(StringExtension, SubStringReverseAndNulls) {
    using namespace StringExtension;
    const QString s = QStringLiteral("abcdef");
    EXPECT_EQ(subString(s, 2, 100), QStringLiteral("cdef"));
    // The third argument is an end position, not a length: a length of 2 from 4 would give "ef". A
    // negative start counts as 0.
    EXPECT_EQ(subString(s, 4, 2), QString());
    EXPECT_EQ(subString(s, -3, 2), QStringLiteral("ab"));
    EXPECT_EQ(reverse(QString()), QString());
    EXPECT_EQ(reverse(QStringLiteral("1.2.3a")), QStringLiteral("a3.2.1"));
    EXPECT_EQ(removingNullCharacters(QStringLiteral("V1") + QChar(0) + QStringLiteral("0")), QStringLiteral("V10"));
}

/*
 * Pins the byte layout of link frames and their payloads with worked examples, and the inputs
 * their decoders refuse. A frame is an 8-byte link header, then a 4-byte transport header with
 * payload length and CRC, then a TLV or legacy message. The tests go from the checksum to whole
 * frames and then to each layer alone. Link, transport and TLV numbers are little-endian, legacy
 * ones big-endian.
 */
#include "DeviceCenter/TarvoData/Crc16.h"
#include "DeviceCenter/TarvoData/LegacyData.h"
#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoData/PackageData.h"
#include "DeviceCenter/TarvoData/TLVData.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"

#include <gtest/gtest.h>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

TEST(Crc16, MaximVectors) {
    EXPECT_EQ(calculateCRC16("123456789"), 0x44C2);
    EXPECT_EQ(calculateCRC16("abc"), 0x68C7);
    // With no input, the start value 0 is only inverted, which gives 0xFFFF.
    EXPECT_EQ(calculateCRC16({}), 0xFFFF);
}

// Every length and starting offset against the bit-by-bit definition, so the blocks of eight and
// the tail agree.
TEST(Crc16, AgreesWithTheBitwiseDefinitionAtEveryLengthAndOffset) {
    // The reference starts at 0, takes the low bit first with the reflected polynomial 0xA001, and
    // inverts the result at the end.
    const auto bitwise = [](const quint8* p, int n) {
        quint16 crc = 0;
        for (int i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
        }
        return static_cast<quint16>(~crc);
    };
    // The furthest read ends at 7 + 512 = 519 bytes, so 600 leaves room for each offset and
    // length.
    QByteArray data(600, '\0');
    // A fixed start makes the data the same on each run. The byte comes from bit 16 upwards,
    // because the low bits of such a generator repeat after short periods.
    quint32 x = 7;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    const auto* bytes = reinterpret_cast<const quint8*>(data.constData());
    for (int offset = 0; offset < 8; ++offset) {
        // The lengths lie on and next to multiples of eight, where the block loop hands over to
        // the tail.
        for (int n : {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 400, 512}) {
            ASSERT_EQ(CRC16_MAXIM(bytes + offset, static_cast<std::size_t>(n)), bitwise(bytes + offset, n))
                << "offset " << offset << " length " << n;
        }
    }
}

TEST(PackageData, WorkedFrames) {
    struct Case { const char* name; QByteArray built; QByteArray expected; };
    // In the v480 frame 0x2C = 44 is the 4-byte transport header plus 0x28 = 40 payload bytes.
    // Inside, 0x20 = 32 covers class (12), tag (12) and an empty value (8). v470 puts the value
    // first, then tag, then class, with two-byte numbers: 8 + 10 + 10 = 28 = 0x1C.
    const Case cases[] = {
        {"get class 2 tag 8 v480", PackageHandle::createPackageData(2, 8, {}, std::nullopt, TLVVersion::v480).encode(),
         hex("A5 5A 2C 00 01 01 00 00 28 00 42 AF 01 00 00 00 20 00 00 00 02 00 00 00 04 00 00 00 02 00 00 00 03 00 00 00"
             " 04 00 00 00 08 00 00 00 04 00 00 00 00 00 00 00")},
        {"get class 2 tag 8 v470", PackageHandle::createPackageData(2, 8, {}, std::nullopt, TLVVersion::v470).encode(),
         hex("A5 5A 28 00 01 01 00 00 24 00 BF F7 01 00 00 00 1C 00 00 00 04 00 00 00 00 00 00 00 03 00 00 00 02 00 00 00"
             " 08 00 02 00 00 00 02 00 00 00 02 00")},
        {"legacy 0x7009", PackageHandle::createLegacyData(0x7009).encode(),
         hex("A5 5A 0C 00 01 01 02 00 08 00 65 FF FF 01 00 00 00 0A 70 09")},
    };
    // Comparing spaced hexadecimal text makes a failure show the differing bytes.
    for (const auto& c : cases) EXPECT_EQ(c.built.toHex(' '), c.expected.toHex(' ')) << c.name;
}

TEST(PackageData, DecodeKeepsThePayloadTheTypeSelects) {
    const QByteArray frame = PackageHandle::createPackageData(2, 8).encode();
    const auto decoded = PackageData::decode(frame);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->tlvData);
    EXPECT_EQ(decoded->tlvData->v2Int, 2);
    EXPECT_EQ(decoded->tlvData->v3Int, 8);
    // The frame opens with A5 5A, which read lowest byte first is 0x5AA5.
    EXPECT_EQ(decoded->linkData.start, 0x5AA5);
    EXPECT_EQ(decoded->encode(), frame);

    // 12 bytes of type 0: no TLV payload; types 2 and above: none.
    QByteArray twelve = frame.left(12);
    auto bare = PackageData::decode(twelve);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->tlvData);
    for (char type : {2, 3, 9}) {
        QByteArray f = frame;
        // Byte 6 of the link header selects which payload is decoded.
        f[6] = type;
        auto p = PackageData::decode(f);
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->tlvData || p->atData || p->legacyData);
    }
    // The two headers take 8 + 4 = 12 bytes, so 11 cannot hold them.
    EXPECT_FALSE(PackageData::decode(frame.left(11)));
    // A wrong CRC or length decodes all the same.
    QByteArray bad = frame;
    // Byte 10 is the low byte of the CRC and byte 8 that of the transport length. Code that
    // depends on either has to compare it itself.
    bad[10] = 0;
    bad[8] = 0x7F;
    EXPECT_TRUE(PackageData::decode(bad)->tlvData);
}

TEST(LinkData, HeaderRoundTrip) {
    const LinkData link(0x1234, 3, 2, 1);
    EXPECT_EQ(link.encode(), hex("A55A341203020100"));
    auto back = LinkData::decode(hex("00003412030201FF"));
    ASSERT_TRUE(back);
    // The input starts with 00 00 and ends with FF, yet the result holds 0x5AA5 and 0: neither
    // field is taken from the bytes.
    EXPECT_EQ(back->start, 0x5AA5);
    EXPECT_EQ(back->reserved, 0);
    EXPECT_EQ(back->validLength, 0x1234);
    EXPECT_FALSE(LinkData::decode(hex("A55A3412030201")));
    EXPECT_FALSE(TransPortData::decode(hex("010203")));
}

TEST(TLVData, WorkedPayloads) {
    // One value byte raises the outer length from 32 to 0x21 = 33, and in v470 from 28 to 0x1D =
    // 29.
    const QByteArray v480 = hex("01 00 00 00 21 00 00 00 02 00 00 00 04 00 00 00 01 00 00 00 03 00 00 00 04 00 00 00 16 00"
                                " 00 00 04 00 00 00 01 00 00 00 01");
    const QByteArray v470 = hex("01 00 00 00 1D 00 00 00 04 00 00 00 01 00 00 00 01 03 00 00 00 02 00 00 00 16 00 02 00 00"
                                " 00 02 00 00 00 01 00");
    EXPECT_EQ(TLVData(1, 22, hex("01"), TLVVersion::v480).encode(), v480);
    EXPECT_EQ(TLVData(1, 22, hex("01"), TLVVersion::v470).encode(), v470);
    // decode is given no version and has to find it in the bytes; the first inner tag is 2 in v480
    // and 4 in v470.
    for (const auto& [bytes, version] : {std::pair{v480, TLVVersion::v480}, std::pair{v470, TLVVersion::v470}}) {
        const auto d = TLVData::decode(bytes);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->v2Int, 1);
        EXPECT_EQ(d->v3Int, 22);
        EXPECT_EQ(d->value, hex("01"));
        EXPECT_EQ(d->version, version);
        // Extra bytes after the message are ignored.
        EXPECT_EQ(TLVData::decode(bytes + hex("AABBCC"))->encode(), bytes);
    }
    EXPECT_EQ(TLVData::decode(TLVData(1, 0x8016, {}, TLVVersion::v480).encode())->v3Int, 0x8016);
    QByteArray wrongTag = v480;
    // Byte 20 is the second inner tag, behind the 8-byte outer header and the 12-byte class, and
    // must be 3.
    wrongTag[20] = 5;
    EXPECT_FALSE(TLVData::decode(wrongTag));
}

TEST(TLVData, MalformedInputsGiveNothing) {
    const QByteArray good = TLVData(17, 6, hex("0102"), TLVVersion::v480).encode();
    QByteArray longValue = good;
    longValue[36] = 0x7F; // l4 past the end
    QByteArray hugeLength = good;
    // A length of 0xFFFFFFFF must neither wrap round in a bounds check nor pass as -1.
    hugeLength[36] = char(0xFF); hugeLength[37] = char(0xFF); hugeLength[38] = char(0xFF); hugeLength[39] = char(0xFF);
    QByteArray shortClass = good;
    shortClass[12] = 2; // l2 = 2 in a v480 message
    QByteArray bigClass = TLVData(1, 1, {}, TLVVersion::v480).encode();
    bigClass[18] = 1; // class 0x10001
    // The message has 42 bytes. Cutting it at 31 ends inside the tag's value, and at 11 inside the
    // first inner tag.
    for (const auto& bad : {longValue, hugeLength, shortClass, bigClass, good.left(31), good.left(11), QByteArray()})
        EXPECT_FALSE(TLVData::decode(bad)) << bad.toHex().constData();
}

TEST(LegacyData, WorkedFramesAndChecks) {
    EXPECT_EQ(LegacyData(0x7009, {}).encode(), hex("FF 01 00 00 00 0A 70 09"));
    // The carrier is 5A A5 and a big-endian length, here 8 for the eight frame bytes behind it.
    EXPECT_EQ(PackageHandle::createLegacyDataByV470(0x7009), hex("5A A5 00 08 FF 01 00 00 00 0A 70 09"));
    EXPECT_EQ(LegacyData::decode(hex("FF 01 00 00 00 0A F0 09"))->tag, 0xF009);
    // The tag has to be a known one, with or without its top bit: 0x7009 and 0xF009 pass, 0x7010
    // and 0xF010 do not.
    EXPECT_FALSE(LegacyData::decode(hex("FF 01 00 00 00 0A 70 10")));
    EXPECT_FALSE(LegacyData::decode(hex("FF 01 00 00 00 0A F0 10")));
    // The length 01 00 asks for 256 value bytes and none follow.
    EXPECT_FALSE(LegacyData::decode(hex("FF 01 01 00 00 0A 70 09")));
    EXPECT_FALSE(LegacyData::decode(hex("FF 01 00 00 0A 00 70 09")));
    // The length of 1 takes the 01 and leaves EE out. The version byte is 02, but the decoded
    // message reports 1.
    const auto v2 = LegacyData::decode(hex("FF 02 00 01 00 0A 70 09 01 EE"));
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->version, 1);
    EXPECT_EQ(v2->value, hex("01"));
    EXPECT_FALSE(LegacyData::decode(hex("FF 01 00 03 00 0A 70 09 01")));
}

/*
 * Pins down the keys, length limits and exact wire bytes of the TLV, Legacy, Gaia and DFU
 * commands. The tests build commands directly and read back bincode(), so no queue, delegate or
 * device takes part. Expected frames are spelled out in hex with the report id as first byte, and
 * the send-log tests catch their line through the shared logger.
 */
#include "DeviceCenter/Command/DfuCommand.h"
#include "DeviceCenter/Command/GaiaCommand.h"
#include "DeviceCenter/Command/LegacyCommand.h"
#include "DeviceCenter/Command/TLVCommand.h"
#include "DeviceCenter/TarvoData/Crc16.h"
#include "DeviceCenter/TarvoData/LinkData.h"
#include "DeviceCenter/TarvoData/TransPortData.h"
#include "Stability/Logger.h"

#include <gtest/gtest.h>

#include <mutex>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

namespace {
// The store closure writes into locals by reference, so it has to be removed before the function
// returns. If fn logs several lines the last one wins, and if it logs none the result is empty.
QString capturedLine(const std::function<void()>& fn) {
    QString line;
    std::mutex m;
    Logger::share().setStoreClosure([&](const LogEntity& e) {
        std::lock_guard lock(m);
        line = e.content;
    });
    fn();
    Logger::share().setStoreClosure(nullptr);
    return line;
}
} // namespace

TEST(TLVCommand, KeysLengthsAndReports) {
    struct Case { quint32 tag1, tag2; const char* key; bool sync; };
    // The key is the one expected in the reply: a non-sync command has 0x8000 set in tag2, so 0x0C
    // becomes 800C, while a sync one keeps its tag2 as it is.
    const Case cases[] = {{17, 0x0C, "0011,800C", false}, {18, 2, "0012,0002", true}, {1, 5, "0001,8005", false},
                          {3, 9, "0003,0009", true}};
    for (const auto& c : cases) {
        TLVCommand cmd(c.tag1, c.tag2, {}, TLVVersion::v480, PackageMessageReportId::toDongle);
        EXPECT_EQ(cmd.uniqueId(), QString::fromLatin1(c.key));
        EXPECT_EQ(cmd.isSync(), c.sync);
    }
    TLVCommand v470(17, 1, {}, TLVVersion::v470, PackageMessageReportId::toJWNKTQ);
    EXPECT_EQ(v470.maxLength(), 463);
    EXPECT_EQ(v470.reportId(), 0x14);
    EXPECT_EQ(static_cast<quint8>(v470.bincode()[0]), 0x14);
    TLVCommand v480(2, 8, {}, TLVVersion::v480, PackageMessageReportId::toJWNKTQ);
    EXPECT_EQ(v480.maxLength(), 512);
    // mid(1) drops the report id. Lengths are little-endian: 2C00 is 44, a 4-byte transport header
    // (2800 for 40 bytes, then the CRC) plus those 40 bytes. Inside, entry 1 has length 32 and
    // wraps entry 2 (tag1 = 2), entry 3 (tag2 = 8) and entry 4 with length 0 for the empty value:
    // 12 + 12 + 8 = 32.
    EXPECT_EQ(v480.bincode().mid(1).toHex(), hex("A55A2C00010100002800 42AF 0100000020000000020000000400000002000000"
                                                    "03000000040000000800000004000000 00000000").toHex());
    v480.setPrefix(PackageMessageReportId::toDongle);
    EXPECT_EQ(v480.reportId(), 0x12);
    EXPECT_EQ(static_cast<quint8>(v480.bincode()[0]), 0x12);
}

TEST(TLVCommand, SendLogLine) {
    TLVCommand cmd(16, 7, hex("0A0B"), TLVVersion::v470, PackageMessageReportId::toDongle);
    EXPECT_TRUE(capturedLine([&] { cmd.printSendData(); })
                    .endsWith(QStringLiteral(" - 发送TLV数据v470: sppConnect tag1:0010 tag2:0007 value:0A0B")));
}

TEST(LegacyCommand, FramingKeysAndLog) {
    LegacyCommand cmd(0x7003);
    EXPECT_EQ(cmd.reportId(), 0x10);
    EXPECT_EQ(cmd.uniqueId(), QStringLiteral("F003"));
    EXPECT_EQ(cmd.maxLength(), 280);
    EXPECT_FALSE(cmd.isSync());
    LegacyCommand q(0x7009);
    // The same 8-byte message goes out in two framings. The v480 one counts 0C00 = 12 bytes,
    // header included; the older one starts with 5AA5 and has a big-endian 0008 with no checksum.
    EXPECT_EQ(q.bincode(), hex("10 A55A0C00 01010200 0800 65FF FF01000000 0A7009"));
    q.setIsV480(false);
    EXPECT_EQ(q.bincode(), hex("10 5AA50008 FF010000000A7009"));
    EXPECT_EQ(LegacyCommand(0x7009).bincode(), LegacyCommand(0x7009).bincode());
    LegacyCommand eq(0x700A, hex("01"));
    EXPECT_TRUE(capturedLine([&] { eq.printSendData(); })
                    .endsWith(QStringLiteral(" - 发送Legacy数据: setHeadsetEQ tag:700A  value:01")));
}

TEST(GaiaCommand, CuttingIntoPackets) {
    // The 4-byte transport header is put in front before cutting, so 499 + 4 = 503 fills one
    // packet and 500 + 4 spills a single byte into a second.
    const QByteArray msg499(499, 'g');
    auto one = GaiaCommand::createCommands(PackageMessageReportId::toMZK, msg499);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0]->value().size(), 503);
    const QByteArray msg500(500, 'h');
    auto two = GaiaCommand::createCommands(PackageMessageReportId::toMZK, msg500);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0]->value().size(), 503);
    EXPECT_EQ(two[1]->value().size(), 1);
    EXPECT_EQ(two[1]->packetIndex(), 2);
    EXPECT_EQ(two[0]->totalPackets(), 2);
    EXPECT_EQ(two[0]->value().left(4), TransPortData(500, calculateCRC16(msg500)).encode());
    EXPECT_EQ(two[1]->value(), QByteArray("h"));
    const QByteArray report = two[0]->bincode();
    EXPECT_EQ(report.size(), 1 + 8 + 503);
    EXPECT_EQ(report.left(9), hex("10 A55A F701 02 01 02 00"));
    auto v470 = GaiaCommand::createCommands(PackageMessageReportId::toMZK, msg500, TLVVersion::v470);
    ASSERT_EQ(v470.size(), 2);
    // The older framing has less room per packet: 504 bytes split into 454 + 50.
    EXPECT_EQ(v470[0]->value().size(), 454);
    EXPECT_EQ(v470[1]->value().size(), 50);
    // createCommand adds no transport header; the value travels as given, as packet 1 of 1.
    auto whole = GaiaCommand::createCommand(PackageMessageReportId::toMZK, hex("FF01"));
    EXPECT_EQ(whole->bincode(), hex("10 A55A 0200 01 01 02 00 FF01"));
    EXPECT_EQ(whole->uniqueId(), QStringLiteral("uniqueId_GAIAOTA"));
    GaiaCommand old(PackageMessageReportId::toMZK, 1, 1, hex("FF01"), TLVVersion::v470);
    EXPECT_EQ(old.bincode(), hex("10 5AA5 0002 FF01"));
    EXPECT_EQ(old.maxLength(), 463);
    // A message whose size does not fit the 16-bit length (at most 65535) gives no packets at all,
    // rather than a truncated list.
    EXPECT_TRUE(GaiaCommand::createCommands(PackageMessageReportId::toMZK, QByteArray(70000, 'x')).isEmpty());
}

TEST(DfuCommand, Reports) {
    // 61 data bytes plus the report id and the length byte fill the 63-byte limit exactly.
    DfuCommand small(PackageMessageReportId::toDongleDFU63, QByteArray(61, 'd'));
    EXPECT_EQ(small.maxLength(), 63);
    EXPECT_EQ(small.bincode().size(), 63);
    EXPECT_EQ(static_cast<quint8>(small.bincode()[1]), 61);
    DfuCommand big(PackageMessageReportId::toDongleDFU, hex("0102"));
    EXPECT_EQ(big.maxLength(), 255);
    EXPECT_EQ(big.bincode(), hex("05 02 0102"));
    EXPECT_EQ(big.uniqueId(), QStringLiteral("uniqueId_DFU"));
}

/*
 * Checks how a raw report is split into frames and where each frame goes. The helpers build a
 * zero-filled report, run it through receivePackage and collect the callback's arguments: one
 * package per delivered frame, then an empty one that closes the report. Update data goes to a
 * shared sink instead, which a recording object stands in for, and warnings are read from captured
 * log lines. The cases cover several frames in a report, wrong lengths, junk, fill and failed
 * checksums.
 */
#include "DeviceCenter/TarvoProtocol/OtaDataSink.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "Stability/Logger.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

namespace {
// Registers itself for its lifetime. Only one may live at a time, since the end of either would
// leave no sink registered.
struct RecordingSink : OtaDataSink {
    QList<QByteArray> gaia, dfu;
    void didReceiveData(const QByteArray& d) override { gaia.append(d); }
    void didReceiveDfuData(const QByteArray& d) override { dfu.append(d); }
    RecordingSink() { OtaDataSink::setShared(this); }
    ~RecordingSink() override { OtaDataSink::setShared(nullptr); }
};

// Collects log lines while it lives. The logger's closure holds a pointer to this object, so the
// destructor has to remove it; the mutex guards the list should a line arrive from another thread.
struct LogCapture {
    QStringList lines;
    std::mutex mutex;
    LogCapture() {
        Logger::share().setStoreClosure([this](const LogEntity& e) {
            std::lock_guard lock(mutex);
            lines.append(e.content);
        });
    }
    ~LogCapture() { Logger::share().setStoreClosure(nullptr); }
    bool contains(const QString& s) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.contains(s)) return true;
        return false;
    }
};

// Fills the report with zeros up to 512 bytes, as a fixed-size report would be. A fill of 0 adds
// nothing, for tests where the end of the data matters.
QByteArray report(int id, const QByteArray& body, int fill = 512) {
    QByteArray r(1, static_cast<char>(id));
    r.append(body);
    if (r.size() < fill) r.append(QByteArray(fill - r.size(), '\0'));
    return r;
}

// The callback writes to a local vector by reference, so this works only for calls made before
// receivePackage returns.
std::vector<std::optional<ReceivedPackage>> parse(const QByteArray& r, PackageHandle::Source source = 1) {
    std::vector<std::optional<ReceivedPackage>> calls;
    PackageHandle::receivePackage(r, [&calls](const std::optional<ReceivedPackage>& p) { calls.push_back(p); }, source);
    return calls;
}
} // namespace

TEST(PackageHandle, TwoFramesInOneReport) {
    LogCapture log;
    const QByteArray a = PackageHandle::createPackageData(17, 0x8008, hex("05")).encode();
    const QByteArray b = PackageHandle::createPackageData(18, 1, hex("A1A2A3A4A5A601")).encode();
    const auto calls = parse(report(0x13, a + b));
    // Two frames and the closing empty call; the zero fill behind them adds no third frame.
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_TRUE(calls[0] && calls[1]);
    EXPECT_FALSE(calls[2]);
    // std::get throws if the variant holds the other kind, so this also checks that the frame was
    // taken as a PackageData.
    EXPECT_EQ(std::get<PackageData>(calls[0]->data).tlvData->v3Int, 0x8008);
    EXPECT_EQ(std::get<PackageData>(calls[1]->data).tlvData->v2Int, 18);
    EXPECT_EQ(calls[0]->prefix, PackageMessageReportId::fromDongle);
    EXPECT_TRUE(log.contains(QStringLiteral("getSubPackageDatas 2")));
}

TEST(PackageHandle, FrameEndingAtTheReportEnd) {
    const QByteArray a = PackageHandle::createPackageData(17, 0x8008, hex("05")).encode();
    // Without fill the frame's last byte is the report's last, which catches a bounds check that
    // is off by one.
    const auto calls = parse(report(0x13, a, 0));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0]);
}

TEST(PackageHandle, OverlongValidLengthTakesTheRest) {
    QByteArray a = PackageHandle::createPackageData(17, 0x8008, hex("05")).encode();
    // The valid length becomes 0x01F0 = 496, far more than the frame holds, so the split takes
    // what is there.
    a[2] = char(0xF0);
    a[3] = 0x01;
    const auto split = PackageHandle::getTLVSubPackageDatas(a);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 1);
    EXPECT_EQ(split->front(), a);
}

TEST(PackageHandle, LinkType2OnHeadsetReportHasNoPayload) {
    QByteArray a = PackageHandle::createPackageData(2, 0x8003, hex("50")).encode();
    // The link header is still delivered with a type of 2, so receivers must test the payload
    // members before using them.
    a[6] = 2;
    const auto calls = parse(report(0x15, a));
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[0]);
    const auto& p = std::get<PackageData>(calls[0]->data);
    EXPECT_FALSE(p.tlvData || p.atData || p.legacyData);
}

TEST(PackageHandle, LegacyCarrierRemovedOnlyAtFrameStart) {
    // The value repeats the carrier's bytes on purpose: stripping 5A A5 wherever it occurs would
    // destroy it. The length 00 0C in front is 8 header bytes plus 4 of value.
    const QByteArray frame = hex("FF 01 00 04 00 0A F0 09 5A A5 00 0C");
    const auto calls = parse(report(0x11, hex("5A A5 00 0C") + frame));
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[0]);
    const auto& legacy = std::get<LegacyData>(calls[0]->data);
    EXPECT_EQ(legacy.tag, 0xF009);
    // The value bytes 5A A5 00 0C are data, not a carrier header.
    EXPECT_EQ(legacy.value, hex("5A A5 00 0C"));
    // Two bare Kivo480 legacy frames, one after the other.
    const auto two = parse(report(0x11, hex("FF 01 00 01 00 0A F0 09 01") + hex("FF 01 00 01 00 0A F0 07 02")));
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(std::get<LegacyData>(two[1]->data).tag, 0xF007);
}

TEST(PackageHandle, FirstFrameIsTakenBeforeTheZeroFillCheck) {
    // A body opening with 00: its first frame (valid length 2, so 10 bytes) is still split off; the
    // 00 after it is the fill.
    const auto frames = PackageHandle::getTLVSubPackageDatas(hex("00 00 02 00 AA BB CC DD EE FF 00 00 07 00"));
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 1);
    // The rest, 00 00 07 00, could be read as a header with valid length 7, but its leading 00
    // ends the split.
    EXPECT_EQ(frames->at(0), hex("00 00 02 00 AA BB CC DD EE FF"));
    const auto legacy = PackageHandle::getLegacySubPackageDatas(hex("00 00 00 02 AA BB CC DD EE FF"));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->size(), 1);
}

TEST(PackageHandle, LegacyFramesBehindJunkAreKept) {
    const QByteArray frame = hex("FF 01 00 01 00 0A F0 09 01");
    struct Case {
        const char* name;
        QByteArray body;
        int frames;  // legacy frames delivered
    } cases[] = {
        {"junk first", hex("12 34 56") + frame, 1},
        {"zero byte first", hex("00") + frame, 1},
        {"junk holding FF", hex("FF 07 00") + frame, 1},
        {"junk between", frame + hex("77 88") + hex("FF 01 00 01 00 0A F0 07 02"), 2},
        {"carrier then junk", hex("5A A5 00 0B 99") + frame, 1},
        {"junk only", hex("12 34 56 78 9A"), 0},
    };
    // FF alone does not mark a frame: in FF 07 00 the search has to go on to the FF that opens a
    // real one.
    for (const auto& c : cases) {
        const auto calls = parse(report(0x11, c.body));
        int delivered = 0;
        for (const auto& call : calls) {
            if (!call) continue;
            ++delivered;
            // The mask drops the top bit, so 0xF009 counts as 0x7009. Any other tag would mean
            // that junk was taken for a frame.
            EXPECT_TRUE((std::get<LegacyData>(call->data).tag & 0x7FFF) == 0x7009 ||
                        (std::get<LegacyData>(call->data).tag & 0x7FFF) == 0x7007) << c.name;
        }
        EXPECT_EQ(delivered, c.frames) << c.name;
        // back() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_FALSE(calls.back()) << c.name;
    }
}

TEST(PackageHandle, PairingListGoesToTheHistoryReceiver) {
    // The source 77 is used by no other test here, which keeps this list apart from their reports.
    const auto calls = parse(report(0x11, LegacyData(0xF004, hex("00 02 00 AA")).encode()), 77);
    // The list is not handed to the callback, which gets only the closing empty call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0]);
}

TEST(PackageHandle, GaiaAndDfuGoToTheUpdateEngine) {
    RecordingSink sink;
    const QByteArray gaia = hex("FF 01 00 02 00 1D 00 01 AB CD");
    parse(report(0x11, gaia));
    ASSERT_EQ(sink.gaia.size(), 1);
    // The sink gets the frame with its header but without the fill: 8 header bytes and the 2 that
    // the length 00 02 announces.
    EXPECT_EQ(sink.gaia[0], gaia);
    // The first body byte is the length: 03 takes 0A 0B 0C, and neither it nor the fill is passed
    // on.
    parse(report(6, hex("03 0A 0B 0C 00")));
    ASSERT_EQ(sink.dfu.size(), 1);
    EXPECT_EQ(sink.dfu[0], hex("0A0B0C"));
}

TEST(PackageHandle, DfuLengthPastTheReportIsDropped) {
    RecordingSink sink;
    LogCapture log;
    // FF announces 255 bytes and two follow. The fill has to be off, because in a report of 512
    // bytes that length would fit.
    const auto calls = parse(report(6, hex("FF 01 02"), 0));
    EXPECT_TRUE(sink.dfu.isEmpty());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("Dropped a DFU reply")));
}

TEST(PackageHandle, ShortOrUnknownReports) {
    // A body of one byte, an id that is not handled, and no id at all. Each still gets the closing
    // call, so a caller can rely on it.
    for (const auto& r : {hex("1300"), hex("07 A5 5A 00 00"), QByteArray()}) {
        const auto calls = parse(r);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0]);
    }
}

TEST(PackageHandle, TooFewBytesForALengthStopsTheSplit) {
    LogCapture log;
    const QByteArray a = PackageHandle::createPackageData(17, 0x8008).encode();
    // The valid length sits in bytes 2 and 3 of a frame, so A5 5A alone cannot give one. The frame
    // split off before it is kept.
    const auto split = PackageHandle::getTLVSubPackageDatas(a + hex("A5 5A"));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("too short for a frame length")));
}

TEST(PackageHandle, CrcMismatchIsDecodedAndWarned) {
    LogCapture log;
    QByteArray a = PackageHandle::createPackageData(17, 0x8008, hex("05")).encode();
    // Flipping all bits is sure to change the byte, whereas a constant could happen to equal it.
    a[10] = char(a[10] ^ 0xFF);
    const auto calls = parse(report(0x13, a));
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[0]);
    EXPECT_TRUE(std::get<PackageData>(calls[0]->data).tlvData);
    EXPECT_TRUE(log.contains(QStringLiteral("fails its check")));
}

TEST(PackageHandle, GaiaBuildersAndDetection) {
    // The carrier's length is big-endian and counts only the bytes behind it, here 2.
    EXPECT_EQ(PackageHandle::createGaiaDataByV470(hex("0102")), hex("5AA5 0002 0102"));
    EXPECT_EQ(PackageHandle::addReportIdToPackage(0x12, hex("AA")), hex("12AA"));
    // Bytes 4 and 5 decide: 00 1E is refused and 00 0A accepted. Five bytes are too few to hold
    // both.
    EXPECT_FALSE(GaiaPackageData::decode(hex("FF 01 00 00 00 1E")));
    EXPECT_FALSE(GaiaPackageData::decode(hex("FF 01 00 00 00")));
    EXPECT_TRUE(GaiaPackageData::decode(hex("FF 01 00 00 00 0A")));
    const GaiaPackageData notGaia(LinkData(3, 1, 1, 0), TransPortData(3, 0x1234), hex("010203"));
    // The data 01 02 03 is not such a frame, so only the 12 header bytes are written. The CRC is
    // the 0x1234 passed in, not one worked out from the data.
    EXPECT_EQ(notGaia.encode(), hex("A55A 0300 01 01 00 00 0300 3412"));
}

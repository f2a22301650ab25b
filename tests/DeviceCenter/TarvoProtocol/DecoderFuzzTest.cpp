/*
 * Runs the decoders, the receivers and the payload trace over damaged and random bytes, looking
 * for crashes, reads out of bounds and inconsistent results. One test makes the inputs by
 * truncating and mutating valid messages and by drawing random reports, and hands each to a common
 * feeding function. Shared objects (logger, update sink, receivers) are set up before the loops
 * and put back afterwards, because they outlive the test.
 */
#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoData/DataField.h"
#include "DeviceCenter/TarvoData/EnumField.h"
#include "DeviceCenter/TarvoData/GaiaPackageData.h"
#include "DeviceCenter/TarvoData/GenericStruct.h"
#include "DeviceCenter/TarvoData/StringField.h"
#include "DeviceCenter/TarvoData/SwitchField.h"
#include "DeviceCenter/TarvoProtocol/MZKHistoryPairDataReceiver.h"
#include "DeviceCenter/TarvoProtocol/OtaDataSink.h"
#include "DeviceCenter/TarvoProtocol/PackageDataReceiver.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "Stability/Logger.h"
#include "support/FakeScheduler.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

namespace {
// The bytes a trace accounts for: two hexadecimal digits each, and those it shows by length.
qsizetype bytesIn(const QString& trace) {
    static const QRegularExpression shown(QStringLiteral("<(name|data), (\\d+) bytes?>"));
    qsizetype count = 0;
    QString rest = trace;
    // The matches run over the untouched trace while the markers are cut from a copy, so the
    // iterator's positions stay valid.
    for (auto it = shown.globalMatch(trace); it.hasNext();) {
        const auto m = it.next();
        count += m.captured(2).toLongLong();
        // This removes equal markers all at once, but each match still adds its own count. For
        // "0102<name, 3 bytes>" the result is 3 + 4 / 2 = 5.
        rest.replace(m.captured(0), QString());
    }
    return count + rest.size() / 2;
}

// Discards update data, so reports that lead to the sink can run their whole path without an
// update engine.
struct NullSink : OtaDataSink {
    void didReceiveData(const QByteArray&) override {}
    void didReceiveDfuData(const QByteArray&) override {}
};

// Feeds every decoder random bytes, random truncations of valid messages and mutated valid
// messages. The assertion is the absence of crashes and sanitizer reports; results must be
// consistent (a decoded message re-encodes within its input's bounds).
void feed(const QByteArray& bytes) {
    (void)LinkData::decode(bytes);
    (void)TransPortData::decode(bytes, 3);
    (void)PackageData::decode(bytes);
    // Offset 12 is where the payload starts behind the link and transport headers of a whole
    // frame; offset 0 is a bare message. Inputs shorter than 12 bytes also test an offset past the
    // end.
    for (qsizetype off : {qsizetype(0), qsizetype(12)}) {
        if (auto t = TLVData::decode(bytes, off)) {
            EXPECT_LE(t->value.size(), bytes.size());
        }
    }
    if (auto l = LegacyData::decode(bytes)) {
        EXPECT_LE(l->value.size(), bytes.size());
    }
    (void)GaiaPackageData::decode(bytes);
    (void)PackageHandle::getTLVSubPackageDatas(bytes);
    (void)PackageHandle::getLegacySubPackageDatas(bytes);
    (void)PackageDataReceiver::shared().receivePackage(bytes, 99);
    (void)MZKHistoryPairDataReceiver::shared().receivePackage(bytes, 99);
    for (int id : {3, 5, 6, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x07}) {
        // The report id is the first byte, so the same bytes are tried as the body of each kind of
        // report.
        QByteArray r(1, static_cast<char>(id));
        r.append(bytes);
        PackageHandle::receivePackage(r, [](const std::optional<ReceivedPackage>&) {}, 99);
        // A trace may hide names but must not lose or invent bytes: digits and stated lengths
        // together give the report's size, id included.
        EXPECT_EQ(bytesIn(PayloadTrace::report(r)), r.size());
    }
    // These class and tag pairs carry names, so random bytes reach the code that looks for name
    // fields.
    for (const auto& [tag1, tag2] : {std::pair{17u, 6u}, {2u, 4u}, {18u, 3u}, {3u, 11u}})
        EXPECT_EQ(bytesIn(PayloadTrace::tlvValue(tag1, tag2, TLVVersion::v480, bytes)), bytes.size());
    EXPECT_EQ(bytesIn(PayloadTrace::legacyValue(0xF004, bytes)), bytes.size());
    (void)GenericStruct(bytes, std::vector<std::pair<FieldType, std::optional<int>>>{
                                   {FieldType::of<DataField>(), 6}, {FieldType::of<UIntField<quint8>>(), std::nullopt},
                                   {FieldType::of<StringField>(), -1}, {FieldType::of<SwitchField<quint32>>(), std::nullopt},
                                   {FieldType::of<EnumField<PromptSoundVolume>>(), std::nullopt}});
    (void)GenericStruct(bytes, std::vector<FieldType>{FieldType::of<UIntField<quint32>>(), FieldType::of<StringField>()});
    (void)EnumField<AutoSleepTime>::fromData(bytes);
    (void)DataExtension::toUInt32(bytes);
    (void)DataExtension::toUInt16(bytes);
    (void)DataExtension::bit(bytes, 13);
}
} // namespace

TEST(DecoderFuzz, RandomTruncatedAndMutatedBytes) {
    FakeScheduler clock;
    NullSink sink;
    // The shared pointer now refers to a local object and has to be cleared before this function
    // ends.
    OtaDataSink::setShared(&sink);
    // Damaged input can log warnings, so logging is off during the run and its earlier state is
    // kept for the end.
    const bool wasEnabled = Logger::share().enable();
    Logger::share().setEnable(false);

    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    // The seeds cover both TLV versions, legacy frames bare and behind a carrier, an update frame
    // and a stub of three bytes. fromHex skips the blank inside one of the strings.
    QList<QByteArray> seeds{
        PackageHandle::createPackageData(17, 0x8008, QByteArray::fromHex("0102"), std::nullopt, TLVVersion::v480).encode(),
        PackageHandle::createPackageData(2, 8, {}, std::nullopt, TLVVersion::v470).encode(),
        PackageHandle::createLegacyData(0x7004, QByteArray::fromHex("000300AABB")).encode(),
        LegacyData(0xF004, QByteArray::fromHex("000201CC")).encode(),
        PackageHandle::createLegacyDataByV470(0x7009, QByteArray::fromHex("01")),
        QByteArray::fromHex("FF0100020 01D0001ABCD"),
        QByteArray::fromHex("FF0A0B"),
    };
    for (const auto& seed : seeds) {
        // The bound is inclusive, so both the empty input and the whole seed are fed.
        for (qsizetype n = 0; n <= seed.size(); ++n) feed(seed.left(n));
        for (int i = 0; i < 300; ++i) {
            QByteArray m = seed;
            // One to four bytes are overwritten; two writes may hit the same place or leave a byte
            // as it was.
            const int flips = 1 + i % 4;
            for (int f = 0; f < flips && !m.isEmpty(); ++f) m[byte(rng) % m.size()] = static_cast<char>(byte(rng));
            feed(m);
            feed(m.left(byte(rng) % (m.size() + 1)));
        }
    }
    for (int i = 0; i < 2000; ++i) {
        // Lengths are even and run from 0 to 510.
        QByteArray r(byte(rng) * 2 % 520, '\0');
        // About one byte in six is set to zero, more than chance would give, which makes small
        // length fields and stretches of fill likelier.
        for (auto& c : r) c = static_cast<char>(byte(rng) < 40 ? 0 : byte(rng));
        // Every third report gets the frame's start bytes, so that random data also gets past the
        // check for them.
        if (r.size() > 2 && i % 3 == 0) { r[0] = char(0xA5); r[1] = 0x5A; }
        feed(r);
    }
    // Work put off on the fake clock runs here, while the sink is still registered.
    clock.advanceSeconds(20);
    Logger::share().setEnable(wasEnabled);
    OtaDataSink::setShared(nullptr);
    // Partial messages left from the random input must not reach later tests through the shared
    // receivers.
    PackageDataReceiver::shared().reset();
    MZKHistoryPairDataReceiver::shared().reset();
}

#include "DeviceCenter/Extension/DataExtension.h"
#include "DeviceCenter/TarvoData/LegacyData.h"
#include "DeviceCenter/TarvoProtocol/PackageHandle.h"
#include "DeviceCenter/TarvoProtocol/PayloadTrace.h"
#include "support/SimDongle.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }
QByteArray utf8(const char* text) { return QByteArray(text); }

// A history record of 40 bytes: its first nine bytes, then the name, then zero fill.
QByteArray record(const QByteArray& head, const QByteArray& name) {
    return (head + QByteArray(1, char(name.size())) + name).leftJustified(40, '\0', true);
}

const QByteArray kAddress = hex("5C8A3E1F0A03");
const QByteArray kLaptop = utf8("Ada's laptop");
// Back to front, as the dongles store names.
const QByteArray kLaptopReversed = utf8("potpal s'adA");

struct ValueCase {
    const char* what;
    quint32 tag1, tag2;
    TLVVersion version;
    QByteArray value;
    QString expected;
};

// Each name field shows its length; the bytes around it, and every payload without names, as
// hexadecimal as before.
TEST(PayloadTrace, ATlvValueShowsItsNameFieldsByTheirLength) {
    const QByteArray dongleRecord = record(hex("0001") + kAddress, kLaptopReversed);
    const QByteArray headsetRecord = record(hex("01") + kAddress + hex("01"), kLaptop);
    const QString head = DataExtension::hexString(dongleRecord.left(9));
    const ValueCase cases[] = {
        {"scan report", 18, 3, TLVVersion::v480, kAddress + hex("0C") + kLaptop, QStringLiteral("5C8A3E1F0A030C<name, 12 bytes>")},
        {"scan report with a short length byte", 18, 3, TLVVersion::v480, kAddress + hex("02") + kLaptop,
         QStringLiteral("5C8A3E1F0A0302<name, 12 bytes>")},
        {"scan report without a name", 18, 3, TLVVersion::v480, kAddress + hex("00"), QStringLiteral("5C8A3E1F0A0300")},
        {"link report", 3, 11, TLVVersion::v480, kAddress + hex("010C") + kLaptop, QStringLiteral("5C8A3E1F0A03010C<name, 12 bytes>")},
        {"dongle history", 17, 6, TLVVersion::v480, hex("02") + dongleRecord + dongleRecord,
         QStringLiteral("02") + head + QStringLiteral("<name, 31 bytes>") + head + QStringLiteral("<name, 31 bytes>")},
        {"Kivo470 history", 17, 6, TLVVersion::v470, hex("01") + dongleRecord, QStringLiteral("01") + head + QStringLiteral("<name, 31 bytes>")},
        {"dongle history cut inside a name", 17, 6, TLVVersion::v480, hex("01") + dongleRecord.left(12),
         QStringLiteral("01") + head + QStringLiteral("<name, 3 bytes>")},
        {"headset history", 2, 4, TLVVersion::v480, hex("0001") + headsetRecord,
         QStringLiteral("0001") + DataExtension::hexString(headsetRecord.left(9)) + QStringLiteral("<name, 31 bytes>")},
        {"history request", 17, 6, TLVVersion::v480, {}, QString()},
        {"battery", 2, 3, TLVVersion::v480, hex("0007"), QStringLiteral("0007")},
        {"pairing report", 18, 4, TLVVersion::v480, kAddress + hex("0000"), QStringLiteral("5C8A3E1F0A030000")},
        {"headset type", 17, 12, TLVVersion::v480, utf8("R830"), QStringLiteral("52383330")},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(PayloadTrace::tlvValue(c.tag1, c.tag2 | 0x8000, c.version, c.value), c.expected) << c.what;
}

TEST(PayloadTrace, AParlon2PairingListShowsItsNamesByTheirLength) {
    const QByteArray entry = hex("00") + hex("01") + kAddress + hex("0C") + kLaptop;
    // One packet: status, count 1, then order, connected, address, name length, name.
    EXPECT_EQ(PayloadTrace::legacyValue(0xF004, hex("0001") + entry),
              QStringLiteral("0001") + DataExtension::hexString(entry.left(9)) + QStringLiteral("<name, 12 bytes>"));
    // A packet of a list in several: everything behind status and count.
    EXPECT_EQ(PayloadTrace::legacyValue(0xF004, hex("0002") + entry), QStringLiteral("0002<name, %1 bytes>").arg(entry.size()));
    // A record that runs past the value is no record: from its start on by length.
    EXPECT_EQ(PayloadTrace::legacyValue(0x7004, hex("0001") + entry.left(12)), QStringLiteral("0001<name, 12 bytes>"));
    EXPECT_EQ(PayloadTrace::legacyValue(0xF006, hex("01020B")), QStringLiteral("01020B"));
}

// The names' bytes, forwards or back to front, in hexadecimal anywhere in `trace`.
bool showsName(const QString& trace) {
    for (const QByteArray& bytes : {kLaptop, kLaptopReversed, kLaptop.mid(1, 6), kLaptopReversed.mid(1, 6)}) {
        if (trace.contains(DataExtension::hexString(bytes))) return true;
    }
    return false;
}

// Whole reports, as the dongle sends them and as the application writes them: the header bytes
// as before, the names nowhere, also when a message comes in several packets.
TEST(PayloadTrace, AReportShowsTheBytesAroundItsNamesAsBefore) {
    const QByteArray scan = PackageHandle::addReportIdToPackage(
        0x13, PackageHandle::createPackageData(18, 3, kAddress + hex("0C") + kLaptop, std::nullopt, TLVVersion::v480).encode());
    const QString scanTrace = PayloadTrace::report(scan);
    const qsizetype at = scan.indexOf(kLaptop);
    EXPECT_EQ(scanTrace, DataExtension::hexString(scan.left(at)) + QStringLiteral("<name, 12 bytes>"));
    // Zero fill behind the frame is the report's, not the name's.
    const QByteArray filled = scan + QByteArray(20, '\0');
    EXPECT_EQ(PayloadTrace::report(filled), scanTrace + DataExtension::hexString(QByteArray(20, '\0')));

    QByteArray history = hex("03");
    for (int i = 0; i < 3; ++i) history += record(hex("0000") + kAddress, kLaptopReversed);
    for (TLVVersion version : {TLVVersion::v480, TLVVersion::v470}) {
        const QByteArray frame = PackageHandle::createPackageData(17, 6 | 0x8000, history, std::nullopt, version).encode();
        const QString whole = PayloadTrace::report(PackageHandle::addReportIdToPackage(0x13, frame));
        EXPECT_FALSE(showsName(whole)) << whole.toStdString();
        EXPECT_EQ(whole.count(QLatin1String("<name, 31 bytes>")), 3) << whole.toStdString();
        EXPECT_TRUE(whole.startsWith(DataExtension::hexString(QByteArray(1, 0x13) + frame.left(12)))) << whole.toStdString();
        // In packets of 48 bytes, two to a report and one by one.
        const QList<QByteArray> packets = SimDongle::splitIntoPackets(frame, 48);
        ASSERT_GT(packets.size(), 2);
        QStringList traces{PayloadTrace::report(PackageHandle::addReportIdToPackage(0x13, packets[0] + packets[1]))};
        for (const QByteArray& packet : packets) traces << PayloadTrace::report(PackageHandle::addReportIdToPackage(0x13, packet));
        for (const QString& trace : traces) EXPECT_FALSE(showsName(trace)) << trace.toStdString();
        EXPECT_TRUE(traces.last().startsWith(DataExtension::hexString(QByteArray(1, 0x13) + packets.last().left(8)) + QStringLiteral("<data, ")))
            << traces.last().toStdString();
    }

    // A request without names, and a message of several packets without names: as before.
    const QByteArray request = PackageHandle::addReportIdToPackage(0x14, PackageHandle::createPackageData(1, 14, hex("0100000000000000")).encode());
    EXPECT_EQ(PayloadTrace::report(request), DataExtension::hexString(request));
    const QByteArray version = PackageHandle::createPackageData(17, 10 | 0x8000, QByteArray(60, 'v')).encode();
    const QList<QByteArray> versionPackets = SimDongle::splitIntoPackets(version, 48);
    const QByteArray together = PackageHandle::addReportIdToPackage(0x13, versionPackets[0] + versionPackets[1]);
    EXPECT_EQ(PayloadTrace::report(together), DataExtension::hexString(together));

    // The Parlon2's list in report 0x11, behind the older dongle's carrier and bare.
    const QByteArray entry = hex("0001") + hex("00") + hex("01") + kAddress + hex("0C") + kLaptop;
    for (const QByteArray& frame : {PackageHandle::createLegacyDataByV470(0xF004, entry), LegacyData(0xF004, entry).encode()}) {
        const QByteArray report = PackageHandle::addReportIdToPackage(0x11, frame);
        EXPECT_EQ(PayloadTrace::report(report), DataExtension::hexString(report.left(report.indexOf(kLaptop))) + QStringLiteral("<name, 12 bytes>"));
    }
}

} // namespace

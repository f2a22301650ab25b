/*
 * Builds history replies byte by byte and checks the three decoders that turn them into device
 * lists, then the naming, equality and sorting of the entries. Dongle and headset replies use
 * fixed 40-byte records, so an overlong name can be cut; Parlon2 replies pack entries end to end,
 * so each name length decides where the next entry begins. In all three the count is an upper
 * limit, and fewer complete records still make a list. An empty optional means a failed reply,
 * which callers must keep apart from an empty list.
 */
#include "DeviceCenter/Models/HistoryPairDevice.h"
#include "support/LoggedLines.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A 40-byte dongle record: order, connected, address, name length, name back to front.
QByteArray dongleRecord(quint8 order, quint8 connected, const char* address, const QByteArray& reversedName) {
    // The header takes 9 bytes, so reversedName may have up to 31. A longer one would get no
    // padding and push the following records out of step. The length written is in bytes, not
    // characters.
    QByteArray r;
    r.append(char(order)).append(char(connected)).append(hex(address)).append(char(reversedName.size()));
    r.append(reversedName);
    r.append(QByteArray(40 - r.size(), '\0'));
    return r;
}

// Unlike the dongle's record, this one has the address before the connected byte and keeps the
// name in reading order.
QByteArray headsetRecord(quint8 order, const char* address, quint8 connected, const QByteArray& name) {
    QByteArray r;
    r.append(char(order)).append(hex(address)).append(char(connected)).append(char(name.size())).append(name);
    r.append(QByteArray(40 - r.size(), '\0'));
    return r;
}

} // namespace

TEST(HistoryPairDevice, DeviceTypeAndClassFollowTheName) {
    // Type and class are worked out separately, so "kivo parl 3" has a headset's type and the
    // dongle class. Letter case does not matter. "Parlon2 by Tarvo" gets no type, because "parl2"
    // does not occur in it as one piece.
    struct Case {
        const char* name;
        DeviceType type;
        DeviceClassType cls;
    } cases[] = {
        {"Tarvo KIVO480", DeviceType::dongle480, DeviceClassType::dongle},
        {"kivo parl 3", DeviceType::headsetJWN, DeviceClassType::dongle},
        {"", DeviceType::Invalid, DeviceClassType::headset},
        {"Dialon KTQ", DeviceType::headsetKTQ, DeviceClassType::headset},
        {"my dlon", DeviceType::headsetKTQ, DeviceClassType::headset},
        {"Parlon2 by Tarvo", DeviceType::Invalid, DeviceClassType::headset},
        {"PARL2", DeviceType::headsetMZK, DeviceClassType::headset},
        {"kivo470", DeviceType::dongle470, DeviceClassType::dongle},
    };
    for (const auto& c : cases) {
        HistoryPairDevice d(0, false, QStringLiteral("A"), QString::fromUtf8(c.name));
        EXPECT_EQ(d.deviceType(), c.type) << c.name;
        EXPECT_EQ(d.deviceClassType(), c.cls) << c.name;
    }
}

TEST(HistoryPairDevice, EqualityCoversAllFourFields) {
    HistoryPairDevice a(1, true, QStringLiteral("AA"), QStringLiteral("x"));
    // Differs from the first entry in the connected flag alone.
    HistoryPairDevice b(1, false, QStringLiteral("AA"), QStringLiteral("x"));
    HistoryPairDevice c(1, true, QStringLiteral("AA"), QStringLiteral("x"));
    EXPECT_FALSE(a.isEqual(b));
    EXPECT_TRUE(a.isEqual(c));
    // Equal entries must hash alike, or hashed containers would treat them as different.
    EXPECT_EQ(a.hash(), c.hash());
    EXPECT_TRUE(a.description().startsWith(QStringLiteral("- Order: 1\n- Connected Status: true\n")));
}

TEST(HistoryPairDevice, DecodesDongleHistory) {
    // The count comes first, with no status byte before it, and both names are stored back to
    // front.
    QByteArray value = hex("02") + dongleRecord(1, 1, "A1B2C3D4E5F6", "olleH") + dongleRecord(2, 0, "112233445566", "CP");
    auto list = HistoryPairDevice::decodeDongleHistory(value);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->deviceName, QStringLiteral("Hello"));
    EXPECT_EQ((*list)[0]->bluetoothAddress, QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_TRUE((*list)[0]->connectedStatus);
    EXPECT_EQ((*list)[1]->order, 2);
    EXPECT_FALSE((*list)[1]->connectedStatus);

    // Count 3 but only two records: two entries.
    value[0] = 3;
    EXPECT_EQ(HistoryPairDevice::decodeDongleHistory(value)->size(), 2u);
    // The single byte 00: an empty list.
    EXPECT_TRUE(HistoryPairDevice::decodeDongleHistory(hex("00"))->empty());
    // No count byte, or a record cut inside its header: a failed reply.
    EXPECT_FALSE(HistoryPairDevice::decodeDongleHistory(QByteArray()));
    // After the count, three bytes of the 9-byte header are left: order, connected and one address
    // byte.
    EXPECT_FALSE(HistoryPairDevice::decodeDongleHistory(hex("01000102")));
}

TEST(HistoryPairDevice, DecodesHeadsetHistory) {
    // This reply has a status byte before the count. The second name's length is 3 because it
    // includes the zero byte, which is dropped from the decoded name.
    QByteArray value = hex("0002") + headsetRecord(3, "112233AABBCC", 1, "Phone") + headsetRecord(4, "010203040506", 0, QByteArray("P\0C", 3));
    auto list = HistoryPairDevice::decodeHeadsetHistory(value);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->order, 3);
    EXPECT_EQ((*list)[0]->bluetoothAddress, QStringLiteral("112233AABBCC"));
    EXPECT_TRUE((*list)[0]->connectedStatus);
    EXPECT_EQ((*list)[0]->deviceName, QStringLiteral("Phone"));
    EXPECT_EQ((*list)[1]->deviceName, QStringLiteral("PC"));

    // The count is the second byte here, after the status.
    value[1] = 3;
    EXPECT_EQ(HistoryPairDevice::decodeHeadsetHistory(value)->size(), 2u);
    EXPECT_TRUE(HistoryPairDevice::decodeHeadsetHistory(hex("0000"))->empty());
    // A status other than 00 fails the whole reply, even with a count of zero.
    EXPECT_FALSE(HistoryPairDevice::decodeHeadsetHistory(hex("0100")));
    EXPECT_FALSE(HistoryPairDevice::decodeHeadsetHistory(hex("00")));
}

TEST(HistoryPairDevice, NameLongerThanItsRecordIsCutAtTheRecordEnd) {
    // Length byte 0x3C (60) in a 40-byte record: the 31 bytes the record holds are the name.
    QByteArray reversedName = QByteArray("ovraT yb 2nolraP").leftJustified(31, 'x');
    // Written out by hand because dongleRecord would store the true length. Eight bytes, the false
    // length 60 and 31 name bytes make exactly 40.
    QByteArray record = hex("0001A1B2C3D4E5F6") + char(60) + reversedName;
    ASSERT_EQ(record.size(), 40);
    auto dongle = HistoryPairDevice::decodeDongleHistory(hex("02") + record + dongleRecord(2, 0, "112233445566", "CP"));
    ASSERT_TRUE(dongle);
    ASSERT_EQ(dongle->size(), 2u);
    // The stored bytes are 16 of the name and 15 of filler. Reversing all 31 puts the filler in
    // front.
    EXPECT_EQ((*dongle)[0]->deviceName, QString(31 - 16, u'x') + QStringLiteral("Parlon2 by Tarvo"));
    // The second entry comes out whole only if the decoder moves on by 40 bytes and not by the
    // promised 60.
    EXPECT_EQ((*dongle)[1]->deviceName, QStringLiteral("PC"));

    // The last record, shorter than 40 bytes, with a length past its end.
    auto last = HistoryPairDevice::decodeDongleHistory(hex("01000001020304050609") + QByteArray("CP"));
    // The length byte says 9 and two bytes follow. A last record may lack its padding, as long as
    // its header is complete.
    ASSERT_TRUE(last);
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ((*last)[0]->deviceName, QStringLiteral("PC"));

    // Where char is signed, 0xFF reads as -1, so the length has to be taken as unsigned: 255, then
    // cut to the 31 bytes present.
    QByteArray headset = hex("0001") + hex("03112233AABBCC01") + char(0xFF) + QByteArray(31, 'N');
    auto list = HistoryPairDevice::decodeHeadsetHistory(headset);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->deviceName, QString(31, u'N'));
}

// A reply whose every record promises a longer name than it holds says so in one line, with the
// count, not in a line per record.
TEST(HistoryPairDevice, AReplyOfManyCutNamesLogsOneLine) {
    struct Case {
        const char* name;
        QByteArray reply;
        // Both decoders have the same signature, so one loop can check them through this pointer.
        std::optional<HistoryPairDeviceList> (*decode)(const QByteArray&);
    };
    // 0xFF is the largest count that one byte can hold, so this is the longest possible list.
    QByteArray dongle = hex("FF");
    QByteArray headset = hex("00FF");
    for (int i = 0; i < 255; ++i) {
        dongle += hex("0001A1B2C3D4E5F6") + char(60) + QByteArray(31, 'x');
        headset += hex("03112233AABBCC01") + char(0xFF) + QByteArray(31, 'N');
    }
    const Case cases[] = {{"dongle", dongle, &HistoryPairDevice::decodeDongleHistory},
                          {"headset", headset, &HistoryPairDevice::decodeHeadsetHistory}};
    for (const Case& c : cases) {
        // Must exist before the decoder runs, so that it can catch the line written during
        // decoding.
        LoggedLines lines(QStringLiteral("run past"));
        const auto list = c.decode(c.reply);
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->size(), 255u) << c.name;
        // Fatal on purpose: front() below needs a line to be there.
        ASSERT_EQ(lines.size(), 1) << c.name << ": " << lines.joined().left(400).toStdString();
        EXPECT_TRUE(lines.lines().front().endsWith(QStringLiteral("history reply: the names of 255 of 255 records run past their record: cut")))
            << c.name << ": " << lines.lines().front().toStdString();
    }
}

TEST(HistoryPairDevice, DongleNamesAreReversedByUserPerceivedCharacter) {
    // Reversing single code units would put the accent before its letter, break surrogate pairs
    // and swap the two halves of the flag. Whole visible characters have to change places while
    // their insides keep their order.
    struct Case {
        QString stored;  // as the dongle keeps it, back to front
        QString shown;
    } cases[] = {
        {QStringLiteral("enohP"), QStringLiteral("Phone")},
        // e + combining acute stays one letter
        {QString::fromUtf8("\x65\xCC\x81" "fac"), QString::fromUtf8("cafe\xCC\x81")},
        // a family emoji (joined by ZWJ) and a flag stay whole
        {QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" "A" "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"),
         QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "A" "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        // The record's length counts UTF-8 bytes: the emoji case has 11 for the family, 1 for the
        // letter and 8 for the flag, 20 in all, within the 31 available.
        const auto list = HistoryPairDevice::decodeDongleHistory(hex("01") + dongleRecord(0, 1, "A1B2C3D4E5F6", c.stored.toUtf8()));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0]->deviceName, c.shown) << c.shown.toStdString();
    }
}

TEST(HistoryPairDevice, DecodesParlon2History) {
    QByteArray value = hex("0002");
    // An entry is index, connected, address, length and name without padding. The first takes 9 +
    // 5 = 14 bytes, and the second starts right behind it.
    value += hex("0001A1B2C3D4E5F605") + QByteArray("Phone");
    value += hex("0100A1B2C3D4E5F702") + QByteArray("PC");
    auto list = HistoryPairDevice::decodeParlon2History(value);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->deviceName, QStringLiteral("Phone"));
    EXPECT_TRUE((*list)[0]->connectedStatus);
    EXPECT_EQ((*list)[1]->deviceName, QStringLiteral("PC"));
    EXPECT_EQ((*list)[1]->order, 1);

    value[1] = 3;
    EXPECT_EQ(HistoryPairDevice::decodeParlon2History(value)->size(), 2u);
    EXPECT_FALSE(HistoryPairDevice::decodeParlon2History(hex("0102")));
    // A name that runs past the reply is refused, not read past the end.
    EXPECT_FALSE(HistoryPairDevice::decodeParlon2History(hex("00010001A1B2C3D4E5F6FF41")));
}

TEST(HistoryPairDevice, HistoryOrderPutsConnectedDonglesFirst) {
    auto b = HistoryPairDevice::make(0, false, QStringLiteral("B"), QStringLiteral("Phone"));
    auto a = HistoryPairDevice::make(1, true, QStringLiteral("A"), QStringLiteral("Parlon3"));
    auto d = HistoryPairDevice::make(2, true, QStringLiteral("D"), QStringLiteral("Kivo480"));
    auto e = HistoryPairDevice::make(3, false, QStringLiteral("E"), QStringLiteral("Kivo470"));
    // The connected dongle d leads, then the connected headset a. The rest keep their input order,
    // so e gains nothing from being a dongle while it is not connected.
    auto sorted = sortHistoryPairedDevice({b, a, d, e});
    ASSERT_EQ(sorted.size(), 4u);
    // These compare pointers, so sorting must hand back the same objects and not copies.
    EXPECT_EQ(sorted[0], d);
    EXPECT_EQ(sorted[1], a);
    EXPECT_EQ(sorted[2], b);
    EXPECT_EQ(sorted[3], e);
}

TEST(HistoryPairDevice, DecodesAJoinedParlon2ListOfOneEntryPerPacket) {
    // Packet i: 00, count, index i, connected, address, name length, name; the joined list is the first
    // packet's value followed by every later value from its index byte on.
    QByteArray joined;
    for (int i = 0; i < 12; ++i) {
        QByteArray packet = QByteArray::fromHex("000C");
        packet.append(char(i)).append(char(i == 3 ? 1 : 0)).append(QByteArray(6, char(0x10 + i)));
        const QByteArray name = QStringLiteral("Device %1").arg(i).toUtf8();
        packet.append(char(name.size())).append(name);
        // Later packets lose their first two bytes. Left in, the 00 and the count would be read as
        // the index and connected byte of the next entry.
        joined.append(i == 0 ? packet : packet.mid(2));
    }
    const auto list = HistoryPairDevice::decodeParlon2History(joined);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 12u);
    EXPECT_EQ((*list)[11]->order, 11);
    EXPECT_EQ((*list)[11]->deviceName, QStringLiteral("Device 11"));
    EXPECT_TRUE((*list)[3]->connectedStatus);
    // Entry 5 was given six bytes of 0x10 + 5 = 0x15.
    EXPECT_EQ((*list)[5]->bluetoothAddress, QStringLiteral("151515151515"));
}

/*
 * Checks pure conversions in both directions: setting indexes and addresses into request bytes,
 * and reply or report bytes into values. An encoder answers input it cannot express with an empty
 * optional, so nothing wrong is sent. A decoder meets bad or short input either with an empty
 * optional or with a fallback that differs from one setting to the next, and those fallbacks are
 * pinned here. Replies often lead with a status byte; reports sent unasked start directly with
 * their data.
 */
#include "DeviceCenter/Headset/JWNKTQReplyCodec.h"

#include <gtest/gtest.h>

namespace {
QByteArray h(const char* hex) { return QByteArray::fromHex(hex); }
using C = JWNKTQReplyCodec;
} // namespace

TEST(JWNKTQReplyCodec, RequestValues) {
    EXPECT_EQ(C::languageValue(3), h("03000000"));
    EXPECT_FALSE(C::languageValue(7));
    EXPECT_EQ(C::eqValue(2), h("0200000000000000"));
    // The index is not the wire value: 0 is sent as 1 and 1 as 0, while 2 stays 2. Sending the
    // index unchanged would swap the first two levels.
    EXPECT_EQ(C::volumeValue(0), h("01000000"));
    EXPECT_EQ(C::volumeValue(1), h("00000000"));
    EXPECT_EQ(C::volumeValue(2), h("02000000"));
    EXPECT_FALSE(C::volumeValue(3));
    // Index 7, the last one, is sent as zero, and index 3 as 0x78, which is 120.
    EXPECT_EQ(C::sleepValue(7), h("00000000"));
    EXPECT_EQ(C::sleepValue(3), h("78000000"));
    EXPECT_FALSE(C::sleepValue(8));
    // In these cases the first byte is the opposite of the flag and the third byte is the index.
    EXPECT_EQ(C::alertTypeValue(false, 0), h("01000000"));
    EXPECT_EQ(C::alertTypeValue(true, 1), h("00000100"));
    EXPECT_EQ(C::addressBytes(QStringLiteral("112233AABBCC")), h("112233AABBCC"));
    // QByteArray::fromHex skips characters that are not hex digits, so length and digits have to
    // be checked beforehand; otherwise a bad address would become a shorter one.
    EXPECT_FALSE(C::addressBytes(QStringLiteral("112233AABBC")));
    EXPECT_FALSE(C::addressBytes(QStringLiteral("112233AABBCX")));
    // Characters outside ASCII: Latin-1 letters (negative as a char), full-width digits, a surrogate pair.
    for (const char* text : {"112233AABBC\xC3\xA9", "\xEF\xBC\xA1" "12233AABBCC", "112233AABB\xF0\x9F\x98\x80"})
        EXPECT_FALSE(C::addressBytes(QString::fromUtf8(text))) << text;
    // The length is right here, so only the digit check can refuse it.
    EXPECT_FALSE(C::addressBytes(QString(12, QChar(0xFF))));
    EXPECT_EQ(C::addressBytes(QStringLiteral("a1b2c3d4e5f6")), h("A1B2C3D4E5F6"));
}

TEST(JWNKTQReplyCodec, ReplyDecoders) {
    // Volume
    EXPECT_EQ(C::volumeIndex(h("01000000")), 0);
    EXPECT_EQ(C::volumeIndex(h("00000000")), 1);
    EXPECT_EQ(C::volumeIndex(h("02000000")), 2);
    // An unknown volume falls back to index 1, whereas an unknown sleep time gives -1.
    EXPECT_EQ(C::volumeIndex(h("05000000")), 1);
    // Sleep
    EXPECT_EQ(C::sleepIndex(h("78000000")), 3);
    EXPECT_EQ(C::sleepIndex(h("2D000000")), -1);
    EXPECT_EQ(C::sleepIndex(h("00000000")), 7);
    // Zero is a real setting, index 7, so an empty reply must not be read as zero.
    EXPECT_EQ(C::sleepIndex(QByteArray()), -1);
    // Prompt type
    EXPECT_EQ(C::promptTypeIndex(h("01000000")), 2);
    EXPECT_EQ(C::promptTypeIndex(h("00000100")), 1);
    // A first byte of 1 decides for index 2; otherwise the third byte is the index.
    EXPECT_EQ(C::promptTypeIndex(h("00000000")), 0);
    EXPECT_EQ(C::promptTypeIndex(QByteArray()), 0);
    // Switch
    EXPECT_TRUE(C::switchValue(h("01000000")));
    // The switch needs all four bytes, and a value of exactly 1.
    EXPECT_FALSE(C::switchValue(h("01")));
    EXPECT_FALSE(C::switchValue(h("02000000")));
    // Calling, charging
    EXPECT_TRUE(C::calling(h("0501")));
    EXPECT_FALSE(C::calling(h("0000")));
    EXPECT_TRUE(C::charging(h("000000")));
    // The sense is inverted: a last byte of 00 means charging. An empty reply must therefore be
    // ruled out, not taken as zero.
    EXPECT_FALSE(C::charging(h("000001")));
    EXPECT_FALSE(C::charging(QByteArray()));
    // Language
    EXPECT_EQ(C::language(h("0002")), 2);
    // A failed status, an unknown value and a missing value all end as language 0.
    EXPECT_EQ(C::language(h("0102")), 0);
    EXPECT_EQ(C::language(h("000A")), 0);
    EXPECT_EQ(C::language(h("00")), 0);
    // EQ
    EXPECT_EQ(C::eqMode(h("0002")), 2);
    // The EQ fallback is 1, not 0 as for the language.
    EXPECT_EQ(C::eqMode(h("0102")), 1);
    EXPECT_EQ(C::eqMode(QByteArray()), 1);
    EXPECT_TRUE(C::statusSuccess(h("00")));
    EXPECT_FALSE(C::statusSuccess(h("01")));
    EXPECT_FALSE(C::statusSuccess(QByteArray()));
    // Multipoint, connect, enter pairing
    EXPECT_TRUE(C::multipointState(h("000101")));
    // Three bytes are needed: status 00, then 01 and 01. Each of these refusals breaks one of
    // those conditions.
    EXPECT_FALSE(C::multipointState(h("000100")));
    EXPECT_FALSE(C::multipointState(h("010101")));
    EXPECT_FALSE(C::multipointState(h("000001")));
    EXPECT_FALSE(C::multipointState(h("0001")));
    EXPECT_TRUE(C::connectSuccess(h("0004")));
    EXPECT_FALSE(C::connectSuccess(h("0102")));
    // The second byte may hold any of several values, but it has to be there.
    EXPECT_FALSE(C::connectSuccess(h("00")));
    EXPECT_TRUE(C::enterPairing(h("00000000")));
    EXPECT_FALSE(C::enterPairing(h("01000000")));
    EXPECT_FALSE(C::enterPairing(QByteArray()));
    EXPECT_EQ(C::mutConn(h("000100")), std::make_pair(true, false));
    // A failed status makes both results false, whatever the other bytes hold.
    EXPECT_EQ(C::mutConn(h("010101")), std::make_pair(false, false));
    // Status
    EXPECT_EQ(C::status(h("FF")), 0xFF);
    EXPECT_FALSE(C::status(h("02")));
    EXPECT_FALSE(C::status(QByteArray()));
    // Version
    EXPECT_EQ(C::versionName(QByteArray("1.2.3\0\0", 7)), QStringLiteral("1.2.3"));
    // These bytes are not valid UTF-8, and the result is an empty name instead of replacement
    // characters.
    EXPECT_EQ(C::versionName(h("FFFE")), QString());
}

TEST(JWNKTQReplyCodec, StatusReports) {
    EXPECT_EQ(C::batteryReport(h("0700")), std::make_pair(7, 0));
    EXPECT_EQ(C::batteryReport(h("0900")), std::make_pair(9, 0));
    // Level 9 is the highest accepted, and both bytes must be present.
    EXPECT_FALSE(C::batteryReport(h("0A00")));
    EXPECT_FALSE(C::batteryReport(h("07")));
    EXPECT_EQ(C::batteryRead(h("000400")), std::make_pair(4, 0));
    EXPECT_FALSE(C::batteryRead(h("010400")));  // failed status: no level
    EXPECT_FALSE(C::batteryRead(h("0004")));
    EXPECT_EQ(C::chargingReport(h("00")), true);
    EXPECT_EQ(C::chargingReport(h("01")), false);
    EXPECT_FALSE(C::chargingReport(QByteArray()));
    EXPECT_EQ(C::eqReport(h("02")), 2);
    EXPECT_FALSE(C::eqReport(h("00")));
    // Each byte is inverted, as in the charging report: 00 gives true and 01 gives false.
    EXPECT_EQ(C::allStatusReport(h("0001")), std::make_pair(true, false));

    // The layout is six address bytes, connected, name length, name.
    auto link = C::linkReport(h("112233AABBCC0104") + QByteArray("Desk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address, QStringLiteral("112233AABBCC"));
    EXPECT_TRUE(link->connected);
    EXPECT_EQ(link->name, QStringLiteral("Desk"));
    // The length 5 counts the zero byte inside the name, which is then dropped, leaving four
    // letters.
    link = C::linkReport(h("112233AABBCC0005") + QByteArray("De\0sk", 5));
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->connected);
    EXPECT_EQ(link->name, QStringLiteral("Desk"));
    EXPECT_FALSE(C::linkReport(h("112233AABBCC01")));
}

/*
 * Pins the lookups that turn wire numbers into names: tag pairs and legacy tags into command
 * names, raw values into enumerators, and list positions into titles. The tag pair lookup also
 * depends on the protocol version. The raw value lookups give an empty result for a number that
 * has no enumerator, so callers have to test the result before using it.
 */
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"
#include "DeviceCenter/TarvoProtocol/TagTables.h"
#include "common/LanguageType.h"

#include <gtest/gtest.h>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

TEST(TagTables, FindTLVEnumNameFor) {
    // The version is part of the key: 10000000 with 07000000 is connectDevice under v480 but
    // sppConnect under v470.
    struct Case { const char* v2; const char* v3; TLVVersion version; const char* name; };
    const Case cases[] = {
        {"01000000", "0E800000", TLVVersion::v480, "setHeadsetEQ"},
        {"01000000", "0E000000", TLVVersion::v480, "setHeadsetEQ"},
        {"12000000", "01800000", TLVVersion::v480, ""},
        {"12000000", "01000000", TLVVersion::v480, "listenBluetoothConnectionStatus"},
        {"10000000", "03000000", TLVVersion::v480, "setAutoSearchConnect"},
        {"10000000", "03000000", TLVVersion::v470, ""},
        {"10000000", "07000000", TLVVersion::v480, "connectDevice"},
        {"10000000", "07000000", TLVVersion::v470, "sppConnect"},
        {"11000000", "06000000", TLVVersion::v470, "getPairingHistory"},
        {"1100", "0600", TLVVersion::v470, ""},
        {"13000000", "01000000", TLVVersion::v480, ""},
        {"", "", TLVVersion::v480, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findTLVEnumNameFor(hex(c.v2), hex(c.v3), c.version), QString::fromLatin1(c.name)) << c.v2 << " " << c.v3;
}

TEST(TagTables, LegacyNamesAndRawValues) {
    EXPECT_EQ(findLegacyEnumNameFor(0xF004), QStringLiteral("getDevicePairingList"));
    EXPECT_EQ(findLegacyEnumNameFor(0x0302), QStringLiteral("getDeviceBatteryLevel"));
    // An unknown legacy tag gives an empty string, not an error.
    EXPECT_EQ(findLegacyEnumNameFor(0x7010), QString());
    // These enumerations have gaps: 13 has no enumerator here while 35 has one, so a range check
    // could not replace fromRaw.
    EXPECT_FALSE(fromRaw<PcSetParl3_Tag2>(13));
    EXPECT_FALSE(fromRaw<PcGetDongle480_Tag2>(2));
    EXPECT_EQ(fromRaw<PcSetParl3_Tag2>(35), PcSetParl3_Tag2::setHeadsetLeavePairing);
}

TEST(SettingEnumerations, RawValues) {
    EXPECT_EQ(fromRaw<StatusCode>(0xFF), StatusCode::invalid);
    EXPECT_FALSE(fromRaw<StatusCode>(2));
    EXPECT_FALSE(fromRaw<EQMode2>(0));
    EXPECT_EQ(fromRaw<EQMode1>(0), EQMode1::standard);
    // Zero is a real value here, so a result that holds sleep_0 must not be mistaken for an empty
    // one.
    EXPECT_EQ(fromRaw<AutoSleepTime>(0), AutoSleepTime::sleep_0);
    EXPECT_FALSE(fromRaw<AutoSleepTime>(45));
    EXPECT_FALSE(fromRaw<LinkStatus>(1));
    EXPECT_EQ(fromRaw<LinkStatus>(2), LinkStatus::notStarted_1Device);
    EXPECT_FALSE(fromRaw<OperationButton>(0x04));
    EXPECT_FALSE(fromRaw<OperationButton>(0x14));
    // 0x100 needs nine bits and would read as 0x00 if cut to one byte, so it has to be refused
    // before it is narrowed.
    EXPECT_FALSE((fromRawChecked<StatusCode>(0x100)));
    EXPECT_EQ(SettingLists::sleepTimeTitles().last(), QStringLiteral("Never"));
    EXPECT_EQ(SettingLists::dialonHeadsetLanaguages().size(), 7);
    EXPECT_EQ(SettingLists::parlon2HeadsetLanaguages().size(), 4);
}

// The headsets' prompt languages are named as the application's language list names each language
// itself (Korean "한국어", not "한국인", "Korean person"); the index is the wire value.
TEST(SettingEnumerations, PromptLanguagesAreNamedAsTheApplicationNamesItsLanguages) {
    // Order matters: a title put in anywhere but at the end shifts the positions of those after
    // it. Dialon's three further languages follow these four, which keep positions 0 to 3 in every
    // list.
    const QStringList four{"English", "中文", "日本語", "한국어"};
    struct Row {
        const char* list;
        QStringList titles;
        QStringList expected;
    };
    const Row rows[] = {
        {"Dialon", SettingLists::dialonHeadsetLanaguages(), four + QStringList{"Français", "Deutsch", "español"}},
        {"Parlon2", SettingLists::parlon2HeadsetLanaguages(), four},
        {"Parlon3", SettingLists::parlon3HeadsetLanaguages(), four},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        EXPECT_EQ(row.titles, row.expected);
        // Stops the test before at() is called with an index beyond the end of a list that is too
        // short.
        ASSERT_GT(row.titles.size(), static_cast<int>(LanguageCode::korean));
        EXPECT_EQ(row.titles.at(static_cast<int>(LanguageCode::korean)), LanguageType::ko.description());
        EXPECT_EQ(row.titles.at(static_cast<int>(LanguageCode::japanese)), LanguageType::ja.description());
    }
}

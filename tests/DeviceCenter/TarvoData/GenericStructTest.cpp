/*
 * Checks how single fields turn bytes into values and back, and how GenericStruct cuts a byte
 * array into such fields from a list of types. The field tests fix the rules for short, overlong
 * and invalid input, and the struct tests build on them by giving field types in order, with or
 * without lengths, and reading the results back by index and type. Numbers are little-endian
 * throughout.
 */
#include "DeviceCenter/TarvoData/DataField.h"
#include "DeviceCenter/TarvoData/EnumField.h"
#include "DeviceCenter/TarvoData/GenericStruct.h"
#include "DeviceCenter/TarvoData/StringField.h"
#include "DeviceCenter/TarvoData/SwitchField.h"
#include "DeviceCenter/TarvoData/UIntField.h"
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"

#include <gtest/gtest.h>

static QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }
using Pairs = std::vector<std::pair<FieldType, std::optional<int>>>;

TEST(FieldCodecs, Numbers) {
    // Two bytes are too few for a quint32, so the value is 0 and not a partial 0x0201.
    EXPECT_EQ(UIntField<quint32>::fromData(hex("0102")).value, 0u);
    const auto v = UIntField<quint32>::fromData(hex("0102030405"));
    // The first four bytes are read lowest first, and the fifth is left alone.
    EXPECT_EQ(v.value, 0x04030201u);
    EXPECT_EQ(v.encode(), hex("01020304"));
    EXPECT_EQ(UIntField<quint8>::fromData({}).value, 0);
    // Being nonzero is not enough to count as on: 02 reads as false.
    EXPECT_FALSE(SwitchField<quint8>::fromData(hex("02")).boolValue());
    EXPECT_TRUE(SwitchField<quint8>::fromData(hex("01")).boolValue());
    EXPECT_EQ(SwitchField<quint32>::Create(true).encode(), hex("01000000"));
}

TEST(FieldCodecs, TextsAndData) {
    // The length given to encode is exact: longer text is cut to it, shorter text is filled with
    // zero bytes.
    EXPECT_EQ(StringField(QStringLiteral("ABCDEF")).encode(4), hex("41424344"));
    EXPECT_EQ(StringField(QStringLiteral("AB")).encode(4), hex("41420000"));
    // FF is not valid UTF-8. Without a length the whole text comes out empty, while with one the
    // bad byte becomes U+FFFD and the rest is kept.
    EXPECT_EQ(StringField::fromData(hex("FF41")).value, QString());
    EXPECT_EQ(StringField::fromData(hex("FF41"), 2).value, QString(QChar(0xFFFD)) + QLatin1Char('A'));
    // A zero byte inside the given length does not end the text.
    EXPECT_EQ(StringField::fromData(hex("410042"), 3).value.size(), 3);
    EXPECT_EQ(DataField::fromData(hex("010203"), 2).value, hex("0102"));
    EXPECT_EQ(DataField::fromData(hex("01"), 6).value, hex("01"));
}

TEST(FieldCodecs, Enumerations) {
    EXPECT_EQ(EnumField<StatusCode>::fromData(hex("00")).value, StatusCode::success);
    EXPECT_EQ(EnumField<StatusCode>::fromData(hex("00")).encode(), hex("00"));
    // Empty input gives the same value as a 00 byte, so success alone does not prove that a status
    // byte arrived.
    EXPECT_EQ(EnumField<StatusCode>::fromData({}).value, StatusCode::success);
    EXPECT_FALSE(EnumField<StatusCode>::fromData(hex("02")).isValid());
    EXPECT_FALSE(EnumField<EQMode2>::fromData(hex("00")).isValid());
    EXPECT_EQ(EnumField<PromptSoundVolume>(PromptSoundVolume::low).encode(), hex("02000000"));
    // 0xF0 must be read as unsigned 240; as a signed byte it would be -16.
    EXPECT_EQ(EnumField<AutoSleepTime>::fromData(hex("F0")).value, AutoSleepTime::sleep_240);
}

TEST(GenericStruct, TypesOnly) {
    const std::vector<FieldType> types{FieldType::of<UIntField<quint32>>(), FieldType::of<UIntField<quint8>>()};
    const GenericStruct full(hex("0500000007"), types);
    ASSERT_EQ(full.fields.size(), 2u);
    EXPECT_EQ(full.field<UIntField<quint32>>(0)->value, 5u);
    EXPECT_EQ(full.field<UIntField<quint8>>(1)->value, 7);
    // The quint32 lacks two bytes, so it is stored as 0 and parsing stops there, leaving no second
    // field.
    const GenericStruct shortData(hex("0500"), types);
    ASSERT_EQ(shortData.fields.size(), 1u);
    EXPECT_EQ(shortData.field<UIntField<quint32>>(0)->value, 0u);
    // A wrong type and an index past the end both give nullptr, so callers must test the pointer
    // before using it.
    EXPECT_EQ(full.field<UIntField<quint8>>(0), nullptr);
    EXPECT_EQ(full.field<UIntField<quint8>>(5), nullptr);
    EXPECT_EQ(full.encode(), hex("0500000007"));
}

TEST(GenericStruct, LengthsFromThePrecedingByte) {
    // The second member is the length: 6 is fixed, nullopt leaves it to the type, and -1 takes it
    // from the one-byte number just before.
    const Pairs pairs{{FieldType::of<DataField>(), 6}, {FieldType::of<UIntField<quint8>>(), std::nullopt},
                      {FieldType::of<StringField>(), -1}};
    // Six bytes go to the data, 03 is the count, 41 42 43 become the text, and the final 58 is
    // left over.
    const GenericStruct a(hex("11 22 33 44 55 66 03 41 42 43 58"), pairs);
    ASSERT_EQ(a.fields.size(), 3u);
    EXPECT_EQ(a.field<DataField>(0)->value, hex("112233445566"));
    EXPECT_EQ(a.field<UIntField<quint8>>(1)->value, 3);
    EXPECT_EQ(a.field<StringField>(2)->value, QStringLiteral("ABC"));
    // The count says 5 but two bytes remain, so the text takes those two.
    const GenericStruct b(hex("11 22 33 44 55 66 05 41 42"), pairs);
    ASSERT_EQ(b.fields.size(), 3u);
    EXPECT_EQ(b.field<StringField>(2)->value, QStringLiteral("AB"));
    // A -1 length after anything but a one-byte number reads nothing rather than guessing.
    const GenericStruct c(hex("01020304"), Pairs{{FieldType::of<DataField>(), 2}, {FieldType::of<StringField>(), -1}});
    ASSERT_EQ(c.fields.size(), 2u);
    EXPECT_EQ(c.field<StringField>(1)->value, QString());
}

/*
 * Feeds literal JSON and version strings through the update code and checks the results on three
 * levels. UpdateInfo::fromJson turns a JSON value into a record of optional fields, or into
 * nothing when a field has the wrong type. compareVersion ranks two dotted versions.
 * DeviceUpdateProtocol and Software then build a view model from such a record, and they judge
 * "latest" differently: a device goes by the record's currentLatest flag, while Software compares
 * its own version with the record's versionName.
 */
#include "DeviceCenter/Device/DeviceUpdateProtocol.h"
#include "DeviceCenter/Device/Software.h"
#include "DeviceCenter/Device/UpdateInfo.h"
#include "DeviceCenter/Device/VersionCompare.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object comes out as an empty object, so a typo in a literal shows up as
// a record without keys and not as a parse error.
QJsonValue parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

struct VersionCase {
    const char* v1;
    const char* v2;
    bool expected;
};

class CompareVersionTable : public ::testing::TestWithParam<VersionCase> {};

// An expected value of true means v1 is equal to or newer than v2, so equal versions belong to the
// true cases.
TEST_P(CompareVersionTable, GivesAtLeast) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(compareVersion(QString::fromUtf8(c.v1), QString::fromUtf8(c.v2)), c.expected) << c.v1 << " vs " << c.v2;
}

INSTANTIATE_TEST_SUITE_P(UpdateInfo, CompareVersionTable,
                         ::testing::Values(VersionCase{"1.10", "1.9", true}, VersionCase{"1.2", "1.2.0", true},
                                           VersionCase{"1.2", "1.2.1", false}, VersionCase{"2.0", "10.0", false},
                                           VersionCase{"1..2", "1.2", true}, VersionCase{".1.2", "1.2", true},
                                           VersionCase{"1.2.", "1.2", true}, VersionCase{"1.a", "1.0", true},
                                           VersionCase{"x2", "1", false}, VersionCase{"+3", "3", true},
                                           VersionCase{"-1", "0", false}, VersionCase{"", "", true},
                                           VersionCase{"1.0", "", true}, VersionCase{"1a", "1", false},
                                           VersionCase{"0x10", "1", false}, VersionCase{" 2", "1", false},
                                           VersionCase{"99999999999999999999", "1", false},
                                           VersionCase{"1.0.1", "1.0.0.9", true}));

TEST(UpdateInfo, DecodesEveryKeyAndRoundTrips) {
    const auto info = UpdateInfo::fromJson(parse(
        R"({"id":"a1","productType":11,"tipsFlag":1,"forceFlag":0,"updateDesc":"desc","fileLength":1048576,)"
        R"("name":"fw","os":1,"remark":"notes","url":"https://x/fw.bin","version":42,"versionName":"1.2.3",)"
        R"("currentLatest":false,"extra":{"ignored":true}})"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, QStringLiteral("a1"));
    EXPECT_EQ(info->productType, 11);
    EXPECT_EQ(info->fileLength, 1048576);
    EXPECT_EQ(info->url, QStringLiteral("https://x/fw.bin"));
    EXPECT_EQ(info->versionName, QStringLiteral("1.2.3"));
    // currentLatest is optional, so this comparison also fails when the key was not decoded at
    // all.
    EXPECT_EQ(info->currentLatest, false);
    const auto again = UpdateInfo::fromJson(info->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *info);
    EXPECT_FALSE(info->toJson().contains(QStringLiteral("extra")));
}

// A null value is treated like a missing key, and encoding leaves both out instead of writing
// null.
TEST(UpdateInfo, MissingAndNullKeysStayAbsentAndAreNotEncoded) {
    const auto info = UpdateInfo::fromJson(parse(R"({"url":null,"versionName":"2.0"})"));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->url);
    // This asks whether the optional holds a value, not whether the flag is false.
    EXPECT_FALSE(info->currentLatest);
    EXPECT_EQ(info->toJson().keys(), QStringList{QStringLiteral("versionName")});
}

// Nothing is converted to fit: the text "3" is no number, 1 is no boolean and 1.5 is not cut to a
// whole number. One bad field rejects the record even if the rest would decode.
TEST(UpdateInfo, WrongTypeFailsTheWholeRecord) {
    for (const char* json : {R"({"url":5})", R"({"currentLatest":1})", R"({"version":"3"})", R"({"fileLength":1.5})",
                             R"({"productType":true})"}) {
        // Declared inside the loop so that a message left by one case cannot satisfy the next.
        QString error;
        EXPECT_FALSE(UpdateInfo::fromJson(parse(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
    EXPECT_FALSE(UpdateInfo::fromJson(QJsonValue(QStringLiteral("text"))));
}

// No record, an empty record and a null flag all count as up to date, so missing server data never
// marks a device as outdated.
TEST(UpdateInfo, DeviceIsOutOfDateOnlyOnExplicitFalse) {
    EXPECT_TRUE(DeviceUpdateProtocol::isDeviceLatestVersion(std::nullopt));
    EXPECT_TRUE(DeviceUpdateProtocol::isDeviceLatestVersion(UpdateInfo{}));
    EXPECT_TRUE(DeviceUpdateProtocol::isDeviceLatestVersion(*UpdateInfo::fromJson(parse(R"({"currentLatest":null})"))));
    EXPECT_TRUE(DeviceUpdateProtocol::isDeviceLatestVersion(*UpdateInfo::fromJson(parse(R"({"currentLatest":true})"))));
    EXPECT_FALSE(DeviceUpdateProtocol::isDeviceLatestVersion(*UpdateInfo::fromJson(parse(R"({"currentLatest":false})"))));
}

// The model's versionName is the installed version passed in, while latestVersionName comes from
// the record. Without a record the texts are empty and the device counts as latest, even with
// "N/A" as its version.
TEST(UpdateInfo, DeviceViewModelTakesRecordFieldsOrEmptyTexts) {
    UpdateInfo info;
    info.versionName = QStringLiteral("2.0");
    info.remark = QStringLiteral("notes");
    info.url = QStringLiteral("https://x/fw.bin");
    info.currentLatest = false;
    auto model = DeviceUpdateProtocol::makeDeviceViewModel(QStringLiteral("Dialon"), QStringLiteral("1.0"), info);
    EXPECT_EQ(model->deviceName(), QStringLiteral("Dialon"));
    EXPECT_EQ(model->versionName(), QStringLiteral("1.0"));
    EXPECT_EQ(model->latestVersionName(), QStringLiteral("2.0"));
    EXPECT_EQ(model->remark(), QStringLiteral("notes"));
    EXPECT_EQ(model->updateDesc(), QString()) << "a device never falls back to the remark";
    EXPECT_EQ(model->url(), QStringLiteral("https://x/fw.bin"));
    EXPECT_FALSE(model->isLatestVersion());
    EXPECT_FALSE(model->secretKey());

    auto none = DeviceUpdateProtocol::makeDeviceViewModel(QStringLiteral("Kivo480"), QStringLiteral("N/A"), std::nullopt);
    EXPECT_TRUE(none->isLatestVersion());
    EXPECT_TRUE(none->latestVersionName().isEmpty());
    EXPECT_TRUE(none->url().isEmpty());
}

TEST(UpdateInfo, SoftwareComparesItsOwnVersion) {
    auto app = std::make_shared<Software>(QStringLiteral("Tarvo Studio"), std::nullopt);
    app->setVersionName(QStringLiteral("1.4.0"));
    EXPECT_TRUE(app->deviceUpdateViewModel()->isLatestVersion()) << "no record: up to date";

    UpdateInfo info;
    info.remark = QStringLiteral("what is new");
    app->setUpdateInfo(info);
    auto model = app->deviceUpdateViewModel();
    EXPECT_TRUE(model->isLatestVersion()) << "a record without versionName: up to date";
    EXPECT_EQ(model->updateDesc(), QStringLiteral("what is new")) << "the application falls back to the remark";

    // By number 4 is less than 10, so 1.4.0 is outdated; a plain text comparison would rank it
    // above 1.10.0.
    info.versionName = QStringLiteral("1.10.0");
    app->setUpdateInfo(info);
    model = app->deviceUpdateViewModel();
    EXPECT_FALSE(model->isLatestVersion());
    EXPECT_EQ(model->versionName(), QStringLiteral("1.4.0"));
    EXPECT_EQ(model->latestVersionName(), QStringLiteral("1.10.0"));

    // A default-constructed Software must still supply a display name and a version of its own.
    Software unnamed;
    EXPECT_EQ(unnamed.deviceUpdateViewModel()->deviceName(), QStringLiteral("Tarvo Studio"));
    EXPECT_FALSE(unnamed.versionName().isEmpty());
}

// Values set on one view model are lost to the next reader, so a caller that sets the secret key
// has to keep that same model.
TEST(UpdateInfo, ViewModelIsRebuiltOnEveryRead) {
    auto app = std::make_shared<Software>(std::nullopt, std::nullopt);
    auto first = app->deviceUpdateViewModel();
    first->setSecretKey(QStringLiteral("BETA"));
    auto second = app->deviceUpdateViewModel();
    // Both models are still held here, so different pointers really mean two objects; a released
    // one could have had its address reused.
    EXPECT_NE(first.get(), second.get());
    EXPECT_FALSE(second->secretKey());
}

// The callback is not run at all, not even with false, so a caller must not wait for it.
TEST(UpdateInfo, SoftwareHasNoBetaChannel) {
    auto app = std::make_shared<Software>(std::nullopt, std::nullopt);
    bool called = false;
    app->getBetaExistInfo([&called](bool) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(app->exitBetaVersion());
}

} // namespace

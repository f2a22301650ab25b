#include "Controller/AccountAuthenticate/Model/User.h"
#include "common/GlobalVar.h"
#include "support/LoggedLines.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
OVRegionModel regionModel(const QString& name, const QString& value, const QString& countryCode) {
    OVRegionModel r;
    r.name = name;
    r.value = value;
    r.countryCode = countryCode;
    return r;
}

std::optional<User> decode(const char* json, QString* error = nullptr) {
    return User::fromJson(QJsonDocument::fromJson(QByteArray(json)).object(), error);
}
} // namespace

TEST(User, DecodesEveryField) {
    const auto u = decode(R"({"id":"u1","token":"t","nickname":"n","phone":"138","email":"e@x.com","avatar":"a",
        "sex":3,"status":1,"geoCode":"g","birthday":"b","serialNum":"s","countryId":"ci","countryName":"cn",
        "provinceId":"pi","provinceName":"pn","cityId":"yi","cityName":"yn","unknown":[1]})");
    ASSERT_TRUE(u);
    const User expected(QStringLiteral("u1"), QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("138"),
                        QStringLiteral("e@x.com"), QStringLiteral("a"), User::Gender::No_binary, 1, QStringLiteral("g"),
                        QStringLiteral("b"), QStringLiteral("s"), QStringLiteral("ci"), QStringLiteral("cn"),
                        QStringLiteral("pi"), QStringLiteral("pn"), QStringLiteral("yi"), QStringLiteral("yn"));
    EXPECT_EQ(*u, expected);
    // Round trip: "id" always, others only when present, "sex" as its integer.
    EXPECT_EQ(User::fromJson(u->toJson(), nullptr), u);
    EXPECT_EQ(u->toJsonObject(true).value(QStringLiteral("sex")), QJsonValue(3));
    EXPECT_FALSE(u->toJsonObject(false).contains(QStringLiteral("token")));
}

TEST(User, NullsAndMissingKeysAreAbsent) {
    const auto u = decode(R"({"id":"u2","nickname":null,"sex":null})");
    ASSERT_TRUE(u);
    EXPECT_FALSE(u->nickname);
    EXPECT_FALSE(u->sex);
    EXPECT_EQ(u->toJsonObject(true), (QJsonObject{{QStringLiteral("id"), QStringLiteral("u2")}}));
}

TEST(User, StrictTypes) {
    EXPECT_FALSE(decode(R"({"nickname":"no id"})"));
    EXPECT_FALSE(decode(R"({"id":7})"));
    EXPECT_FALSE(decode(R"({"id":"u","sex":"1"})"));
    EXPECT_FALSE(decode(R"({"id":"u","status":"1"})"));
    EXPECT_FALSE(decode(R"({"id":"u","phone":13800000000})"));
    EXPECT_FALSE(decode(R"({"id":"u","sex":1.5})"));
    QString error;
    EXPECT_FALSE(decode(R"({"id":"u","token":5})", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("token")));
    // An unknown gender number reads as no gender, without failing.
    const auto u = decode(R"({"id":"u","sex":7})");
    ASSERT_TRUE(u);
    EXPECT_FALSE(u->sex);
}

TEST(User, Genders) {
    EXPECT_EQ(User::genderFromRaw(1), User::Gender::Male);
    EXPECT_EQ(User::genderFromRaw(2), User::Gender::Female);
    EXPECT_EQ(User::genderFromRaw(3), User::Gender::No_binary);
    EXPECT_EQ(User::genderFromRaw(0), std::nullopt);
    EXPECT_EQ(User::desc(User::Gender::No_binary), QStringLiteral("No-binary"));
}

TEST(User, AccountTypeFollowsTheRegion) {
    GlobalVar::shareInstance().setSelectedRegion(regionModel(QStringLiteral("x"), QStringLiteral("086"), QStringLiteral("XX")));
    EXPECT_EQ(User::accountType(), 2);
    User u;
    u.phone = QStringLiteral("13800000000");
    u.email = QStringLiteral("a@x.com");
    EXPECT_EQ(u.account(), QStringLiteral("a@x.com"));
    GlobalVar::shareInstance().setSelectedRegion(regionModel(QStringLiteral("中国"), QStringLiteral("86"), QStringLiteral("CN")));
    EXPECT_EQ(User::accountType(), 1);
    EXPECT_EQ(u.account(), QStringLiteral("13800000000"));
}

// The "UserID:" line writes the backend's id as given only when it has an id's shape; any other
// value (a street address, an e-mail address) by its kind and length.
TEST(User, TheUserIdLineShowsAnIdOnlyInAnIdsShape) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"uid-4479_AbC9"})", "UserID:uid-4479_AbC9"},
        {R"({"id":"12 Elm Street, Springfield"})", "UserID:<text, 26 characters>"},
        {R"({"id":"uid-7 Ada.Lovelace@Example.org"})", "UserID:<text, 30 characters>"},
    };
    for (const auto& [json, line] : cases) {
        LoggedLines lines(QStringLiteral("UserID:"));
        ASSERT_TRUE(decode(json)) << json;
        ASSERT_EQ(lines.size(), 1) << json;
        EXPECT_TRUE(lines.lines().front().endsWith(QStringLiteral(" - ") + QString::fromLatin1(line))) << lines.joined().toStdString();
    }
}

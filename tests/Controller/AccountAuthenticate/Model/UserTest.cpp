#include "Controller/AccountAuthenticate/Model/User.h"
#include "common/GlobalVar.h"
#include "Stability/LogRedaction.h"
#include "support/LoggedLines.h"

#include <QJsonDocument>
#include <QJsonObject>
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

namespace {
// RFC 4648 base32, padded.
QString base32(const QByteArray& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        for (bits += 8; bits >= 5; bits -= 5) out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
    }
    if (bits > 0) out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    while (out.size() % 8) out += QLatin1Char('=');
    return out;
}

QString rot13(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') c = QChar(char16_t(u'a' + (u - u'a' + 13) % 26));
        else if (u >= u'A' && u <= u'Z') c = QChar(char16_t(u'A' + (u - u'A' + 13) % 26));
    }
    return out;
}
} // namespace

// The "UserID:" line writes the backend's id by its kind and length, whatever it is: the backend may
// hand out a known secret in an encoding no list holds (the e-mail address in base32 or ROT13, the
// password's UTF-16 in hexadecimal, "e-mail:password" in base64, base64 twice, a piece of the
// token), so no character of the id reaches the run log; an id of letters and digits, or of digits
// alone, goes the same way.
TEST(User, TheUserIdLineWritesTheIdByItsShape) {
    const QString email = QStringLiteral("Ines.Koval@Mailbox.example");
    const QString password = QStringLiteral("Qsixteen-Pw16.");
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0NDc5In0.c2lnbmF0dXJlLXBpZWNl");
    LogRedaction::rememberSecrets({email, password, token});
    const auto base64 = [](const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); };
    const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    const std::pair<const char*, QString> ids[] = {
        {"the e-mail address in base32", base32(email.toUtf8())},
        {"the password's UTF-16 in hexadecimal", QString::fromLatin1(utf16.toHex())},
        {"\"e-mail:password\" in base64", base64(email + QLatin1Char(':') + password)},
        {"the lower-cased e-mail address in base64", base64(email.toLower())},
        {"the e-mail address in base64 twice", base64(base64(email))},
        {"the e-mail address in ROT13", rot13(email)},
        {"a piece of the token", token.section(QLatin1Char('.'), 1, 1)},
        {"the e-mail address as it is", email},
        {"numeric", QStringLiteral("1874")},
        {"of letters, digits, dashes", QStringLiteral("uid-4479_AbC9")},
        {"a street address", QStringLiteral("12 Elm Street, Springfield")},
        {"in tag characters", QString::fromUcs4(U"uid\U000E0041\U000E0064\U000E0061")},
    };
    for (const auto& [name, id] : ids) {
        LoggedLines lines(QStringLiteral("UserID:"));
        ASSERT_TRUE(User::fromJson(QJsonObject{{QStringLiteral("id"), id}}, nullptr)) << name;
        ASSERT_EQ(lines.size(), 1) << name;
        const QString line = lines.lines().front();
        const QString shape = QStringLiteral("UserID:<text, %1 characters>").arg(id.toUcs4().size());
        EXPECT_TRUE(line.endsWith(QStringLiteral(" - ") + shape)) << name << ": " << line.toStdString();
        EXPECT_FALSE(line.contains(id)) << name;
    }
}

// The account centre's rules without screens: records, serial numbers, headset values, feedback
// checks, backend addresses, province lists and the pictures sent for upload.
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/Model/SerialNumber.h"
#include "Controller/Account/Model/TolerantList.h"
#include "Controller/Account/View/RegionSelectView.h"
#include "Network/APIRetStruct.h"
#include "common/GlobalVar.h"
#include "support/LoggedLines.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Holds the four texts a record needs and leaves out the optional productType, so a test can add,
// remove or replace one key and blame the result on that change alone.
QJsonObject entry(const QString& id, const QString& sn) {
    return {{"id", id}, {"sn", sn}, {"updateTime", "2026-01-02"}, {"createTime", "2026-01-01"}};
}
// Uses each serial number as its own id. The optional from fromJson is dereferenced unchecked,
// which holds because entry supplies every required text, whatever the serial number looks like.
QList<SerialNumber> records(const QStringList& sns) {
    QList<SerialNumber> out;
    for (const QString& sn : sns) out.append(*SerialNumber::fromJson(entry(sn, sn)));
    return out;
}
} // namespace

TEST(SerialNumber, RequiresItsTextsAndKeepsProductTypeOptional) {
    const auto plain = SerialNumber::fromJson(entry("1", "R470001"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->productType);
    // The round trip also covers the absent productType: it must come back as absent, not as an
    // empty text, for the records to compare equal.
    EXPECT_EQ(SerialNumber::fromJson(plain->toJson()), plain);

    // The unknown key "extra" must not make the record fail; only the keys the record reads are
    // checked.
    QJsonObject typed = entry("2", "R480001");
    typed.insert("productType", "11");
    typed.insert("extra", 5);
    EXPECT_EQ(SerialNumber::fromJson(typed)->productType, QStringLiteral("11"));

    // Each required key is tried in two ways, missing and holding the number 7. Either one refuses
    // the whole record, so a number is not converted to text.
    for (const char* key : {"id", "sn", "updateTime", "createTime"}) {
        QJsonObject missing = entry("3", "R830001");
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(SerialNumber::fromJson(missing)) << key;
        QJsonObject wrong = entry("3", "R830001");
        wrong.insert(QLatin1String(key), 7);
        EXPECT_FALSE(SerialNumber::fromJson(wrong)) << key;
    }
    // Optional means the key may be absent, not that it may have another type: a numeric 5 refuses
    // the record, where the text "11" above was accepted.
    QJsonObject numericType = entry("4", "R830001");
    numericType.insert("productType", 5);
    EXPECT_FALSE(SerialNumber::fromJson(numericType));
}

TEST(SerialNumber, OneMalformedRecordCostsOnlyThatRecord) {
    // The broken record sits between two good ones, so the checks below show that decoding goes on
    // past it and keeps the order of the rest: two items, one skipped.
    QJsonObject broken = entry("2", "R480002");
    broken.remove("createTime");
    const QJsonObject envelope{{"code", 0}, {"result", QJsonArray{entry("1", "R470001"), broken, entry("3", "R830003")}}};
    const auto reply = APIRetStruct<TolerantList<SerialNumber>>::decode(QJsonDocument(envelope).toJson(), nullptr);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->result);
    ASSERT_EQ(reply->result->items.size(), 2);
    EXPECT_EQ(reply->result->items[0].sn, QStringLiteral("R470001"));
    EXPECT_EQ(reply->result->items[1].sn, QStringLiteral("R830003"));
    EXPECT_EQ(reply->result->skipped, 1);
    // A result that is no list at all still fails the reply.
    EXPECT_FALSE(APIRetStruct<TolerantList<SerialNumber>>::decode(R"({"code":0,"result":{"id":"1"}})", nullptr));
}

// A reply of many unusable records says so in one line with the count and the first, not in a
// line per record that would push everything logged before out of the run log.
TEST(SerialNumber, ManyUnusableRecordsLogOneLine) {
    // The one usable record comes first, at index 0, so the first unusable one is entry 1 and the
    // total is 1 + 12400 = 12401. The expected log line quotes these numbers.
    QJsonArray result{entry("1", "R470001")};
    for (int i = 0; i < 12400; ++i) result.append(QJsonObject{{"id", QString::number(i + 2)}});
    const QJsonObject envelope{{"code", 0}, {"result", result}};
    // Has to exist before decode runs, since the line under test is logged during that call.
    LoggedLines lines(QStringLiteral("Skipped"));
    const auto reply = APIRetStruct<TolerantList<SerialNumber>>::decode(QJsonDocument(envelope).toJson(), nullptr);
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->result);
    EXPECT_EQ(reply->result->items.size(), 1);
    EXPECT_EQ(reply->result->skipped, 12400);
    // The message is cut to 400 characters, so a return to one line per record would not flood the
    // test output with thousands of lines.
    ASSERT_EQ(lines.size(), 1) << lines.joined().left(400).toStdString();
    // Matches only up to the colon; the reason given for the first entry may change its wording
    // without breaking this test.
    EXPECT_TRUE(lines.lines().front().contains(QStringLiteral(" - Skipped 12400 of 12401 list entries; the first, entry 1: ")))
        << lines.lines().front().toStdString();
}

TEST(AccountRules, SerialNumberValidity) {
    // The cases mark the edges: three characters ("R47") are too few and four ("R470") enough;
    // fourteen ("R48ABCDEFGHIJK") pass and fifteen fail. Letter case doesn't matter, but the
    // prefix must stand at the very start, so "AR470" fails, and a space inside is refused.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", false},           {"R47", false},           {"R470", true},          {"r83123456", true},
        {"R48ABCDEFGHIJK", true}, {"R48ABCDEFGHIJKL", false}, {"X4700", false},      {"AR470", false},
        {"Q1100000", false},   {"R4 70", false},          {"r48", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountRules::isValidSN(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(AccountRules, RegisteredListKeepsAcceptedPrefixesInAnyCase) {
    // "R4" is cut short of a full prefix, while Q11 and X47 are not accepted ones. The three that
    // stay keep their order and their original letter case.
    const auto kept = AccountRules::filterSerialNumbers(records({"R4", "r83XYZ", "Q11000", "R470001", "r480002", "X470001"}));
    QStringList sns;
    for (const auto& s : kept) sns.append(s.sn);
    EXPECT_EQ(sns, (QStringList{"r83XYZ", "R470001", "r480002"}));
}

TEST(AccountRules, PicturesOfRegisteredProducts) {
    EXPECT_EQ(AccountRules::registeredPictures("r47000")->name, QStringLiteral("Parlon2_name"));
    EXPECT_EQ(AccountRules::registeredPictures("R480001")->name, QStringLiteral("Parlon3_name"));
    EXPECT_EQ(AccountRules::registeredPictures("R830001")->cover, QStringLiteral("device_img_dlon"));
    // A bare prefix gets no pictures, just as it is no valid serial number; at least one character
    // must follow it.
    EXPECT_FALSE(AccountRules::registeredPictures("R48"));
    EXPECT_FALSE(AccountRules::registeredPictures("Q110001"));
}

TEST(AccountRules, HeadsetValuesSentForAutofill) {
    // Only the twelve-character value is split into pairs with colons. The eleven-character one
    // below comes back unchanged, not partly grouped.
    EXPECT_EQ(AccountRules::macAddress("001122AABBCC"), QStringLiteral("00:11:22:AA:BB:CC"));
    EXPECT_EQ(AccountRules::macAddress("a1b2c3d4e5f"), QStringLiteral("a1b2c3d4e5f"));
    EXPECT_EQ(AccountRules::macAddress(""), QString());
    EXPECT_EQ(AccountRules::productType(HeadsetType::KTQ), 5);
    EXPECT_EQ(AccountRules::productType(HeadsetType::MZK), 10);
    EXPECT_EQ(AccountRules::productType(HeadsetType::JWN), 11);
    EXPECT_EQ(AccountRules::productType(HeadsetType::Invalid), 0);
}

TEST(AccountRules, FeedbackFinalCheck) {
    const QString ok5 = QStringLiteral("abcde");
    // The type decides how the contact is judged. A phone needs exactly eleven digits: "1380013
    // 000" and "+8613800138" have eleven characters but fail for the space and the plus. An email
    // of 54 + 11 = 65 characters is too long, and with none any of the texts here passes. Names
    // may have up to 20 characters, content 5 to 500.
    const struct {
        QString name, contact, content;
        AccountType type;
        bool nameOk, contactOk, contentOk;
    } cases[] = {
        {"Ann", "13800138000", ok5, AccountType::phone, true, true, true},
        {"Ann", "1380013800", ok5, AccountType::phone, true, false, true},
        {"Ann", "138001380001", ok5, AccountType::phone, true, false, true},
        {"Ann", "1380013 000", ok5, AccountType::phone, true, false, true},
        {"Ann", "+8613800138", ok5, AccountType::phone, true, false, true},
        {"Ann", "a@b.co", ok5, AccountType::email, true, true, true},
        {"Ann", "a@b.c", ok5, AccountType::email, true, false, true},
        {"Ann", QString(54, 'a') + "@example.io", ok5, AccountType::email, true, false, true},  // 65 characters
        {"Ann", "anything at all", ok5, AccountType::none, true, true, true},
        {QString(20, 'n'), "x", ok5, AccountType::none, true, true, true},
        {QString(21, 'n'), "x", ok5, AccountType::none, false, true, true},
        {"Ann", "x", "abcd", AccountType::none, true, true, false},
        {"Ann", "x", QString(500, 'c'), AccountType::none, true, true, true},
        {"Ann", "x", QString(501, 'c'), AccountType::none, true, true, false},
    };
    // A field left unset in the result means that input passed; a set one means it failed, so the
    // checks negate it before comparing.
    for (const auto& c : cases) {
        const auto check = AccountRules::verifyFeedback(c.name, c.contact, c.content, c.type);
        EXPECT_EQ(!check.name, c.nameOk) << c.name.toStdString();
        EXPECT_EQ(!check.contact, c.contactOk) << c.contact.toStdString();
        EXPECT_EQ(!check.content, c.contentOk) << c.content.size();
    }
    // Empty inputs fail too, but with a message that is set and blank. That differs from unset,
    // which would mean the input passed; content that is merely too short gets a text to show.
    const auto empty = AccountRules::verifyFeedback({}, {}, {}, AccountType::email);
    EXPECT_EQ(empty.name, QString());
    EXPECT_EQ(empty.contact, QString());
    EXPECT_EQ(empty.content, QString());
    EXPECT_EQ(AccountRules::verifyFeedback("A", "x", "abcd", AccountType::none).content,
              QStringLiteral("The content you entered is less than 5 words. Please add more information."));
}

TEST(AccountRules, BackendAddressesOpenOnlyAsWebAddresses) {
    for (const char* good : {"https://support.invalid/chat", "http://docs.invalid/a?b=c"})
        EXPECT_TRUE(AccountRules::webUrl(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "ftp://x.invalid/f", "/relative/path", "https://"})
        EXPECT_FALSE(AccountRules::webUrl(QString::fromLatin1(bad))) << bad;

    QList<QUrl> opened;
    // Keeps a copy of the opener, which is shared state, so that the test can record addresses
    // instead of opening them. The replacement refers to the local list and must be taken out
    // before the test ends; the EXPECT checks in between don't return early, so the restore is
    // reached.
    auto saved = AccountRules::urlOpener();
    AccountRules::urlOpener() = [&opened](const QUrl& u) { opened.append(u); };
    EXPECT_FALSE(AccountRules::openWebUrl(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(AccountRules::openWebUrl(QUrl("https://a.invalid/x")));
    AccountRules::urlOpener() = saved;
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://a.invalid/x")});
}

TEST(AccountRules, QueryItemJoinsWithTheRightSeparator) {
    // The three cases are no query, an existing query and a bare question mark. The last must not
    // gain a second "?" or a stray "&".
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://d.invalid/sn.pdf", "https://d.invalid/sn.pdf?disposition=inline"},
        {"https://d.invalid/sn.pdf?sig=abc", "https://d.invalid/sn.pdf?sig=abc&disposition=inline"},
        {"https://d.invalid/sn.pdf?", "https://d.invalid/sn.pdf?disposition=inline"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountRules::addingQueryItem(QUrl(c.url), "disposition", "inline").toString(), QString::fromLatin1(c.expected)) << c.url;
    }
}

TEST(RegionSelectView, ResourcePerLanguageAndStrictFormat) {
    EXPECT_EQ(RegionSelectView::resourceName("zh_TW"), QStringLiteral("Province_t"));
    EXPECT_EQ(RegionSelectView::resourceName("zh_CN"), QStringLiteral("Province"));
    EXPECT_EQ(RegionSelectView::resourceName("en_US"), QStringLiteral("Province_en"));
    // A language without a list of its own falls back to the English one.
    EXPECT_EQ(RegionSelectView::resourceName("sp_SA"), QStringLiteral("Province_en"));

    // Unknown keys such as "x" are tolerated, but a missing "area" or "city", a name that is not
    // text, or an object in place of the outer array refuses the whole list.
    const auto ok = RegionSelectView::decode(R"([{"name":"P","city":[{"name":"C","area":["D"]}],"x":1}])");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->at(0).city.at(0).area, QStringList{"D"});
    EXPECT_FALSE(RegionSelectView::decode(R"([{"name":"P","city":[{"name":"C"}]}])"));
    EXPECT_FALSE(RegionSelectView::decode(R"([{"name":"P"}])"));
    EXPECT_FALSE(RegionSelectView::decode(R"([{"name":5,"city":[]}])"));
    EXPECT_FALSE(RegionSelectView::decode(R"({"name":"P"})"));
}

TEST(RegionSelectView, ShippedListsMatchInEveryLanguage) {
    // Filled in the order of the names below, so index 0 is Province, 1 is Province_t and 2 is
    // Province_en; the later checks rely on that. A failed ASSERT in the loop ends the test before
    // any of them is indexed.
    QList<QList<RegionSelectView::Area>> lists;
    for (const char* name : {"Province", "Province_t", "Province_en"}) {
        QFile file(QStringLiteral(":/%1.json").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const auto areas = RegionSelectView::decode(file.readAll());
        ASSERT_TRUE(areas) << name;
        lists.append(*areas);
    }
    ASSERT_EQ(lists[0].size(), 31);
    // Names differ by language, so the lists are compared by position: the same index must hold
    // equally many cities in each.
    for (int p = 0; p < lists[0].size(); ++p) {
        EXPECT_EQ(lists[1][p].city.size(), lists[0][p].city.size());
        EXPECT_EQ(lists[2][p].city.size(), lists[0][p].city.size());
        EXPECT_FALSE(lists[0][p].city.isEmpty());
    }
    EXPECT_EQ(lists[0][0].name, QStringLiteral("北京市"));
    EXPECT_EQ(lists[2][0].name, QStringLiteral("Beijing"));
    // Looked up by name, so the check doesn't depend on the province's position; the ASSERT guards
    // the dereference that follows.
    const auto guangdong = std::find_if(lists[1].begin(), lists[1].end(), [](const auto& a) { return a.name == QStringLiteral("廣東省"); });
    ASSERT_NE(guangdong, lists[1].end());
    EXPECT_EQ(guangdong->city.at(0).name, QStringLiteral("廣州市"));
}

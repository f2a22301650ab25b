/*
 * Checks how a Route becomes an HTTP request, first through its functions alone and then by what
 * reaches a fake backend. The early tests pass fixed hosts, regions and arguments to Route and
 * compare the base address, headers, parameters and multipart parts it returns. The RouteContract
 * tests put a token and a selected region into shared state, send routes through Network, wait for
 * a callback to raise a flag and then read the recorded request back from the backend. That shared
 * state outlives a single request, so the fixture sets it before a test body starts, and a test
 * that changes it must do so before sending.
 */
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Network/APIRetListStruct.h"
#include "Network/APIRetStruct.h"
#include "Network/EmptyEntity.h"
#include "Network/NetworkManager.h"
#include "Network/Route.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "support/FakeBackend.h"
#include "support/InMemorySecretStore.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Gives the seven addresses seven different hosts, so a wrong choice of region or server type
// shows up as a different string. The pre-release and development addresses also carry a port and
// the /apis path, which must survive the selection.
BackendConfiguration hosts() {
    BackendConfiguration c;
    c.productionChina = QUrl(QStringLiteral("https://cn.prod.test"));
    c.productionAsiaPacific = QUrl(QStringLiteral("https://ap.prod.test"));
    c.productionAmericas = QUrl(QStringLiteral("https://us.prod.test"));
    c.productionEurope = QUrl(QStringLiteral("https://eu.prod.test"));
    c.preReleaseChina = QUrl(QStringLiteral("https://cn.pre.test:28080/apis"));
    c.preReleaseHongKong = QUrl(QStringLiteral("https://hk.pre.test:8080/apis"));
    c.development = QUrl(QStringLiteral("http://10.0.0.5:29002/apis"));
    return c;
}

// Builds the region whose value is expected in the region-id header and whose name is expected,
// encoded, in region-name. The countryCode appears in neither header.
OVRegionModel regionModel(const QString& name, const QString& value, const QString& countryCode) {
    OVRegionModel r;
    r.name = name;
    r.value = value;
    r.countryCode = countryCode;
    return r;
}

// Keeps "no region" apart from "empty region": a null pointer becomes nullopt, while "" becomes an
// optional that holds an empty string. The table below needs both.
std::optional<QString> region(const char* v) { return v ? std::optional<QString>(QString::fromUtf8(v)) : std::nullopt; }
} // namespace

// Runs server type and region code through baseURL. For release, 86 selects China, 65 and 886 Asia
// Pacific, 27 and 30 Europe, and 0 and 1 the Americas. Pre-release splits into 86 and the rest,
// and development ignores the region.
TEST(RouteBaseAddress, ByServerTypeAndRegion) {
    struct Case {
        SERVER_TYPE type;
        const char* region;
        const char* expected;
    };
    // The Americas host doubles as the release fallback: a missing, empty, unknown or non-numeric
    // code ends there. "8 6" must not be read as 86, and the 23-digit code is too large for a
    // 64-bit integer, so it covers a failed conversion.
    const Case cases[] = {
        {SERVER_TYPE::release, "86", "https://cn.prod.test"},
        {SERVER_TYPE::release, "65", "https://ap.prod.test"},
        {SERVER_TYPE::release, "886", "https://ap.prod.test"},
        {SERVER_TYPE::release, "0", "https://us.prod.test"},
        {SERVER_TYPE::release, "1", "https://us.prod.test"},
        {SERVER_TYPE::release, "+1", "https://us.prod.test"},
        {SERVER_TYPE::release, nullptr, "https://us.prod.test"},
        {SERVER_TYPE::release, "", "https://us.prod.test"},
        {SERVER_TYPE::release, "27", "https://eu.prod.test"},
        {SERVER_TYPE::release, "30", "https://eu.prod.test"},
        {SERVER_TYPE::release, "999", "https://us.prod.test"},
        {SERVER_TYPE::release, "abc", "https://us.prod.test"},
        {SERVER_TYPE::release, "8 6", "https://us.prod.test"},
        {SERVER_TYPE::release, "99999999999999999999999", "https://us.prod.test"},
        {SERVER_TYPE::prerelease, "86", "https://cn.pre.test:28080/apis"},
        {SERVER_TYPE::prerelease, "1", "https://hk.pre.test:8080/apis"},
        {SERVER_TYPE::prerelease, nullptr, "https://hk.pre.test:8080/apis"},
        {SERVER_TYPE::dev, "86", "http://10.0.0.5:29002/apis"},
        {SERVER_TYPE::dev, nullptr, "http://10.0.0.5:29002/apis"},
    };
    for (const Case& c : cases) {
        // The message adds the server type and region, since a bare mismatch of two addresses
        // would not tell which row failed.
        EXPECT_EQ(Route::baseURL(c.type, region(c.region), hosts()).toString(), QString::fromUtf8(c.expected))
            << static_cast<int>(c.type) << " " << (c.region ? c.region : "(none)");
    }
}

// Pins the scheme, port and path of the built-in configuration but not the host names, so a host
// can change without touching this test.
TEST(RouteBaseAddress, DefaultsFollowTheBuildSettings) {
    const BackendConfiguration d = BackendConfiguration::defaults();
    EXPECT_EQ(d.development.scheme(), QStringLiteral("http"));
    EXPECT_EQ(d.development.port(), 29002);
    EXPECT_EQ(d.development.path(), QStringLiteral("/apis"));
    EXPECT_EQ(d.preReleaseChina.port(), 28080);
    EXPECT_EQ(d.preReleaseHongKong.port(), 8080);
    EXPECT_EQ(d.preReleaseHongKong.path(), QStringLiteral("/apis"));
    for (const QUrl& u : {d.productionChina, d.productionAsiaPacific, d.productionAmericas, d.productionEurope}) {
        EXPECT_EQ(u.scheme(), QStringLiteral("https"));
        // QUrl::port() returns -1 when the address names no port, so this requires the production
        // addresses to rely on the https default.
        EXPECT_EQ(u.port(), -1);
        EXPECT_TRUE(u.path().isEmpty());
    }
    EXPECT_EQ(d.transferTimeout, std::chrono::milliseconds(10000));
}

TEST(RouteBaseAddress, PathIsAppendedAsSegments) {
    EXPECT_EQ(Route::requestURL(QUrl(QStringLiteral("http://h:8080/apis")), QStringLiteral("/app/user/logout")).toString(),
              QStringLiteral("http://h:8080/apis/app/user/logout"));
    EXPECT_EQ(Route::requestURL(QUrl(QStringLiteral("https://h")), QStringLiteral("/app/user/logout")).toString(),
              QStringLiteral("https://h/app/user/logout"));
}

// The region name travels as the Base64 form of its UTF-8 bytes, which keeps non-ASCII text such
// as the Chinese name out of the raw header value. Image uploads drop both region headers as well
// as Content-Type, even though a region is passed in.
TEST(RouteHeaders, SixHeadersOrThreeForImageUploads) {
    const OVRegionModel china = regionModel(QStringLiteral("中国大陆"), QStringLiteral("86"), QStringLiteral("CN"));
    const auto h = Route::headers(Route::Case::logout, QStringLiteral("tok"), QStringLiteral("zh_CN"), china);
    const Route::Headers expected{{"token", "tok"},
                                  {"lang", "zh_CN"},
                                  {"Content-Type", "application/json"},
                                  {"device", "2"},
                                  {"region-id", "86"},
                                  {"region-name", QStringLiteral("中国大陆").toUtf8().toBase64()}};
    EXPECT_EQ(h, expected);
    // Without a token or region the headers stay in place with empty values; the number of headers
    // does not shrink.
    const auto none = Route::headers(Route::Case::sysASQ, QString(), QStringLiteral("en_US"), std::nullopt);
    const Route::Headers expectedNone{{"token", ""}, {"lang", "en_US"}, {"Content-Type", "application/json"},
                                      {"device", "2"}, {"region-id", ""}, {"region-name", ""}};
    EXPECT_EQ(none, expectedNone);
    const Route::Headers images{{"token", "tok"}, {"lang", "zh_CN"}, {"device", "2"}};
    EXPECT_EQ(Route::headers(Route::Case::uploadImages, QStringLiteral("tok"), QStringLiteral("zh_CN"), china), images);
    // The multipart content type takes the place of application/json.
    const auto logs = Route::headers(Route::Case::uploadLogs, QStringLiteral("tok"), QStringLiteral("zh_CN"), china);
    // Five is the usual six less Content-Type: a log upload keeps both region headers, unlike an
    // image upload.
    EXPECT_EQ(logs.size(), 5);
    for (const auto& [name, value] : logs) EXPECT_NE(name, QByteArray("Content-Type"));
}

// Parameters follow different rules for absent and empty values. An absent optional leaves its key
// out, while an empty string is sent or dropped depending on the field, so the expected objects
// are compared whole and a surplus key fails too.
TEST(RouteParameters, ValueConversionsAndOptionalKeys) {
    // feedback: an empty phone is left out, an empty nickname is sent.
    const auto fb = Route::feedback(std::nullopt, QString(""), QStringLiteral("hi"), QString(""), std::nullopt,
                                    QStringLiteral("P3"), std::nullopt, QStringList{QStringLiteral("a")})
                        .parameters().dictionary;
    EXPECT_EQ(fb, (QJsonObject{{QStringLiteral("nickname"), QString("")},
                               {QStringLiteral("content"), QStringLiteral("hi")},
                               {QStringLiteral("productName"), QStringLiteral("P3")},
                               {QStringLiteral("screenshotFileIds"), QJsonArray{QStringLiteral("a")}}}));
    // The second argument is an empty string and is dropped, just like the absent ones. The number
    // 2 is sent as the string "2", not as a JSON number.
    const auto u = Route::updateUserData({}, QString(""), {}, 2, {}, {}, {}, {}, {}, {}, {}, {}).parameters().dictionary;
    EXPECT_EQ(u, (QJsonObject{{QStringLiteral("sex"), QStringLiteral("2")}}));
    // With nothing to update the dictionary is empty; no key is filled with null or a default.
    EXPECT_TRUE(Route::updateUserData({}, {}, {}, std::nullopt, {}, {}, {}, {}, {}, {}, {}, {}).parameters().dictionary.isEmpty());
    // The subscription choice is sent as 1 for true and 2 for false, so a plain bool-to-int
    // conversion, which gives 0 for false, would break it.
    EXPECT_EQ(Route::register_(1, "a", "p", "c", "r", "n", false).parameters().dictionary.value("subscribeFlag"), QJsonValue(2));
    EXPECT_EQ(Route::register_(1, "a", "p", "c", "r", "n", true).parameters().dictionary.value("subscribeFlag"), QJsonValue(1));
    // An address that does not have twelve characters passes through unchanged: "A1B2C" gets no
    // colons, whereas the contract table below expects "A1B2C3D4E5F6" to become
    // "A1:B2:C3:D4:E5:F6". An empty address still sends its key.
    EXPECT_EQ(Route::firmwareLatest(11, "1.0", "86", "A1B2C").parameters().dictionary.value("bdAddr"), QJsonValue("A1B2C"));
    EXPECT_EQ(Route::firmwareLatest(11, "1.0", "86", "").parameters().dictionary.value("bdAddr"), QJsonValue(""));
    EXPECT_EQ(Route::sysUrl("en_US", TarvoUrlType::softwareAgreement).parameters().dictionary.value("type"), QJsonValue(6));
    EXPECT_EQ(tarvoUrlTypeFromRaw(3), TarvoUrlType::faq);
    // The raw values have a gap: 3 maps to faq, but 4 belongs to no enumerator and must yield
    // nullopt instead of an unchecked cast.
    EXPECT_EQ(tarvoUrlTypeFromRaw(4), std::nullopt);
}

TEST(RouteParameters, QueryIsPercentEncoded) {
    // The value holds characters that would change the query's meaning if sent bare: "&" would end
    // the item, "=" could be taken for a separator and "+" is read as a blank by form decoders.
    // The "é" becomes its two UTF-8 bytes, %C3%A9. QJsonObject keeps its keys sorted, which puts
    // account before accountType.
    const QString q = Route::encodeQuery(QJsonObject{{QStringLiteral("account"), QStringLiteral("a+b c&d=é@x.com")},
                                                     {QStringLiteral("accountType"), 2}});
    EXPECT_EQ(q, QStringLiteral("account=a%2Bb%20c%26d%3D%C3%A9%40x.com&accountType=2"));
}

TEST(RouteParameters, ImagesThatAreNotJpegAreLeftOut) {
    // The length is given explicitly: four marker bytes and the eight letters of "jpegdata" make
    // 12. The list passed below mixes this image with an empty array and bytes that start like a
    // PNG, and those two must be skipped.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0jpegdata", 12);
    const auto task = Route::uploadImages({jpeg, QByteArray(), QByteArray("\x89PNG"), jpeg}).task();
    // Fatal on purpose, because the next lines index parts 0 and 1.
    ASSERT_EQ(task.parts.size(), 2);
    // The number in the file name is the position in the input list, not among the parts kept.
    // Inputs 1 and 2 are skipped, so the names end in _0 and _3.
    EXPECT_TRUE(task.parts[0].fileName.endsWith(QStringLiteral("_0.png")));
    EXPECT_TRUE(task.parts[1].fileName.endsWith(QStringLiteral("_3.png")));
    for (const auto& part : task.parts) {
        EXPECT_TRUE(part.fileName.startsWith(QStringLiteral("mac_screenshot_")));
        EXPECT_EQ(part.mimeType, QByteArray("image/png"));
    }
}

// ---- The contract of every route, as the fake backend receives it ----

namespace {
// One row of the route table: the route to send and what the backend must record for it. A null
// query or json is itself an expectation, namely that the request carries none.
struct Contract {
    const char* name;
    Route route;
    const char* method;
    const char* path;
    const char* query;  // the decoded query items, "k=v&k=v" in key order; nullptr: no query string
    const char* json;   // the JSON body, compact; nullptr: none
    // A value of zero or more switches the checks from a JSON content type to a multipart one and
    // gives the exact number of parts.
    int multipartParts; // -1: no multipart body
    // Selects the reply type used for the call: APIRetListStruct when true, APIRetStruct
    // otherwise.
    bool listEnvelope = false;
};

QString decodedQuery(const FakeBackend::RecordedRequest& r) {
    QStringList items;
    auto list = r.query.queryItems(QUrl::FullyDecoded);
    std::sort(list.begin(), list.end());
    for (const auto& [k, v] : list) items.append(k + QLatin1Char('=') + v);
    return items.join(QLatin1Char('&'));
}

// Parses the expected body so that it is compared as JSON, where key order and spacing make no
// difference. Text that fails to parse gives a null document and therefore an empty object here.
QJsonValue parsed(const char* json) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json));
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

class RouteContract : public ::testing::Test {
protected:
    // The backend is installed before anything is sent, and the secret store is emptied before the
    // token is saved so that no value from an earlier test remains. A fatal failure in SetUp makes
    // gtest skip the test body.
    void SetUp() override {
        m_backend.install();
        InMemorySecretStore::shared().clear();
        ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-123")));
        GlobalVar::shareInstance().setSelectedRegion(
            regionModel(QStringLiteral("中国大陆"), QStringLiteral("86"), QStringLiteral("CN")));
    }
    void TearDown() override { UserStore::clearUserDataForLogout(); }
    FakeBackend m_backend;
};
} // namespace

// Sends each table row through Network and compares method, path, query, body and headers with the
// recorded request. The two uploads are then sent again with typed replies to look inside their
// parts. A failed ASSERT ends the whole test, so later rows are not reached; a failed EXPECT lets
// the loop go on.
TEST_F(RouteContract, EveryRouteKeepsItsContract) {
    // The count of 17 takes in four marker bytes, twelve characters of text and the literal's
    // closing zero. The data is therefore binary, and the part comparison further down shows that
    // it arrives byte for byte.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 image bytes", 17);
    // These entries already have their final form: the address "11:22" must arrive as written,
    // unlike the one given to deviceInfo, which gains colons.
    const QJsonArray deviceList{QJsonObject{{QStringLiteral("bdAddr"), QStringLiteral("11:22")}, {QStringLiteral("productType"), 3}}};
    // Rows worth noting: deviceInfo wraps its single device in an array and shares its path with
    // deviceInfoList; pcVersion takes no argument yet sends os=1; in feedback the empty phone and
    // product name vanish; in updateUserData the empty second argument vanishes while the empty
    // nickname is sent. promptToneList is the one row that sets listEnvelope.
    const std::vector<Contract> contracts = {
        {"loginByPassword", Route::loginByPassword(1, "13800000000", "pw-secret", QString("86"), QString("中国")), "POST",
         "/app/auth/loginByPassword", nullptr,
         R"({"accountType":1,"account":"13800000000","password":"pw-secret","regionId":"86","regionName":"中国"})", -1},
        {"checkAccount", Route::checkAccount(2, "a+b@x.com"), "GET", "/app/auth/checkAccount", "account=a+b@x.com&accountType=2", nullptr, -1},
        {"sendRegCode", Route::sendRegCode(2, "a@x.com"), "GET", "/app/auth/sendRegCode", "account=a@x.com&accountType=2", nullptr, -1},
        {"register", Route::register_(2, "a@x.com", "pw", "1234", "1", "United States", false), "POST", "/app/auth/register", nullptr,
         R"({"accountType":2,"account":"a@x.com","password":"pw","code":"1234","regionId":"1","regionName":"United States","subscribeFlag":2})", -1},
        {"sendLoginCode", Route::sendLoginCode(1, "13800000000"), "GET", "/app/auth/sendLoginCode", "account=13800000000&accountType=1", nullptr, -1},
        {"loginByCode", Route::loginByCode(1, "13800000000", "5678"), "POST", "/app/auth/loginByCode", nullptr,
         R"({"accountType":1,"account":"13800000000","code":"5678"})", -1},
        {"feedback", Route::feedback(QString("86"), QString("Ada"), QString("text"), QString(""), QString("a@x.com"), QString(""),
                                     QString("log-1"), QStringList{"s1", "s2"}),
         "POST", "/app/feedback/add", nullptr,
         R"({"countryId":"86","nickname":"Ada","content":"text","logFileId":"log-1","email":"a@x.com","screenshotFileIds":["s1","s2"]})", -1},
        {"addSerNum", Route::addSerNum("SN1"), "POST", "/app/user/addSerNum", nullptr, R"({"serialNum":"SN1"})", -1},
        {"delSerNum", Route::delSerNum("id-9"), "POST", "/app/user/delSerNum", nullptr, R"({"id":"id-9"})", -1},
        {"updateUserData", Route::updateUserData(QString("g"), QString(""), QString(""), 3, QString("2000-01-01"), std::nullopt,
                                                 QString("c"), QString("cn"), QString("p"), QString("pn"), QString("ci"), QString("cin")),
         "POST", "/app/user/updateUserData", nullptr,
         R"({"geoCode":"g","nickname":"","sex":"3","birthday":"2000-01-01","countryId":"c","countryName":"cn","provinceId":"p","provinceName":"pn","cityId":"ci","cityName":"cin"})", -1},
        {"sendUpdatePassCode", Route::sendUpdatePassCode(2), "GET", "/app/user/sendUpdatePassCode", "accountType=2", nullptr, -1},
        {"updatePass", Route::updatePass(2, "new-pw", "4321"), "POST", "/app/user/updatePass", nullptr,
         R"({"accountType":2,"password":"new-pw","code":"4321"})", -1},
        {"sysArticle", Route::sysArticle("en_US", "1"), "GET", "/app/homePage/sysArticle", "countryCode=en_US&type=1", nullptr, -1},
        {"deviceInfo", Route::deviceInfo("A1B2C3D4E5F6", 11), "POST", "/app/homePage/v2/deviceInfoList", nullptr,
         R"([{"bdAddr":"A1:B2:C3:D4:E5:F6","productType":11}])", -1},
        {"deviceInfoList", Route::deviceInfoList(deviceList), "POST", "/app/homePage/v2/deviceInfoList", nullptr,
         R"([{"bdAddr":"11:22","productType":3}])", -1},
        {"salesforce", Route::salesforce("44"), "GET", "/app/document/salesforce/url", "regionId=44", nullptr, -1},
        {"sysUrl", Route::sysUrl("en_US", TarvoUrlType::faq), "GET", "/app/homePage/sysUrl", "lang=en_US&type=3", nullptr, -1},
        {"sysUrl+langName", Route::sysUrl("de_DE", TarvoUrlType::softwareAgreement, QString("Deutsch")), "GET",
         "/app/homePage/sysUrl", "lang=de_DE&langName=Deutsch&type=6", nullptr, -1},
        {"sysHelp", Route::sysHelp("en_US", 2, QString("11")), "GET", "/app/homePage/sysHelp", "lang=en_US&productType=11&type=2", nullptr, -1},
        {"promptToneList", Route::promptToneList(4), "GET", "/app/promptTone/list", "productType=4", nullptr, -1, true},
        {"firmwareLatest", Route::firmwareLatest(11, "1.0.2", "86", "A1B2C3D4E5F6"), "GET", "/app/firmware/latest",
         "bdAddr=A1:B2:C3:D4:E5:F6&productType=11&regionId=86&versionName=1.0.2", nullptr, -1},
        {"firmwareBetaExist", Route::firmwareBetaExist(11, "1.0.2", "86", "A1B2C3D4E5F6"), "GET", "/app/firmware/beta/exist",
         "bdAddr=A1:B2:C3:D4:E5:F6&productType=11&regionId=86&versionName=1.0.2", nullptr, -1},
        {"firmwareBetaLatest", Route::firmwareBetaLatest(11, "1.0.2", "beta-key", "86", "A1B2C3D4E5F6"), "GET",
         "/app/firmware/beta/latest", "bdAddr=A1:B2:C3:D4:E5:F6&productType=11&regionId=86&secretKey=beta-key&versionName=1.0.2",
         nullptr, -1},
        {"sysCompliance", Route::sysCompliance(11), "GET", "/app/document/compliance/detail", "productType=11", nullptr, -1},
        {"uploadImages", Route::uploadImages({jpeg, jpeg, jpeg}), "POST", "/app/feedback/screenshot/upload/batch", nullptr, nullptr, 3},
        {"uploadLogs", Route::uploadLogs("PK\x03\x04zip"), "POST", "/app/feedback/log/upload/single", nullptr, nullptr, 1},
        {"userData", Route::userData(), "GET", "/app/user/userData", nullptr, nullptr, -1},
        {"serNumList", Route::serNumList(), "GET", "/app/user/serNumList", nullptr, nullptr, -1},
        {"logout", Route::logout(), "GET", "/app/user/logout", nullptr, nullptr, -1},
        {"delUser", Route::delUser(), "GET", "/app/user/delUser", nullptr, nullptr, -1},
        {"pcVersion", Route::pcVersion(), "GET", "/app/homePage/pcVersion", "os=1", nullptr, -1},
        {"sysASQ", Route::sysASQ(), "GET", "/app/survey/latest", nullptr, nullptr, -1},
    };
    // A set counts a route case once even if several rows use it, as with a variant that adds an
    // optional argument. If caseCount grows with a new route and no row is added here, the two
    // numbers differ and the test fails.
    QSet<int> covered;
    for (const Contract& c : contracts) covered.insert(static_cast<int>(c.route.routeCase()));
    EXPECT_EQ(covered.size(), Route::caseCount);

    const QByteArray lang = LanguageType::currentLanguage().value().toUtf8();
    for (const Contract& c : contracts) {
        SCOPED_TRACE(c.name);
        // Without this, lastRequest() could return the previous row's request when the current row
        // sent nothing, and the checks would look at the wrong one.
        m_backend.clearRequests();
        bool succeeded = false;
        bool failed = false;
        if (c.listEnvelope) {
            Network().route<APIRetListStruct<QJsonValue>>(
                c.route, [&](APIRetListStruct<QJsonValue>) { succeeded = true; }, [&](NetworkError) { failed = true; });
        } else {
            Network().route<APIRetStruct<QJsonValue>>(
                c.route, [&](APIRetStruct<QJsonValue>) { succeeded = true; }, [&](NetworkError) { failed = true; });
        }
        // Waits for either callback, so an error ends the wait at once and is reported by the next
        // check. The callbacks capture the two flags by reference, which are local to this pass of
        // the loop.
        ASSERT_TRUE(TestUtil::waitUntil([&] { return succeeded || failed; }));
        EXPECT_TRUE(succeeded);
        const auto r = m_backend.lastRequest();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->method, QByteArray(c.method));
        EXPECT_EQ(r->path, QString::fromUtf8(c.path));
        // A missing query is checked on the raw text, so even an empty-valued item would be
        // noticed. The unbraced if and else work because gtest's macros are written to avoid the
        // dangling-else problem.
        if (c.query) EXPECT_EQ(decodedQuery(*r), QString::fromUtf8(c.query));
        else EXPECT_TRUE(r->rawQuery.isEmpty()) << r->rawQuery.toStdString();
        if (c.json) {
            ASSERT_TRUE(r->json);
            // Both sides are JSON values, so types count as well: a "sex" of 3 would not match the
            // expected "3".
            EXPECT_EQ(*r->json, parsed(c.json));
        } else if (c.multipartParts < 0) {
            // Rows without JSON or parts, which here are the GET routes, must send no body at all.
            // Multipart rows are left to the parts check below.
            EXPECT_TRUE(r->body.isEmpty());
        }
        // Headers read afresh for this request.
        EXPECT_EQ(r->header("token"), QByteArray("tok-123"));
        EXPECT_EQ(r->header("lang"), lang);
        EXPECT_EQ(r->header("device"), QByteArray("2"));
        // Image uploads are the exception among the routes: the region headers must be absent
        // there and present elsewhere, hence the comparison with the negated flag.
        const bool images = c.route.routeCase() == Route::Case::uploadImages;
        EXPECT_EQ(r->hasHeader("region-id"), !images);
        EXPECT_EQ(r->hasHeader("region-name"), !images);
        if (!images) {
            EXPECT_EQ(r->header("region-id"), QByteArray("86"));
            EXPECT_EQ(r->header("region-name"), QStringLiteral("中国大陆").toUtf8().toBase64());
        }
        if (c.multipartParts >= 0) {
            // Just the prefix is compared, because the boundary that follows is chosen when the
            // request is built. Requests without parts, GET included, announce application/json.
            EXPECT_TRUE(r->header("content-type").startsWith("multipart/form-data; boundary="));
            ASSERT_EQ(r->parts.size(), c.multipartParts);
        } else {
            EXPECT_EQ(r->header("content-type"), QByteArray("application/json"));
        }
    }

    // The parts of the two uploads.
    m_backend.clearRequests();
    bool done = false;
    // No failure callback is given, so a failed call leaves the flag false and shows up as a wait
    // that runs out. The reply lists two ids for three images, so the result must be taken from
    // the reply and not derived from the number of parts sent.
    Network().route<APIRetStruct<QStringList>>(Route::uploadImages({jpeg, jpeg, jpeg}), [&](APIRetStruct<QStringList> e) {
        EXPECT_EQ(e.result, QStringList({QStringLiteral("img-1"), QStringLiteral("img-2")}));
        done = true;
    });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    const auto images = m_backend.lastRequest();
    ASSERT_TRUE(images);
    ASSERT_EQ(images->parts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images->parts[i].name, QByteArray("files"));
        EXPECT_EQ(images->parts[i].contentType, QByteArray("image/png"));
        EXPECT_EQ(images->parts[i].data, jpeg);
        // The name must hold two groups of six digits and then the image's index, with arg(i)
        // filling %1; the second image has to match "..._1.png". The anchors rule out anything
        // before or after.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^mac_screenshot_\\d{6}_\\d{6}_%1\\.png$").arg(i))
                        .match(QString::fromUtf8(images->parts[i].fileName)).hasMatch())
            << images->parts[i].fileName.toStdString();
    }
    // Reset before the flag is reused; left true, the next wait would end before the log reply
    // arrived.
    done = false;
    Network().route<APIRetStruct<QString>>(Route::uploadLogs("PK\x03\x04zip"), [&](APIRetStruct<QString> e) {
        EXPECT_EQ(e.result, QStringLiteral("log-1"));
        done = true;
    });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    const auto logs = m_backend.lastRequest();
    // Joins both conditions in one fatal check, since the lines below dereference the request and
    // read part 0. Unlike the images, the log's part is named "file" and its file name carries no
    // index.
    ASSERT_TRUE(logs && logs->parts.size() == 1);
    EXPECT_EQ(logs->parts[0].name, QByteArray("file"));
    EXPECT_EQ(logs->parts[0].contentType, QByteArray("application/zip"));
    EXPECT_EQ(logs->parts[0].data, QByteArray("PK\x03\x04zip"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^mac_log_\\d{6}_\\d{6}\\.zip$")).match(QString::fromUtf8(logs->parts[0].fileName)).hasMatch());
}

// Sends requests with changed state in between to show that the token and region are read when a
// request is built, not kept from an earlier one.
TEST_F(RouteContract, HeadersFollowTheLatestTokenLanguageAndRegion) {
    UserStore::clearUserDataForLogout();
    bool done = false;
    // A route a guest uses goes out with the empty header (the account's own are not sent at all).
    Network().route<APIRetStruct<EmptyEntity>>(Route::sysASQ(), [&](auto) { done = true; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    auto r = m_backend.lastRequest();
    ASSERT_TRUE(r);
    // Presence is checked apart from the value, so that the test does not rest on what header()
    // returns for a header that was never sent.
    EXPECT_TRUE(r->hasHeader("token"));
    EXPECT_EQ(r->header("token"), QByteArray());

    // Nothing but the stored token and the selected region changes here. The logout request must
    // then carry "second", 49 and the Base64 form of "Deutschland" in place of the fixture's
    // values.
    ASSERT_TRUE(UserStore::saveToken(QStringLiteral("second")));
    GlobalVar::shareInstance().setSelectedRegion(regionModel(QStringLiteral("Deutschland"), QStringLiteral("49"), QStringLiteral("DE")));
    done = false;
    Network().route<APIRetStruct<EmptyEntity>>(Route::logout(), [&](auto) { done = true; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    r = m_backend.lastRequest();
    EXPECT_EQ(r->header("token"), QByteArray("second"));
    EXPECT_EQ(r->header("region-id"), QByteArray("49"));
    EXPECT_EQ(r->header("region-name"), QByteArray("Deutschland").toBase64());
    // A "+" in a query value arrives as "+", not as a blank.
    done = false;
    Network().route<APIRetStruct<EmptyEntity>>(Route::checkAccount(2, QStringLiteral("a+b@x.com")), [&](auto) { done = true; });
    ASSERT_TRUE(TestUtil::waitUntil([&] { return done; }));
    // Looks at the raw query, because the decoded form could not tell an encoded plus from a bare
    // one.
    EXPECT_TRUE(m_backend.lastRequest()->rawQuery.contains(QStringLiteral("a%2Bb%40x.com")));
}

/*
 * Drives the shared GlobalVar through its start-up and checks which region ends up selected,
 * stored and posted. The first shareInstance() call after a drop reads the region from the user
 * defaults; when none is stored, or "0", it asks up to two geo-IP services, played here by
 * loopback servers or closed ports, and the answer comes in later through the event loop.
 * Defaults, notification centre and service addresses are shared by the whole process, so a test
 * sets services and stored region before it calls shareInstance(). The remaining tests cover the
 * parsing and logging of a geo-IP answer and the FAQ codes of OVRegionModel.
 */
#include "common/GlobalVar.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "support/LoggedLines.h"
#include "support/TestAccess.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QTcpServer>
#include <QTcpSocket>

namespace {
// A geo-IP service on 127.0.0.1: answers every request with one scripted HTTP reply and records
// the request lines.
class GeoIpFixture : public QObject {
public:
    QTcpServer server;
    // Placed as it stands after "HTTP/1.1 ", so it holds both number and reason. Status and body
    // are read when a request arrives, so a test can set them after construction.
    QByteArray status = "200 OK";
    QByteArray body;
    QStringList requests;

    GeoIpFixture() {
        // Port 0 lets the system pick a free port, so two fixtures can run side by side; url()
        // reads the port back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // Keeps the text up to the first carriage return, for example "GET /json
                    // HTTP/1.1".
                    requests.append(QString::fromLatin1(request.left(request.indexOf('\r'))));
                    // Content-Length is taken from the current body, so the client can tell a
                    // complete reply from a cut one, even when the body is empty.
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the bytes still waiting have been written, so the reply is
                    // not cut off.
                    socket->disconnectFromHost();
                });
                // The socket is emitting this signal, so it is deleted later from the event loop
                // and not inside its own handler.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())); }
};

// A port with nothing listening behind it.
QUrl closedPort() {
    // The probe is bound only to learn a free port number. Closing it gives the port up, so a
    // request there fails quickly by refusal and needs no time-out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Collects the region carried by each change notification while it lives. Create it before the
// action under test, as earlier posts are not seen. Declared after Fresh, it is destroyed first
// and no longer listens when Fresh cleans up.
struct RegionChanges {
    std::vector<OVRegionModel> posted;
    Platform::NotificationCenter::Token token;
    RegionChanges() {
        token = Platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(kRegionDidChangeNotification), nullptr, [this](const Platform::Notification& n) {
                posted.push_back(n.userInfo.value(QStringLiteral("selectedRegion")).value<OVRegionModel>());
            });
    }
    // The observer captures this, so it has to be removed before posted is destroyed.
    ~RegionChanges() { Platform::NotificationCenter::defaultCenter().removeObserver(token); }
};

// Puts the defaults into a known state for the next shareInstance(). A null value removes the
// stored region, while an empty but non-null string would be stored as a value.
void storeRegion(const QString& value, const QString& country = {}) {
    auto& d = Platform::UserDefaults::standard();
    if (value.isNull()) {
        d.remove(QStringLiteral("global.region"));
    } else {
        d.setValue(QStringLiteral("global.region"), value);
    }
    // Cleared on each call, even when no country is given: the defaults outlive a test, and a
    // leftover "US" could decide which region calling code 1 stands for.
    d.remove(QStringLiteral("global.regionCountryCode"));
    if (!country.isEmpty()) d.setValue(QStringLiteral("global.regionCountryCode"), country);
}

// Gives a test its own GlobalVar by dropping the shared one before and after it. Declare it first,
// so that it is destroyed last, after the fixtures and observers of the test.
struct Fresh {
    Fresh() { TestAccess::dropSharedGlobalVar(); }
    ~Fresh() {
        TestAccess::dropSharedGlobalVar();
        // Resets the services to ports that refuse, so a later test that sets none cannot reach a
        // fixture that is gone.
        GlobalVar::setGeoIpServices(closedPort(), closedPort());
        // Runs what is already queued here, so that it does not surface in the next test.
        TestUtil::processEvents();
    }
};
} // namespace

// Pins both ends of the list, AF first and the fallback "0" last, and checks that the country
// codes in between are unique. With "86" stored no geo-IP guess is started.
TEST(GlobalVar, RegionListIsTheResourceReversedWithTheFallbackLast) {
    Fresh fresh;
    GlobalVar::setGeoIpServices(closedPort(), closedPort());
    storeRegion(QStringLiteral("86"));
    const QList<OVRegionModel> regions = GlobalVar::shareInstance().regionModes();
    ASSERT_GT(regions.size(), 200);
    EXPECT_EQ(regions.first().countryCode, QStringLiteral("AF"));
    EXPECT_EQ(regions.last().value, QStringLiteral("0"));
    QSet<QString> codes;
    for (const OVRegionModel& r : regions) {
        EXPECT_FALSE(r.name.isEmpty());
        // The fallback stands for no country, so the rules for country codes do not apply to it.
        if (r.value == QLatin1String("0")) continue;
        EXPECT_EQ(r.countryCode.size(), 2) << r.name.toStdString();
        EXPECT_FALSE(codes.contains(r.countryCode)) << r.countryCode.toStdString();
        codes.insert(r.countryCode);
    }
    for (const char* cc : {"CN", "US", "CA", "DE", "GB", "JP", "KR", "HK", "TW", "FR", "BR", "IN", "AU"})
        EXPECT_TRUE(codes.contains(QLatin1String(cc))) << cc;
}

// Loading a stored region is not a change: "49" selects DE, but no notification goes out.
TEST(GlobalVar, StoredRegionIsTakenSilently) {
    Fresh fresh;
    storeRegion(QStringLiteral("49"));
    RegionChanges changes;
    const auto selected = GlobalVar::shareInstance().selectedRegion();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->countryCode, QStringLiteral("DE"));
    // A post that was merely queued would be delivered here, so the check below covers late ones
    // too.
    TestUtil::processEvents();
    EXPECT_TRUE(changes.posted.empty());
}

// The US and Canada share calling code 1, so the stored value alone cannot bring back the right
// one. Choosing US has to leave enough in the defaults for a new instance to find US again.
TEST(GlobalVar, SharedCallingCodeComesBackAsTheChosenCountry) {
    Fresh fresh;
    GlobalVar::setGeoIpServices(closedPort(), closedPort());
    storeRegion(QStringLiteral("86"));
    GlobalVar& holder = GlobalVar::shareInstance();
    for (const OVRegionModel& r : holder.regionModes()) {
        if (r.countryCode == QLatin1String("US")) holder.setSelectedRegion(r);
    }
    // Forces the next shareInstance() to read the defaults and not the selection in memory. The
    // reference holder belongs to the dropped instance and is not used after this.
    TestAccess::dropSharedGlobalVar();
    EXPECT_EQ(GlobalVar::shareInstance().selectedRegion()->countryCode, QStringLiteral("US"));
    // Stored by an older version: only the calling code; the first region carrying it is taken.
    storeRegion(QStringLiteral("1"));
    TestAccess::dropSharedGlobalVar();
    EXPECT_EQ(GlobalVar::shareInstance().selectedRegion()->value, QStringLiteral("1"));
}

// A stored code that matches no region still counts as stored, unlike a missing one or "0". The
// selection stays empty and neither service is asked.
TEST(GlobalVar, UnknownStoredCodeSelectsNothingAndGuessesNothing) {
    Fresh fresh;
    GeoIpFixture geo;
    GlobalVar::setGeoIpServices(geo.url(), geo.url());
    storeRegion(QStringLiteral("99999"));
    EXPECT_FALSE(GlobalVar::shareInstance().selectedRegion());
    // The condition never holds, so this just runs the event loop for 200 ms, time enough for an
    // unwanted request to reach the fixture.
    TestUtil::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(geo.requests.isEmpty());
}

// Setting the same region again is not filtered out: two calls give two posts, while loading "81"
// gives none. No events are processed in between, so the posts must come from within
// setSelectedRegion().
TEST(GlobalVar, SelectingStoresAndPostsEveryTime) {
    Fresh fresh;
    storeRegion(QStringLiteral("81"));
    RegionChanges changes;
    GlobalVar& holder = GlobalVar::shareInstance();
    const OVRegionModel japan = *holder.selectedRegion();
    holder.setSelectedRegion(japan);
    holder.setSelectedRegion(japan);
    ASSERT_EQ(changes.posted.size(), 2u);
    EXPECT_EQ(changes.posted[1], japan);
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("global.region")), QStringLiteral("81"));
}

// With nothing stored, the selection is empty until the answer arrives. DE is then matched to its
// region, posted and saved as "49", and the second service stays unasked. The path /json is added
// by GlobalVar, since the address from url() has none.
TEST(GlobalVar, FirstServiceAnswersWithACountryCode) {
    Fresh fresh;
    GeoIpFixture first, second;
    first.body = R"({"status":"success","country":"Germany","countryCode":"DE"})";
    GlobalVar::setGeoIpServices(first.url(), second.url());
    storeRegion(QString());
    RegionChanges changes;
    EXPECT_FALSE(GlobalVar::shareInstance().selectedRegion());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !changes.posted.empty(); }));
    EXPECT_EQ(changes.posted[0].countryCode, QStringLiteral("DE"));
    EXPECT_EQ(first.requests, QStringList{QStringLiteral("GET /json HTTP/1.1")});
    EXPECT_TRUE(second.requests.isEmpty());
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("global.region")), QStringLiteral("49"));
}

// The guess is already running when the user chooses, and its late answer must be discarded. This
// is run once with the first service answering and once with it failing, so that the second one
// answers.
TEST(GlobalVar, LateGuessNeverReplacesARegionChosenMeanwhile) {
    for (bool firstFails : {false, true}) {
        Fresh fresh;
        GeoIpFixture first, second;
        first.body = R"({"countryCode":"DE"})";
        second.body = R"({"countryCode":"DE"})";
        if (firstFails) first.status = "503 Service Unavailable", first.body = "busy";
        GlobalVar::setGeoIpServices(first.url(), second.url());
        storeRegion(QString());
        RegionChanges changes;
        GlobalVar& holder = GlobalVar::shareInstance();
        // The user picks Japan before the answer is in.
        const auto regions = holder.regionModes();
        // Both iterators come from the one local list; separate regionModes() calls might return
        // separate lists, whose iterators cannot be mixed.
        const auto japan = std::find_if(regions.begin(), regions.end(), [](const OVRegionModel& r) { return r.countryCode == QStringLiteral("JP"); });
        ASSERT_NE(japan, regions.end());
        // No events have run since shareInstance(), and the fixtures need the same event loop to
        // reply, so this choice is sure to come before the answer.
        holder.setSelectedRegion(*japan);
        GeoIpFixture& answering = firstFails ? second : first;
        // The request proves that a guess was really under way; without it the test could pass for
        // lack of any answer.
        ASSERT_TRUE(TestUtil::waitUntil([&] { return !answering.requests.isEmpty(); }));
        TestUtil::waitUntil([] { return false; }, 300);  // let the answer arrive and be handled
        // The single post is the user's own choice of Japan; a guess taken by mistake would add a
        // second one for DE.
        ASSERT_EQ(changes.posted.size(), 1u) << firstFails;
        EXPECT_EQ(holder.selectedRegion()->countryCode, QStringLiteral("JP"));
        EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("global.region")), japan->value);
    }
}

// A stored "0" counts as no choice, so the guess starts. The 503 page gives no country, and the
// second service is asked once. Its answer has no countryCode, so JP is taken from the country
// field.
TEST(GlobalVar, ErrorPageFromTheFirstAsksTheSecond) {
    Fresh fresh;
    GeoIpFixture first, second;
    first.status = "503 Service Unavailable";
    first.body = "<html>busy</html>";
    second.body = R"({"ip":"203.0.113.9","country":"JP"})";
    GlobalVar::setGeoIpServices(first.url(), second.url());
    storeRegion(QStringLiteral("0"));
    RegionChanges changes;
    GlobalVar::shareInstance();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !changes.posted.empty(); }));
    EXPECT_EQ(changes.posted[0].countryCode, QStringLiteral("JP"));
    EXPECT_EQ(second.requests.size(), 1);
}

// "ZZ" is a readable answer that fits no region in the list, so the guess ends with the fallback
// region and still posts it.
TEST(GlobalVar, UnmatchedCountrySelectsTheFallback) {
    Fresh fresh;
    GeoIpFixture first;
    first.body = R"({"countryCode":"ZZ"})";
    GlobalVar::setGeoIpServices(first.url(), closedPort());
    storeRegion(QString());
    RegionChanges changes;
    GlobalVar::shareInstance();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !changes.posted.empty(); }));
    EXPECT_EQ(changes.posted[0].value, QStringLiteral("0"));
}

// Both requests are refused, yet the guess must still end, with exactly one post of the fallback.
// Saving "0" leaves the next start free to guess again, since "0" is treated like nothing stored.
TEST(GlobalVar, UnreachableServicesEndAtTheFallbackOnce) {
    Fresh fresh;
    GlobalVar::setGeoIpServices(closedPort(), closedPort());
    storeRegion(QStringLiteral("0"));
    RegionChanges changes;
    EXPECT_FALSE(GlobalVar::shareInstance().selectedRegion());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return !changes.posted.empty(); }));
    // Leaves time for a second post, which the count below would show.
    TestUtil::waitUntil([] { return false; }, 200);
    ASSERT_EQ(changes.posted.size(), 1u);
    EXPECT_EQ(changes.posted[0].value, QStringLiteral("0"));
    EXPECT_EQ(Platform::UserDefaults::standard().string(QStringLiteral("global.region")), QStringLiteral("0"));
}

// A build turns a service off by leaving its address empty: it is not asked, and the guess goes on
// with the other service or ends at the fallback region, as after no answer.
TEST(GlobalVar, ServiceLeftEmptyIsNotAsked) {
    struct Row {
        const char* name;
        bool firstOn;
        bool secondOn;
        const char* expected;  // the region's calling code
    };
    for (const Row& row : {Row{"both off", false, false, "0"}, Row{"first off", false, true, "49"}, Row{"second off", true, false, "49"}}) {
        SCOPED_TRACE(row.name);
        Fresh fresh;
        GeoIpFixture first, second;
        // Both services would give DE, so the selected region does not tell which was asked; the
        // request count below does.
        first.body = second.body = R"({"countryCode":"DE"})";
        // A default QUrl is the empty address that turns a service off.
        GlobalVar::setGeoIpServices(row.firstOn ? first.url() : QUrl(), row.secondOn ? second.url() : QUrl());
        storeRegion(QString());
        RegionChanges changes;
        GlobalVar::shareInstance();
        ASSERT_TRUE(TestUtil::waitUntil([&] { return !changes.posted.empty(); }));
        TestUtil::waitUntil([] { return false; }, 200);
        ASSERT_EQ(changes.posted.size(), 1u);
        EXPECT_EQ(changes.posted[0].value, QString::fromLatin1(row.expected));
        // One request in total if either service is on, none if both are off: with the second off,
        // the first gets 1 and the second 0.
        EXPECT_EQ(first.requests.size() + second.requests.size(), row.firstOn || row.secondOn ? 1 : 0);
    }
}

// A countryCode that is a string wins; if it is missing or of another type, such as the number 7,
// country is used instead. JSON that is no object, text that is no JSON and empty input all give
// an empty string.
TEST(GlobalVar, CountryCodeFromAnswer) {
    struct Row {
        QByteArray body;
        const char* code;
    };
    const Row rows[] = {
        {R"({"countryCode":"FR","country":"France"})", "FR"},
        {R"({"country":"FR"})", "FR"},
        {R"({"countryCode":7,"country":"IT"})", "IT"},
        {R"({"city":"Paris"})", ""},
        {R"(["FR"])", ""},
        {"<html></html>", ""},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(GlobalVar::countryCodeFromAnswer(r.body), QString::fromLatin1(r.code));
}

// The answer names the user's public address, city, postcode, coordinates and provider: its log
// line keeps only the country fields and the answer's status, by the rule of replies (the country
// code in its shape, the rest by kind and length).
TEST(GlobalVar, TheGeoIpAnswerIsLoggedWithOnlyItsCountryAndStatus) {
    LoggedLines lines(QStringLiteral("GEOLocationManager getGeoLocation "));
    struct Row {
        QByteArray body;
        const char* logged;
    };
    // Only countryCode keeps its value. In the second row "FR" sits in country, so it is logged as
    // "<text, 2 characters>". Fields come out in alphabetical order, so status is last although
    // the service sends it first, and message is left out entirely.
    const Row rows[] = {
        {R"({"status":"success","country":"France","countryCode":"FR","region":"IDF","regionName":"Ile-de-France","city":"Paris",)"
         R"("zip":"75001","lat":48.8566,"lon":2.3522,"timezone":"Europe/Paris","isp":"Orange","org":"Orange SA","as":"AS3215",)"
         R"("query":"203.0.113.77"})",
         R"({"country":"<text, 6 characters>","countryCode":"FR","status":"<text, 7 characters>"})"},
        {R"({"ip":"203.0.113.77","city":"Paris","postal":"75001","loc":"48.85,2.35","org":"AS3215 Orange","country":"FR"})",
         R"({"country":"<text, 2 characters>"})"},
        {R"({"status":"fail","message":"reserved range","query":"10.0.0.1"})", R"({"status":"<text, 4 characters>"})"},
    };
    for (const Row& r : rows) {
        // Emptied for each row, so that the count below belongs to one answer.
        lines.clear();
        (void)GlobalVar::countryCodeFromAnswer(r.body);
        ASSERT_EQ(lines.size(), 1) << r.logged;
        const QString line = lines.lines().front();
        // Comparing the end of the line leaves the logger's own prefix free but allows nothing
        // after the expected object.
        EXPECT_TRUE(line.endsWith(QStringLiteral("GEOLocationManager getGeoLocation ") + QString::fromUtf8(r.logged))) << line.toStdString();
        for (const char* kept : {"203.0.113", "Paris", "75001", "48.85", "2.35", "Orange", "AS3215", "10.0.0.1"})
            EXPECT_FALSE(line.contains(QLatin1String(kept))) << kept;
    }
}

// Several calling codes share another region's FAQ, as 43 does with 49 and 852 with 86; unknown or
// non-numeric ones give "0". Calling code 1 depends on the selected region, so it is tested apart
// from the table.
TEST(OVRegionModel, FAQCodes) {
    Fresh fresh;
    storeRegion(QStringLiteral("86"));
    GlobalVar& holder = GlobalVar::shareInstance();
    struct Row {
        const char* value;
        const char* faq;
    };
    const Row rows[] = {{"44", "-1"},  {"43", "49"}, {"420", "420"}, {"852", "86"}, {"999", "0"}, {"7", "7"},
                        {"352", "31"}, {"64", "61"}, {"673", "-2"},  {"abc", "0"},  {"0", "0"}, {"86", "86"}};
    for (const Row& r : rows)
        EXPECT_EQ(OVRegionModel::instance({}, QString::fromLatin1(r.value), {}).FAQCode(), QString::fromLatin1(r.faq)) << r.value;

    // Calling code 1: Canada's FAQ only while the selected region is Canada.
    holder.setSelectedRegion(OVRegionModel::instance(QStringLiteral("Canada"), QStringLiteral("1"), QStringLiteral("CA")));
    // The model asked has no country code of its own; the result comes from the selected region.
    EXPECT_EQ(OVRegionModel::instance({}, QStringLiteral("1"), {}).FAQCode(), QStringLiteral("1"));
    holder.setSelectedRegion(OVRegionModel::instance(QStringLiteral("United States"), QStringLiteral("1"), QStringLiteral("US")));
    // Even a model marked CA gives "0" while the US is selected, so its own country code does not
    // count.
    EXPECT_EQ(OVRegionModel::instance({}, QStringLiteral("1"), QStringLiteral("CA")).FAQCode(), QStringLiteral("0"));
}

// The result is an FAQ code, not the calling code of the language's country: ja_JP gives 65 and
// not 81, fr_FR gives 49 and not 33.
TEST(OVRegionModel, FAQCodeByLanguage) {
    EXPECT_EQ(OVRegionModel::parseRegionbyLang(QStringLiteral("en_US")), QStringLiteral("1"));
    EXPECT_EQ(OVRegionModel::parseRegionbyLang(QStringLiteral("zh_CN")), QStringLiteral("86"));
    EXPECT_EQ(OVRegionModel::parseRegionbyLang(QStringLiteral("ja_JP")), QStringLiteral("65"));
    EXPECT_EQ(OVRegionModel::parseRegionbyLang(QStringLiteral("fr_FR")), QStringLiteral("49"));
}

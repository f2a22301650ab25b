#include "Stability/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(LogRedaction, ParametersAreMaskedAtAnyDepth) {
    const QJsonObject p{{QStringLiteral("account"), QStringLiteral("a@x.com")},
                        {QStringLiteral("password"), QStringLiteral("pw")},
                        {QStringLiteral("code"), QStringLiteral("1234")},
                        {QStringLiteral("nested"), QJsonArray{QJsonObject{{QStringLiteral("secretKey"), QStringLiteral("k")}}}}};
    const QJsonObject m = LogRedaction::maskParameters(p).toObject();
    EXPECT_EQ(m.value(QStringLiteral("account")), QJsonValue(LogRedaction::mask));  // an account identifier
    EXPECT_EQ(m.value(QStringLiteral("password")), QJsonValue(LogRedaction::mask));
    EXPECT_EQ(m.value(QStringLiteral("code")), QJsonValue(LogRedaction::mask));
    EXPECT_EQ(m.value(QStringLiteral("nested")).toArray().at(0).toObject().value(QStringLiteral("secretKey")), QJsonValue(LogRedaction::mask));
}

// A request's address shows no query; its parameters show, the secret ones masked.
TEST(LogRedaction, UrlQueryAndFreeText) {
    const QUrl url(QStringLiteral("http://h/apis/app/firmware/beta/latest?productType=11&secretKey=BETA-9&versionName=1.0"));
    const QString masked = LogRedaction::addressForLog(url);
    EXPECT_FALSE(masked.contains(QStringLiteral("BETA-9")));
    EXPECT_EQ(masked, QStringLiteral("http://h/apis/app/firmware/beta/latest"));
    const QJsonObject parameters{{QStringLiteral("productType"), 11}, {QStringLiteral("secretKey"), QStringLiteral("BETA-9")}};
    const QString shown = QString::fromUtf8(QJsonDocument(LogRedaction::maskParameters(parameters).toObject()).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(shown.contains(QStringLiteral("\"productType\":11")));
    EXPECT_FALSE(shown.contains(QStringLiteral("BETA-9")));
    const QString text = QStringLiteral("Error transferring %1 - server replied: Not Found").arg(url.toString());
    EXPECT_FALSE(LogRedaction::scrub(text, url).contains(QStringLiteral("BETA-9")));
}

// One rule for an address in any text: a transport error naming the request's address in any of
// its forms, and any other address a text holds, show what `addressForLog` shows.
TEST(LogRedaction, FreeTextShowsEveryAddressByTheOneRule) {
    const QUrl url(QStringLiteral("https://simuser:simpass@files.example/fw.bin?sig=simsig&auth=simauth&X-Amz-Signature=simamz&access_token=simtok"));
    const QString forms[] = {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(), url.toString(QUrl::RemovePassword)};
    for (const QString& form : forms) {
        const QString text = QStringLiteral("Error transferring %1 - server replied: Forbidden").arg(form);
        EXPECT_EQ(LogRedaction::scrub(text, url), QStringLiteral("Error transferring https://files.example/fw.bin - server replied: Forbidden"))
            << form.toStdString();
    }
    // The query's values and the user-info, wherever they stand alone.
    EXPECT_EQ(LogRedaction::scrub(QStringLiteral("refused simpass and simsig"), url), QStringLiteral("refused ****** and ******"));

    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Unable to detect a web browser to launch 'https://simuser:simpass@docs.example/agreement?token=simtoken&X-Amz-Signature=simsig'",
         "Unable to detect a web browser to launch 'https://docs.example/agreement'"},
        {"gio: https://simuser:simpass@survey.example/s?token=simtoken: Operation not supported",
         "gio: https://survey.example/s: Operation not supported"},
        {"url=https://h.example/x?token=simtoken, next", "url=https://h.example/x, next"},
        {"see <http://simuser:simpass@127.0.0.1:8080/apis?sig=simsig>", "see <http://127.0.0.1:8080/apis>"},
        {"open \"smb://simuser:simpass@share.example/docs#simtoken\" failed", "open \"smb://share.example/docs\" failed"},
        // Without "//" it is no address the rule can show: it goes whole.
        {"mailto:simuser:simpass@mail.example", "******"},
        {"two: https://a.example/x?k=simtoken https://simuser@b.example/y", "two: https://a.example/x https://b.example/y"},
        // An address keeps its ordinary path; words that hold "@" or "#" are no ordinary words.
        {"fetched https://docs.example/a/b.pdf in 20 ms", "fetched https://docs.example/a/b.pdf in 20 ms"},
        {"malloc@GLIBC_2.2.5 and a@b.example", "****** and ******"},
        {"what? #3", "what? ******"},
    };
    for (const Case& c : cases) {
        const QString shown = LogRedaction::scrubText(QString::fromUtf8(c.text));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(LogRedaction::scrubText(shown), shown) << "shown again: " << c.text;
        for (const char* secret : {"simuser", "simpass", "simtoken", "simsig"}) EXPECT_FALSE(shown.contains(QLatin1String(secret))) << c.text;
    }
}

// A backend's message: the request's own secrets masked, whatever their case, and its addresses by
// the one rule.
TEST(LogRedaction, BackendMessages) {
    const QStringList secrets{QStringLiteral("simbeta-7Q"), QStringLiteral("fake-access-token-7Q2x"), QStringLiteral("ab1")};
    EXPECT_EQ(LogRedaction::backendMessage(QStringLiteral("Key SIMBETA-7Q refused for fake-access-token-7Q2x (ab1); see "
                                                          "https://simuser:simpass@help.example/s?token=simtoken"),
                                           secrets),
              QStringLiteral("Key ****** refused for ****** (ab1); see https://help.example/s"));
}

// A reply shows its keys, the values of the keys known to be harmless, and every other value as its
// kind and length, whatever the key is called: a credential under a name no list holds goes as
// surely as one under "token".
TEST(LogRedaction, AReplyShowsOnlyTheValuesOfHarmlessKeys) {
    const char* hidden[] = {"authorization", "X-Amz-Signature", "token", "password", "sessionId", "email", "phone",
                            "id", "name", "nickname", "url", "remark", "shipping", "qzGrant", "relay_pass", "nonce"};
    const char* shown[] = {"versionName", "productType", "status", "createTime"};
    QJsonObject reply{{QStringLiteral("code"), 500}};
    QJsonObject result;
    for (const char* key : hidden) result.insert(QString::fromLatin1(key), QStringLiteral("leak-%1").arg(QLatin1String(key)));
    for (const char* key : shown) result.insert(QString::fromLatin1(key), QStringLiteral("kept-%1").arg(QLatin1String(key)));
    result.insert(QStringLiteral("fileLength"), 52428800);
    result.insert(QStringLiteral("currentLatest"), false);
    result.insert(QStringLiteral("ledgerNo"), 99321457);
    reply.insert(QStringLiteral("result"), QJsonArray{result, QJsonArray{QStringLiteral("Proxy-Pass"), QStringLiteral("Basic cXVpbGw=")}});
    const auto logged = LogRedaction::maskedJsonBody(QJsonDocument(reply).toJson(), false);
    ASSERT_TRUE(logged);
    const QJsonArray items = QJsonDocument::fromJson(logged->toUtf8()).object().value(QStringLiteral("result")).toArray();
    const QJsonObject values = items.at(0).toObject();
    for (const char* key : hidden) {
        EXPECT_EQ(values.value(QString::fromLatin1(key)).toString(),
                  QStringLiteral("<text, %1 characters>").arg(5 + qsizetype(qstrlen(key)))) << key;
    }
    for (const char* key : shown) EXPECT_EQ(values.value(QString::fromLatin1(key)).toString(), QStringLiteral("kept-%1").arg(QLatin1String(key))) << key;
    EXPECT_EQ(values.value(QStringLiteral("fileLength")), QJsonValue(52428800));
    EXPECT_EQ(values.value(QStringLiteral("currentLatest")), QJsonValue(false));
    EXPECT_EQ(values.value(QStringLiteral("ledgerNo")), QJsonValue(QStringLiteral("<number, 8 characters>")));
    EXPECT_EQ(items.at(1), QJsonValue(QJsonArray{QStringLiteral("<text, 10 characters>"), QStringLiteral("<text, 14 characters>")}));
    EXPECT_FALSE(logged->contains(QStringLiteral("leak-")));
    EXPECT_TRUE(logged->startsWith(QStringLiteral("{\"code\":500")));
}

TEST(LogRedaction, ReplyBodies) {
    const QByteArray body = R"({"code":10003,"message":"m","result":{"id":"u","token":"tok-secret","list":[{"password":"p"}]}})";
    const auto masked = LogRedaction::maskedJsonBody(body, false);
    ASSERT_TRUE(masked);
    EXPECT_FALSE(masked->contains(QStringLiteral("tok-secret")));
    EXPECT_FALSE(masked->contains(QStringLiteral("\"p\"")));
    EXPECT_TRUE(masked->contains(QStringLiteral("10003"))); // the envelope's code stays readable
    const auto whole = LogRedaction::maskedJsonBody(body, true);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->contains(QStringLiteral("\"u\"")));
    EXPECT_FALSE(LogRedaction::maskedJsonBody("<html>", false));
}

// A reply that echoes one of the request's own secrets has it masked wherever the shape still shows
// it: in a key, as the number of a harmless key. Other numbers and the envelope's status stay, and
// the line stays JSON.
TEST(LogRedaction, EchoedSecretsAreMaskedAsTextNumberOrKey) {
    const QStringList signIn = LogRedaction::secretValues(
        QJsonObject{{QStringLiteral("account"), QStringLiteral("a@x.com")}, {QStringLiteral("code"), QStringLiteral("482913")}});
    const QStringList password = LogRedaction::secretValues(QJsonObject{{QStringLiteral("password"), QStringLiteral("Pw77x")}});
    const QStringList statusLike = LogRedaction::secretValues(QJsonObject{{QStringLiteral("code"), QStringLiteral("10003")}});
    struct Case {
        const char* name;
        const char* body;
        QStringList secrets;
        const char* logged;
    };
    const Case cases[] = {
        {"a harmless key's number", R"({"code":0,"count":482913,"size":4829130})", signIn, R"({"code":0,"count":"******","size":4829130})"},
        {"a harmless key's text", R"({"status":"Pw77x"})", password, R"({"status":"<text, 5 characters>"})"},
        {"key", R"({"data":{"482913":"x"}})", signIn, R"({"data":{"******":"<text, 1 character>"}})"},
        {"key holding it", R"([{"user_482913":true}])", signIn, R"([{"user_******":true}])"},
        {"the envelope's status stays", R"({"code":10003,"message":"code 10003","data":10003})", statusLike,
         R"({"code":10003,"data":"<number, 5 characters>","message":"code ******"})"},
        {"keys that mask alike keep both entries", R"({"482913":1,"user_482913":2,"user_******":3})", signIn,
         R"({"******":"<number, 1 character>","<key, 11 characters>":"<number, 1 character>","user_****** 2":"<number, 1 character>"})"},
        {"no secrets", R"({"code":0,"data":{"482913":482913}})", {}, R"({"code":0,"data":{"482913":"<number, 6 characters>"}})"},
    };
    for (const Case& c : cases) {
        const auto logged = LogRedaction::maskedJsonBody(QByteArray(c.body), false, c.secrets);
        ASSERT_TRUE(logged) << c.name;
        EXPECT_EQ(*logged, QString::fromUtf8(c.logged)) << c.name;
        QJsonParseError error{};
        QJsonDocument::fromJson(logged->toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.name;
    }
}

// Whatever the address's form and however Qt splits it (tolerant or strict), its log line keeps
// nothing up to the last "@", and no query or fragment; where that "@" stands after a "?" or "#", only
// the scheme and the mask; an address without "@" keeps its path as written.
TEST(LogRedaction, AddressesKeepNothingUpToTheirLastAt) {
    struct Case {
        const char* address;
        const char* logged;
        const char* strictly = nullptr;  // where Qt's strict reading differs: it refuses the address
    };
    const Case cases[] = {
        // A user-info behind "//".
        {"https://alice:Pw77x@host.example/x?sig=Q9", "https://host.example/x"},
        {"HTTPS://alice:Pw77x@host.example/x", "https://host.example/x"},
        {"https://alice@host.example:8443/x", "https://host.example:8443/x"},
        {"https://alice:Pw77x@[::1]:8443/x", "https://[::1]:8443/x"},
        {"//alice:Pw77x@host.example/x", "//host.example/x"},
        // Qt reads the user name as the host (and a number as its port), the password as the path.
        {"https://alice:2024/Sl7Pw@host.example/x", "https://host.example/x"},
        {"https://alice:1234/Sl7@host.example/x", "https://host.example/x"},
        {"https://AbC9/dEf+Gh==@host.example/x", "https://host.example/x"},
        // ...or as the query or the fragment: the "@" after the "?" or "#" may as well be the query's
        // own, so nothing but the scheme is shown.
        {"https://alice:2024?Sl7Pw@host.example/x", "https://******"},
        {"https://alice:2024#Sl7Pw@host.example/x", "https://******"},
        {"https://TOK123?rest@host.example/x", "https://******"},
        {"https://TOK123#rest@host.example/x", "https://******"},
        // Without "//" Qt knows no user-info at all: a raw "/" in the password, or a further "@",
        // still leaves nothing of it; a raw "?" or "#" leaves only the scheme.
        {"HTTPS:alice:Pw77x@host/x", "https:host/x"},
        {"https:alice@host/x", "https:host/x"},
        {"https:/alice:Pw77x@host/x", "https:/host/x"},
        {"https:alice/Sl7:Pw77x@host/x", "https:host/x"},
        {"https:AbC9/dEf+Gh==@host/x", "https:host/x"},
        {"https:alice:Pw77x/Sl7@host/x", "https:host/x"},
        {"https:alice:Pw77x%2FSl7@host/x", "https:host/x"},
        {"https:alice:P@w77x@host/x", "https:host/x"},
        {"https:alice:Pw@77x/Sl7@host/x", "https:host/x"},
        {"https:alice?Pw77x@host/x", "https:******"},
        {"https:alice#Pw77x@host/x", "https:******"},
        {"https:alice:Pw77x?Sl7@host/x?sig=Q9", "https:******"},
        {"https:alice:Pw77x#Sl7@host/x", "https:******"},
        {"https:alice:Pw77x/a?b#c@host/x#frag", "https:******"},
        // The user name read as the scheme, or no scheme at all.
        {"alice:Pw77x@host.example/x", "host.example/x"},
        {"alice@host.example/x", "host.example/x"},
        {"alice:Pw77x/Sl7@host.example/x", "host.example/x"},
        {"alice:Pw77x?Sl7@host.example/x", "******"},
        {"Pw77x@host.example/x", "host.example/x"},
        {"?alice:Pw77x@host.example/x", "******"},
        {"#alice@Pw77x", "******"},
        // A scheme that names a host, or has "//" after it, stays; any other goes with the user-info
        // it may be.
        {"mailto:alice:Pw77x@host", "mailto:host"},
        {"mailto:alice@host", "mailto:host"},
        {"mailto:alice:Pw77x#Sl7@host", "mailto:******"},
        {"ftp:bob:Pw77x@files.example/a/b", "ftp:files.example/a/b"},
        {"wss://bob:Pw77x@files.example/a", "wss://files.example/a"},
        {"sip:alice:Pw77x@host", "host"},
        {"sip:/alice@host", "host"},
        {"sip://alice@host", "sip://host"},
        {"sip:alice:Pw77x?Sl7@host", "******"},
        {"smb://bob:Pw77x@files.example/share", "smb://files.example/share"},
        // An "@" in the path cannot be told from a password's: the host may go.
        {"https://host.example/a@b/c", "https://b/c"},
        {"https:host/a@b", "https:b"},
        {"https://host.example/x@y?q=tMango7#f", "https://y"},
        // An "@" in the query or fragment: what follows it is still theirs, and nothing of it shows,
        // in whatever order the "?", "#" and "@" come.
        {"https:host/x#a@b", "https:******"},
        {"https://host.example/x?mail=a@b.example&k=Q9", "https://******"},
        {"https://host.example/x?mail=a@b.example;k=Q9", "https://******"},
        {"https://host.example/x?to=a@b.example/c/d?k=Q9", "https://******"},
        {"https:host/x#a@b/c=Q9", "https:******"},
        {"https:host/x#a@b/c#Q9", "https:******"},
        {"https://h.example/x?q=1@tMango7", "https://******"},
        {"https://h.example/x?access_token=ab@tMango7cd", "https://******"},
        {"https://h.example/x?sig=ab@tMango7/more%2Fx", "https://******"},
        {"https://h.example/x#access_token=ab@tMango7cd", "https://******"},
        {"https://h.example/x#frag@tMango7/more", "https://******"},
        {"https://h.example/x?a=b#c@tMango7.example", "https://******"},
        {"https://h.example/x?a@b%3FtMango7", "https://******"},
        {"https://dl.example/tarvo_9.0.0_amd64.deb?sig=ab@Mango7SECRET", "https://******"},
        {"https://h.example/x?a@b#c@tMango7", "https://******"},
        {"https://h.example/x#a@b?c@tMango7", "https://******"},
        {"https://h.example/x?a#b@tMango7", "https://******"},
        {"https://h.example/x#a?b@tMango7", "https://******"},
        {"https://h.example/x?q=a%23b@tMango7", "https://******"},
        {"https://h.example/x?@", "https://******"},
        {"https://alice:Pw77x@h.example/x?q=a@tMango7", "https://******"},
        {"https://alice@h.example?x@tMango7#y@Sl7", "https://******"},
        {"wss://h.example/x?token=ab@tMango7", "wss://******"},
        {"sip://h.example/x?token=ab@tMango7", "sip://******"},
        // Text Qt's strict reading refuses (a raw space, "\", a broken "%"): the tolerant reading logs
        // as above, the strict one nothing.
        {"https://h.example/x?q=1 2@tMango7", "https://******", ""},
        {"https://h.example/x?q=%zz@tMango7", "https://******", ""},
        {"https://h.example/x\\?q=1@tMango7", "https://******", ""},
        {"https://h.example/x?q=1\\@tMango7", "https://******", ""},
        {"https://alice:Pw77x\\Sl7@host.example/x", "https://host.example/x", ""},
        {"https:\\\\alice:Pw77x@host\\x", "https:host%5Cx", ""},
        {"https://h.example\\x?q=1@tMango7", ""},
        // Encoded, "%40" separates nothing: the address keeps its path as without "@". Encoded "%3F"
        // and "%23" start no query or fragment: they stand in a user-info or a path.
        {"https://host.example/a%40b/c", "https://host.example/a%40b/c"},
        {"https://alice%40mail.example:Pw77x@host.example/x", "https://host.example/x"},
        {"https://h.example/x?q=1%40tMango7", "https://h.example/x"},
        {"https://h.example/x#f%40tMango7", "https://h.example/x"},
        {"https://alice:Pw77x@h.example/x?q=a%40tMango7", "https://h.example/x"},
        {"https://alice:2024%3FSl7Pw@host.example/x", "https://host.example/x"},
        {"https://alice:2024%23Sl7Pw@host.example/x?q", "https://host.example/x"},
        {"https://alice%3FSl7:Pw77x@host.example/x", "https://host.example/x"},
        {"https://host.example/a%3Fb@c/d", "https://c/d"},
        {"https://host.example/a%23b@c/d#Q9", "https://c/d"},
        // Without "@" nothing is cut before the query: a path that holds a token by the grammar of
        // addresses stays as written.
        {"https://host.example/reset/TOK9", "https://host.example/reset/TOK9"},
        {"https://host.example/x;token=TOK9", "https://host.example/x;token=TOK9"},
        {"https://host.example/x%3Ftoken=TOK9?sig=Q9", "https://host.example/x%3Ftoken=TOK9"},
        {"https:host/x?mail=ok#Q9", "https:host/x"},
        {"https://h.example/x?tMango7#Q9", "https://h.example/x"},
        {"file:///tmp/fw.bin", "file:///tmp/fw.bin"},
        // Qt reads nothing of it: nothing of it is shown.
        {"https://alice:P@w77x@host/x", ""},
        {"https://alice@Pw77x@host/x?q=tMango7", ""},
    };
    for (const Case& c : cases) {
        const QString address = QString::fromLatin1(c.address);
        for (const QUrl::ParsingMode mode : {QUrl::TolerantMode, QUrl::StrictMode}) {
            const bool strict = mode == QUrl::StrictMode;
            const QString logged = LogRedaction::addressForLog(QUrl(address, mode));
            const char* expected = strict && c.strictly ? c.strictly : c.logged;
            EXPECT_EQ(logged, QString::fromLatin1(expected)) << c.address << (strict ? " (strict)" : "");
            for (const char* secret : {"Pw77x", "P@w77x", "Sl7", "alice", "bob", "Q9", "AbC9", "dEf", "TOK123", "rest", "Mango7", "SECRET"})
                EXPECT_FALSE(logged.contains(QLatin1String(secret), Qt::CaseInsensitive)) << c.address << (strict ? " (strict)" : "");
        }
    }
}

// An address built piece by piece, whose user-info holds every separator: Qt encodes them, and
// nothing of the user-info, query or fragment shows.
TEST(LogRedaction, AnAddressBuiltFromPartsShowsOnlyItsHostAndPath) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("host.example"));
    url.setPath(QStringLiteral("/a@b/x"));
    url.setUserName(QStringLiteral("alice?#/@Sl7"));
    url.setPassword(QStringLiteral("Pw77x?#/@:"));
    url.setQuery(QStringLiteral("q=a@tMango7"));
    url.setFragment(QStringLiteral("f@Q9"));
    EXPECT_EQ(LogRedaction::addressForLog(url), QStringLiteral("https://******"));
    url.setQuery(QString());
    url.setFragment(QString());
    EXPECT_EQ(LogRedaction::addressForLog(url), QStringLiteral("https://b/x"));
    url.setPath(QStringLiteral("/x"));
    EXPECT_EQ(LogRedaction::addressForLog(url), QStringLiteral("https://host.example/x"));
}

// Under a key known to be harmless, a value is shown only when it reads as an ordinary word, number,
// version or date: an e-mail address or a phone number there goes too.
TEST(LogRedaction, AHarmlessKeyShowsOnlyOrdinaryValues) {
    struct Case {
        const char* value;
        bool shown;
    };
    const Case cases[] = {
        {"alice.w@mail.example", false}, {"+86 138 0013 8000", false}, {"(555) 123-4567", false}, {"13800138000", false},
        {"a9f3c2e1d0", false},           {"2024-12-16", true},         {"2024-12-16 08:00:00", true}, {"1.2.3", true},
        {"12345", true},                 {"Kivo480", true},
    };
    for (const Case& c : cases) {
        const QJsonObject reply{{QStringLiteral("code"), 1}, {QStringLiteral("status"), QString::fromUtf8(c.value)}};
        const auto logged = LogRedaction::maskedJsonBody(QJsonDocument(reply).toJson(), false);
        ASSERT_TRUE(logged) << c.value;
        EXPECT_EQ(logged->contains(QString::fromUtf8(c.value)), c.shown) << c.value << " " << logged->toStdString();
    }
}

// Free text: an address written with "\/" or scheme-relative shows by the address rule; a host or
// path with a query, "user@host/path" and other words holding "@", "/", "?", "=" or "#" go whole.
TEST(LogRedaction, FreeTextReadsEveryFormOfAnAddress) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {R"(see https:\/\/simuser:simpass@help.example\/status?token=TkEsc1 now)", R"(see https:\/\/help.example\/status now)"},
        {R"({"message":"see https:\/\/help.example\/s?token=TkEsc2"})", R"({"message":"see https:\/\/help.example\/s"})"},
        {"see //help.example/status?token=TkRel1 now", "see //help.example/status now"},
        {"url=//simuser:simpass@help.example/s#TkRel2", "url=//help.example/s"},
        {"see help.example/status?token=TkHost1", "see ******"},
        {"see simuser@help.example/status?token=TkUser1", "see ******"},
        {"GET /apis/app/firmware/beta/latest?productType=11&secretKey=CODE%20x%2F9%2B HTTP/1.1", "GET ****** ******"},
        {"echo: /apis/x?secretKey=TkPath1", "echo: ******"},
        {"host?token=TkQuery1&lang=en", "******"},
        {"?shipping=free&ping=1", "******"},
        {"/dev/hidraw0 opened", "****** opened"},
        {"what? and, (or) it's fine!", "what? and, (or) it's fine!"},
    };
    for (const Case& c : cases) {
        const QString shown = LogRedaction::scrubText(QString::fromUtf8(c.text));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(LogRedaction::scrubText(shown), shown) << "shown again: " << c.text;
        for (const char* secret : {"simuser", "simpass", "TkEsc", "TkRel", "TkHost", "TkUser", "TkPath", "TkQuery", "CODE%20x"})
            EXPECT_FALSE(shown.contains(QLatin1String(secret))) << c.text;
    }
}

// A secret once known is masked in every line, in every form it may be printed in, whatever the case.
TEST(LogRedaction, AKnownSecretIsMaskedInEveryPrintedForm) {
    LogRedaction::rememberSecret(QStringLiteral("Beta x/9+Q7"));
    LogRedaction::rememberSecret(QStringLiteral("Pässwörd9"));
    LogRedaction::rememberAddress(QStringLiteral("https://simuser7:pa%20ss77@survey.example/s?title=Customer%20Survey&token=Tok%2Fen99#frag=Frag12ment"));
    struct Case {
        const char* line;
        const char* secret;  // what must not stay
    };
    const Case cases[] = {
        {"key Beta x/9+Q7 refused", "x/9+Q7"},
        {"key BETA X/9+q7 refused", "X/9+q7"},
        {"secretKey=Beta%20x%2F9%2BQ7&x=1", "x%2F9"},
        {"secretKey=Beta%20x%2f9%2bQ7&x=1", "x%2f9"},
        {"secretKey=Beta+x%2F9%2BQ7&x=1", "x%2F9"},
        {"secretKey=Beta%20x/9+Q7&x=1", "x/9+Q7"},
        {"secretKey=Beta+x/9%2BQ7&x=1", "x/9%2BQ7"},
        {R"({"key":"Beta x\/9+Q7"})", R"(x\/9+Q7)"},
        {"password Pässwörd9!", "Pässwörd9"},
        {"password P%C3%A4ssw%C3%B6rd9!", "P%C3%A4ssw"},
        {R"({"password":"P\u00e4ssw\u00f6rd9"})", R"(P\u00e4ssw)"},
        {R"({"password":"P\u00E4ssw\u00F6rd9"})", R"(P\u00E4ssw)"},
        // An address handed out: its password, query and fragment values, decoded or not.
        {"Unable to detect a web browser to launch 'https://simuser7:pa ss77@survey.example/s?title=Customer Survey&token=Tok/en99'",
         "pa ss77"},
        {"launch https://simuser7:pa%20ss77@survey.example/s", "pa%20ss77"},
        {"child: pa+ss77", "pa+ss77"},
        {"title Customer Survey", "Customer Survey"},
        {"title Customer+Survey", "Customer+Survey"},
        {"token Tok/en99", "Tok/en99"},
        {"token Tok%2Fen99", "Tok%2Fen99"},
        {R"("token":"Tok\/en99")", R"(Tok\/en99)"},
        {"fragment Frag12ment", "Frag12ment"},
        {"user simuser7", "simuser7"},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const QString masked = LogRedaction::withoutKnownSecrets(line);
        EXPECT_TRUE(masked.contains(LogRedaction::mask)) << c.line;
        for (const QString& shown : {masked, LogRedaction::scrubText(line)})
            EXPECT_FALSE(shown.contains(QString::fromUtf8(c.secret), Qt::CaseInsensitive)) << c.line << " -> " << shown.toStdString();
    }
    // The Qt line keeps what is no secret.
    EXPECT_EQ(LogRedaction::scrubText(QString::fromUtf8(cases[12].line)),
              QStringLiteral("Unable to detect a web browser to launch 'https://survey.example/s'"));
}

// Values of an address that read as ordinary words, versions or small numbers, and values too short
// to mask, stay out: remembered, they would mask the same word in every line. A value whose key names
// a credential is remembered whatever it reads as.
TEST(LogRedaction, OrdinaryValuesOfAnAddressAreNotRemembered) {
    LogRedaction::rememberAddress(QStringLiteral("https://abc@cdn.example/fw.bin?v=1.2.3&disposition=inline&expires=3600"
                                                 "&lang=zh-Hans&n=7&sig=abcdefgh&id=ab12cd34&t=17343552001#section"));
    const QString ordinary = QStringLiteral("version 1.2.3 inline 3600 zh-Hans section abc 7");
    EXPECT_EQ(LogRedaction::withoutKnownSecrets(ordinary), ordinary);
    EXPECT_EQ(LogRedaction::withoutKnownSecrets(QStringLiteral("abcdefgh ab12cd34 17343552001")),
              QStringLiteral("****** ****** ******"));
    // What a reply hands out: credentials and account identifiers, and every address in a text.
    LogRedaction::rememberReply(R"({"code":0,"result":{"accessToken":"rTok-1x","accountType":"personal","email":"rmail@x.example",
        "phone":"13900139000","nickname":"Reply Name","remark":"see https://cdn.example/n?token=rTok-2y for more","url":"https://cdn.example/p?X-Amz-Signature=rSig3z"}})");
    EXPECT_EQ(LogRedaction::withoutKnownSecrets(QStringLiteral("rTok-1x rmail@x.example 13900139000 rTok-2y rSig3z")),
              QStringLiteral("****** ****** ****** ****** ******"));
    EXPECT_EQ(LogRedaction::withoutKnownSecrets(QStringLiteral("personal Reply Name")), QStringLiteral("personal Reply Name"));
}

// Secrets may be learnt on one thread while lines are masked on others; once known, a secret is
// masked on every thread.
TEST(LogRedaction, SecretsLearntOnOneThreadAreMaskedOnEvery) {
    constexpr int kSecrets = 200;
    std::atomic<bool> learning{true};
    std::thread learner([&] {
        for (int i = 0; i < kSecrets; ++i) LogRedaction::rememberSecret(QStringLiteral("thr-secret-%1-x").arg(i));
        learning = false;
    });
    std::vector<std::thread> maskers;
    std::atomic<int> lines{0};
    for (int t = 0; t < 3; ++t) {
        maskers.emplace_back([&] {
            while (learning) {
                (void)LogRedaction::scrubText(QStringLiteral("line thr-secret-7-x https://h.example/x?token=thr-secret-9-x"));
                ++lines;
            }
        });
    }
    learner.join();
    for (std::thread& m : maskers) m.join();
    std::thread late([&] {
        for (int i = 0; i < kSecrets; ++i)
            EXPECT_EQ(LogRedaction::withoutKnownSecrets(QStringLiteral("<thr-secret-%1-x>").arg(i)), QStringLiteral("<******>")) << i;
    });
    late.join();
}

// Free text from outside keeps its ordinary words; every other word is masked, or shown as the
// address rule shows an address, whatever form nobody listed it takes.
TEST(LogRedaction, FreeTextKeepsOnlyOrdinaryWords) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        // What support reads stays.
        {"Kivo480 firmware 2.4.1 installed in 12s (3rd try).", "Kivo480 firmware 2.4.1 installed in 12s (3rd try)."},
        {"QWidget::setLayout: Attempting to set a layout", "QWidget::setLayout: Attempting to set a layout"},
        {"on 2026-12-16 at 08:30:05, code 40110 - don't retry!", "on 2026-12-16 at 08:30:05, code 40110 - don't retry!"},
        {"中文消息：请稍后再试。", "中文消息：请稍后再试。"},
        // Tokens, pairs, escapes and entities go.
        {"grant 9fQ2x7LmWp refused", "grant ****** refused"},
        {"Proxy-Credential: Basic ZmVybnM6Z2xhZGU=", "Proxy-Credential: Basic ******"},
        {"Set-Cookie: plm_id=Wx93; Path=/", "Set-Cookie: ******; ******"},
        {"escape Qm%252F7 and Qm&#x2F;7 and Qm\\u002F7", "escape ****** and ****** and ******"},
        {"user r.okonkwo@mailbox.example locked", "user ****** locked"},
        // Long numbers however grouped.
        {"call +44 7700 900318 or 2291-4410-7783 now", "call ****** or ****** now"},
        // Addresses by the address rule, their token-like segments masked.
        {"open https://dl.example/pkg/7fa9c2e1/Kivo480_v2.bin?sig=Lq2 now", "open https://dl.example/pkg/******/Kivo480_v2.bin now"},
        {"mirror cdn.example:8443?k=Zt5 down", "mirror ****** down"},
        {"reset https&#x3A;&#x2F;&#x2F;h.example&#x2F;r?t=Nb4x", "reset ******"},
    };
    for (const Case& c : cases) {
        const QString shown = LogRedaction::scrubText(QString::fromUtf8(c.text));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(LogRedaction::scrubText(shown), shown) << "shown again: " << c.text;
    }
}

// A known secret is found however a word is escaped: percent-encoded once or twice (any separator
// kept), JSON "\u" for any character, HTML entities named or numeric, in either case. A phone number
// by its digits, with or without the country code and leading 0; an e-mail address in any case and
// without its "+tag".
TEST(LogRedaction, AKnownSecretIsMaskedUnderEveryDecoding) {
    LogRedaction::rememberSecrets({QStringLiteral("Tq4/zR+8w=K"), QStringLiteral("Ines.Varga+beta@Mailbox.example"),
                                   QStringLiteral("+49 151 2345 6789")});
    struct Case {
        const char* line;
        const char* secret; // what must not stay
    };
    const Case cases[] = {
        {"token Tq4%252FzR%252B8w%253DK", "zR%252B8w"},
        {"token Tq4&#x2F;zR&#43;8w&#61;K", "zR&#43;8w"},
        {"token Tq4&sol;zR&plus;8w&equals;K", "zR&plus;8w"},
        {"token Tq4\\u002fzR\\u002b8w\\u003dK", "zR\\u002b8w"},
        {"token \\u0054\\u0071\\u0034/zR+8w=K", "zR+8w"},
        {"token Tq4/zR%2B8w%3DK", "zR%2B8w"},
        {"mail ines.varga@mailbox.example", "ines.varga"},
        {"mail ines.varga&#64;mailbox.example", "ines.varga"},
        {"mail INES.VARGA\\u002BBETA\\u0040MAILBOX.EXAMPLE", "INES.VARGA"},
        {"phone 0151 2345 6789", "2345 6789"},
        {"phone (0151) 2345-6789", "2345-6789"},
        {"phone 4915123456789", "4915123456789"},
        {"phone 015123456789", "015123456789"},
        {"phone +49-151-2345-6789", "2345-6789"},
    };
    for (const Case& c : cases) {
        // As the application's own line would show it (the free-text rule does not run on those).
        const QString shown = LogRedaction::withoutKnownSecrets(QString::fromUtf8(c.line));
        EXPECT_FALSE(shown.contains(QString::fromUtf8(c.secret), Qt::CaseInsensitive)) << c.line << " -> " << shown.toStdString();
        EXPECT_TRUE(shown.contains(LogRedaction::mask)) << c.line;
    }
    // Other numbers and words stay.
    const QString other = QStringLiteral("phone 0151 2345 6780, 151 2345, token Tq4 zR");
    EXPECT_EQ(LogRedaction::withoutKnownSecrets(other), other);
}

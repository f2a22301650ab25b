#include "Stability/LogRedaction.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
// `ascii` spelled in tag characters (U+E0020 to U+E007E), which most fonts show as nothing.
QString tagged(QStringView ascii) {
    QString out;
    for (const QChar c : ascii) {
        const char32_t tag = 0xE0000 + c.unicode();
        out += QString::fromUcs4(&tag, 1);
    }
    return out;
}

// `secret` in each encoding a typed secret is known in: its UTF-8 bytes in hexadecimal (either
// case), base64 and base64url (padded or not), and back to front.
QList<std::pair<const char*, QString>> encodedForms(const QString& secret) {
    const QByteArray bytes = secret.toUtf8();
    QString reversed = secret;
    std::reverse(reversed.begin(), reversed.end());
    return {{"hex", QString::fromLatin1(bytes.toHex())},
            {"HEX", QString::fromLatin1(bytes.toHex()).toUpper()},
            {"base64", QString::fromLatin1(bytes.toBase64())},
            {"base64 unpadded", QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals))},
            {"base64url", QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding))},
            {"base64url unpadded", QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))},
            {"reversed", reversed}};
}
} // namespace

TEST(LogRedaction, ParametersAreMaskedAtAnyDepth) {
    const QJsonObject p{{QStringLiteral("account"), QStringLiteral("a@x.com")},
                        {QStringLiteral("password"), QStringLiteral("pw")},
                        {QStringLiteral("code"), QStringLiteral("1234")},
                        {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("secretKey"), QStringLiteral("k")}}}}};
    EXPECT_EQ(LogRedaction::parametersForLog(p),
              QStringLiteral(R"({"account":"******","code":"******","content":[{"secretKey":"******"}],"password":"******"})"));
}

// A request's address shows no query; its parameters show, the secret ones masked.
TEST(LogRedaction, UrlQueryAndFreeText) {
    const QUrl url(QStringLiteral("http://h/apis/app/firmware/beta/latest?productType=11&secretKey=BETA-9&versionName=1.0"));
    const QString masked = LogRedaction::addressForLog(url);
    EXPECT_FALSE(masked.contains(QStringLiteral("BETA-9")));
    EXPECT_EQ(masked, QStringLiteral("http://h/apis/app/firmware/beta/latest"));
    const QJsonObject parameters{{QStringLiteral("productType"), 11}, {QStringLiteral("secretKey"), QStringLiteral("BETA-9")}};
    const QString shown = LogRedaction::parametersForLog(parameters);
    EXPECT_TRUE(shown.contains(QStringLiteral("\"productType\":11")));
    EXPECT_FALSE(shown.contains(QStringLiteral("BETA-9")));
    const QString text = QStringLiteral("Error transferring %1 - server replied: Not Found").arg(url.toString());
    EXPECT_FALSE(LogRedaction::scrubText(text).contains(QStringLiteral("BETA-9")));
}

// One rule for an address in any text: a transport error naming the request's address in any of
// its forms, and any other address a text holds, show what `addressForLog` shows.
TEST(LogRedaction, FreeTextShowsEveryAddressByTheOneRule) {
    const QUrl url(QStringLiteral("https://simuser:simpass@files.example/fw.bin?sig=simsig&auth=simauth&X-Amz-Signature=simamz&access_token=simtok"));
    const QString forms[] = {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(), url.toString(QUrl::RemovePassword)};
    for (const QString& form : forms) {
        const QString text = QStringLiteral("Error transferring %1 - server replied: Forbidden").arg(form);
        EXPECT_EQ(LogRedaction::scrubText(text), QStringLiteral("Error transferring https://files.example/fw.bin - server replied: Forbidden"))
            << form.toStdString();
    }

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

// A backend's message is free text nobody can vouch for: a line keeps its length only.
TEST(LogRedaction, BackendMessagesKeepTheirLengthOnly) {
    const QString message = QStringLiteral("Key refused for Ann Smith, Elm Street 4; PIN 4821; backup ABCD-1234-EFGH");
    EXPECT_EQ(LogRedaction::backendMessage(message),
              QStringLiteral("<text, %1 characters>").arg(message.size()));
    EXPECT_EQ(LogRedaction::backendMessage(QStringLiteral("x")), QStringLiteral("<text, 1 character>"));
}

// A reply shows the keys the application reads, the values of the harmless ones in their shape, and
// every other value as its kind and length; a key nobody reads is only counted, whatever it is called:
// a credential under a name no list holds goes as surely as one under "token".
TEST(LogRedaction, AReplyShowsOnlyTheKeysTheApplicationReads) {
    const char* read[] = {"token", "password", "email", "phone", "id", "name", "nickname", "url", "remark"};
    const char* unread[] = {"authorization", "X-Amz-Signature", "sessionId", "shipping", "qzGrant", "relay_pass", "nonce", "ledgerNo"};
    QJsonObject reply{{QStringLiteral("code"), 500}, {QStringLiteral("message"), QStringLiteral("Refused for Ann")}};
    QJsonObject result;
    for (const char* key : read) result.insert(QString::fromLatin1(key), QStringLiteral("leak-%1").arg(QLatin1String(key)));
    for (const char* key : unread) result.insert(QString::fromLatin1(key), QStringLiteral("leak-%1").arg(QLatin1String(key)));
    result.insert(QStringLiteral("versionName"), QStringLiteral("2.4.1"));
    result.insert(QStringLiteral("productType"), 11);
    result.insert(QStringLiteral("createTime"), QStringLiteral("2024-12-16 08:00:00"));
    result.insert(QStringLiteral("fileLength"), 52428800);
    result.insert(QStringLiteral("currentLatest"), false);
    reply.insert(QStringLiteral("result"), QJsonArray{result, QJsonArray{QStringLiteral("Proxy-Pass"), QStringLiteral("Basic cXVpbGw=")}});
    const auto logged = LogRedaction::maskedJsonBody(QJsonDocument(reply).toJson(), false);
    ASSERT_TRUE(logged);
    const QJsonObject envelope = QJsonDocument::fromJson(logged->toUtf8()).object();
    EXPECT_EQ(envelope.value(QStringLiteral("message")), QJsonValue(QStringLiteral("<text, 15 characters>")));
    const QJsonArray items = envelope.value(QStringLiteral("result")).toArray();
    const QJsonObject values = items.at(0).toObject();
    for (const char* key : read) {
        EXPECT_EQ(values.value(QString::fromLatin1(key)).toString(),
                  QStringLiteral("<text, %1 characters>").arg(5 + qsizetype(qstrlen(key)))) << key;
    }
    for (const char* key : unread) EXPECT_FALSE(logged->contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(values.value(QStringLiteral("<8 other keys>")), QJsonValue(QJsonValue::Null)) << logged->toStdString();
    EXPECT_EQ(values.value(QStringLiteral("versionName")), QJsonValue(QStringLiteral("2.4.1")));
    EXPECT_EQ(values.value(QStringLiteral("productType")), QJsonValue(11));
    EXPECT_EQ(values.value(QStringLiteral("createTime")), QJsonValue(QStringLiteral("2024-12-16 08:00:00")));
    EXPECT_EQ(values.value(QStringLiteral("fileLength")), QJsonValue(52428800));
    EXPECT_EQ(values.value(QStringLiteral("currentLatest")), QJsonValue(false));
    EXPECT_EQ(items.at(1), QJsonValue(QJsonArray{QStringLiteral("<text, 10 characters>"), QStringLiteral("<text, 14 characters>")}));
    EXPECT_FALSE(logged->contains(QStringLiteral("leak-")));
    EXPECT_FALSE(logged->contains(QStringLiteral("Ann")));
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
    const QStringList betaKey = LogRedaction::secretValues(QJsonObject{{QStringLiteral("secretKey"), QStringLiteral("2.4.17-")}});
    struct Case {
        const char* name;
        const char* body;
        QStringList secrets;
        const char* logged;
    };
    const Case cases[] = {
        {"a harmless key's number", R"({"code":0,"count":482913,"size":4829130})", signIn, R"({"code":0,"count":"******","size":4829130})"},
        {"a harmless key's text", R"({"status":"Pw77x"})", password, R"({"status":"<text, 5 characters>"})"},
        {"a version, the key sent ending in a dash", R"({"versionName":"2.4.17"})", betaKey, R"({"versionName":"******"})"},
        {"a key is counted, never shown", R"({"result":{"482913":"x"}})", signIn, R"({"result":{"<1 other key>":null}})"},
        {"key holding it", R"([{"user_482913":true}])", signIn, R"([{"<1 other key>":null}])"},
        {"the envelope's status stays", R"({"code":10003,"message":"code 10003","data":10003})", statusLike,
         R"({"<1 other key>":null,"code":10003,"message":"<text, 10 characters>"})"},
        {"keys nobody reads", R"({"482913":1,"user_482913":2,"user_******":3})", signIn, R"({"<3 other keys>":null})"},
        {"no secrets", R"({"code":0,"result":{"482913":482913}})", {}, R"({"code":0,"result":{"<1 other key>":null}})"},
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

// A harmless key's value is shown only in the shape that key's values take: a version of digits and
// dots, a code or status an integer, a language tag, a date, a size of at most 12 digits, a product
// the application knows. Any other value, however ordinary it reads, shows as its kind and length.
TEST(LogRedaction, AHarmlessKeyShowsOnlyValuesOfItsShape) {
    struct Case {
        const char* key;
        QJsonValue value;
        const char* shown; // null: kind and length
    };
    const Case cases[] = {
        {"versionName", QStringLiteral("2.4.1"), "\"2.4.1\""},
        {"versionName", QStringLiteral("Hunter"), nullptr},
        {"versionName", QStringLiteral("2.4.1 Ann Smith"), nullptr},
        {"version", 241, "241"},
        {"status", 3, "3"},
        {"status", QStringLiteral("orchard"), nullptr},
        {"status", QJsonArray{1, 2}, "\"<array, 2 items>\""},
        {"status", QJsonObject{{QStringLiteral("a"), 1}}, "\"<object, 1 key>\""},
        {"code", 40110, "40110"},
        {"type", QStringLiteral("personal"), nullptr},
        {"lang", QStringLiteral("zh-Hans"), "\"zh-Hans\""},
        {"lang", QStringLiteral("en_US"), "\"en_US\""},
        {"lang", QStringLiteral("passphrase"), nullptr},
        {"createTime", QStringLiteral("2024-12-16 08:00:00"), "\"2024-12-16 08:00:00\""},
        {"createTime", QStringLiteral("yesterday"), nullptr},
        {"longUpdateTime", 1734336000000.0, "\"<time 2024-12-16T08:00:00Z>\""},
        {"longUpdateTime", 4111111111111111.0, nullptr},
        {"size", 52428800, "52428800"},
        {"size", 4111111111111111.0, nullptr},
        {"size", -3, nullptr},
        {"productName", QStringLiteral("Kivo480"), "\"Kivo480\""},
        {"productName", QStringLiteral("Parlon 3"), nullptr},
        {"productName", QStringLiteral("Ann Smith"), nullptr},
        {"currentLatest", true, "true"},
        // Values that fit a harmless shape loosely yet carry data: by their kind and length.
        {"version", QStringLiteral("4111.1111.1111.1111"), nullptr},
        {"versionName", QStringLiteral("4111.1111.1111.1111"), nullptr},
        {"versionName", QStringLiteral("1.2.3.4.5"), nullptr},
        {"version", 4111111111.0, nullptr},
        {"versionName", QStringLiteral("10.12.3"), "\"10.12.3\""},
        {"versionName", QStringLiteral("v2.4.1"), "\"v2.4.1\""},
        {"version", 9900, "9900"},
        {"firmwareVersion", 2.5, "2.5"},
        {"status", 447700900123.0, nullptr},
        {"status", QStringLiteral("447700900123"), nullptr},
        {"status", QStringLiteral("1"), "\"1\""},
        {"code", 4479460958123.0, nullptr},
        {"code", 10000, "10000"},
        {"regionId", QStringLiteral("263"), "\"263\""},
        {"regionId", QStringLiteral("447700900123"), nullptr},
        {"size", 4111111111.0, nullptr},
        {"total", 4477009, nullptr},
        {"total", 42, "42"},
        {"lang", QStringLiteral("Ada-Love-QT"), nullptr},
        {"lang", QStringLiteral("ada-Love-QT"), nullptr},
        {"lang", QStringLiteral("en-Latn-QT"), nullptr},
        {"lang", QStringLiteral("EN"), nullptr},
        {"lang", QStringLiteral("en"), "\"en\""},
        {"lang", QStringLiteral("es-419"), "\"es-419\""},
        {"lang", QStringLiteral("pt_BR"), "\"pt_BR\""},
        {"lang", QStringLiteral("sp_SA"), "\"sp_SA\""},
        {"lang", QStringLiteral("zh-Hant-TW"), "\"zh-Hant-TW\""},
        {"productName", QStringLiteral("Parlon3"), "\"Parlon3\""},
        {"productName", QStringLiteral("parlon3"), nullptr},
        {"productName", QString::fromUtf16(u"Parlon3\u200B\u200C\u200B"), nullptr},
        {"productName", QString::fromUtf16(u"Kivo480\u2122"), nullptr},
        {"productName", QString::fromUtf16(u"Dialon\U000E0061\U000E0064\U000E0061"), nullptr},
    };
    for (const Case& c : cases) {
        const QJsonObject reply{{QStringLiteral("code"), 1}, {QStringLiteral("result"), QJsonObject{{QString::fromLatin1(c.key), c.value}}}};
        const auto logged = LogRedaction::maskedJsonBody(QJsonDocument(reply).toJson(QJsonDocument::Compact), false);
        ASSERT_TRUE(logged) << c.key;
        const QString value = logged->mid(logged->indexOf(QLatin1Char(':'), logged->indexOf(QLatin1String(c.key), logged->indexOf(QLatin1String("result")))) + 1).chopped(2);
        if (c.shown) {
            EXPECT_EQ(value, QString::fromUtf8(c.shown)) << c.key << " " << logged->toStdString();
        } else {
            EXPECT_TRUE(value.startsWith(QStringLiteral("\"<text, ")) || value.startsWith(QStringLiteral("\"<number, ")))
                << c.key << " " << logged->toStdString();
        }
    }
}

// Every language the application speaks, by its server code and its folder's name, is a tag of a
// real tag's form and shows as it is.
TEST(LogRedaction, TheApplicationsLanguagesShowAsTheyAre) {
    for (const char* tag : {"en_US", "zh_CN", "zh_TW", "fr_FR", "de_DE", "sp_SA", "ja_JP", "ko_KR", "en", "zh-Hans", "zh-HK", "fr", "de", "es", "ja", "ko"}) {
        EXPECT_EQ(LogRedaction::valueForLog(QStringLiteral("lang"), QString::fromLatin1(tag)), QString::fromLatin1(tag));
    }
}

// A request's parameters by the same rule: the application's own keys, harmless values in their
// shape, credentials and account identifiers masked, what the user typed as its kind and length.
TEST(LogRedaction, ParametersShowTheirShape) {
    const QJsonObject parameters{{QStringLiteral("nickname"), QStringLiteral("Ann Smith")}, {QStringLiteral("birthday"), QStringLiteral("1990-02-03")},
                                 {QStringLiteral("cityName"), QStringLiteral("Springfield")}, {QStringLiteral("content"), QStringLiteral("my PIN is 4821")},
                                 {QStringLiteral("password"), QStringLiteral("orchard")}, {QStringLiteral("productType"), 11},
                                 {QStringLiteral("lang"), QStringLiteral("en")}, {QStringLiteral("Ann's key"), 1}};
    EXPECT_EQ(LogRedaction::parametersForLog(parameters),
              QStringLiteral(R"({"<1 other key>":null,"birthday":"<text, 10 characters>","cityName":"<text, 11 characters>",)"
                             R"("content":"<text, 14 characters>","lang":"en","nickname":"<text, 9 characters>","password":"******","productType":11})"));
    EXPECT_EQ(LogRedaction::parametersForLog(QJsonArray{QJsonObject{{QStringLiteral("bdAddr"), QStringLiteral("00:11:22:33:44:55")}}}),
              QStringLiteral(R"([{"bdAddr":"<text, 17 characters>"}])"));
}

// An address the backend hands out shows its scheme, host, port, how many path segments it has and
// the last one's extension; nothing of its path, query, fragment or user-info.
TEST(LogRedaction, HandedOutAddressesShowTheirShape) {
    struct Case {
        const char* address;
        const char* shown;
    };
    const Case cases[] = {
        {"https://cdn.example.com/pkg/u/7fa9c2e1/tarvo_2.4.1_amd64.deb?sig=Lq2", "https://cdn.example.com/<4 segments>.deb"},
        {"https://ann:orchard@cdn.example.com:8443/share/AnnSmith;jsessionid=9F8E#frag", "https://cdn.example.com:8443/<2 segments>"},
        {"https://files.example/fw.bin", "https://files.example/<1 segment>.bin"},
        {"https://x7Kq2Lm9.cdn.example/a", "https://******.cdn.example/<1 segment>"},
        {"https://cdn.example", "https://cdn.example"},
        {"http://4111111111111111.example/a.pdf", "http://******.example/<1 segment>.pdf"},
        // A user-info Qt reads as a host and port: the address is read as written.
        {"https://annsmith:2024/orchard@cdn.example.com/a/b/pkg.deb", "https://cdn.example.com/<3 segments>.deb"},
        {"https://annsmith?orchard@cdn.example.com/a.deb", "<address, 46 characters>"},
        // A web page's scheme as it is, any other by its kind and length.
        {"HTTP://cdn.example.com/a.pdf", "http://cdn.example.com/<1 segment>.pdf"},
        {"ada.lovelace-4479460958123://cdn.example.com/a/b.pdf", "<scheme, 26 characters>://cdn.example.com/<2 segments>.pdf"},
        {"smb://ann:orchard@files.example/share", "<scheme, 3 characters>://files.example/<1 segment>"},
    };
    for (const Case& c : cases) EXPECT_EQ(LogRedaction::handedOutAddress(QUrl(QString::fromLatin1(c.address))), QString::fromLatin1(c.shown)) << c.address;
    EXPECT_EQ(LogRedaction::handedOutAddress(QUrl(QStringLiteral("mailto:ann@example.com"))), QStringLiteral("<address, 22 characters>"));
}

// What started programs and Qt print: the program and its pid, or Qt's level, category and the
// function its message starts with, and the length.
TEST(LogRedaction, PrintedLinesAndQtMessagesKeepTheirShape) {
    EXPECT_EQ(LogRedaction::printedOutput(QStringLiteral("xdg-open[4711]"), QStringLiteral("gio: https://h.example/Ann: not found")),
              QStringLiteral("xdg-open[4711]: <line, 37 characters>"));
    EXPECT_EQ(LogRedaction::qtMessage(QtWarningMsg, "qt.network.ssl", QStringLiteral("QSslSocket::connectToHostEncrypted: orchard vane")),
              QStringLiteral("Qt warning qt.network.ssl: QSslSocket::connectToHostEncrypted: <message, 48 characters>"));
    EXPECT_EQ(LogRedaction::qtMessage(QtCriticalMsg, "default", QStringLiteral("Ann Smith")), QStringLiteral("Qt critical: <message, 9 characters>"));
    EXPECT_EQ(LogRedaction::qtMessage(QtInfoMsg, "Ann Smith", QStringLiteral("x")), QStringLiteral("Qt info: <message, 1 character>"));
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
        {"GET /apis/app/firmware/beta/latest?productType=11&secretKey=CODE%20x%2F9%2B HTTP/1.1", "GET ****** HTTP/1.1"},
        {"echo: /apis/x?secretKey=TkPath1", "echo: ******"},
        {"host?token=TkQuery1&lang=en", "******"},
        {"?shipping=free&ping=1", "******"},
        {"/dev/hidraw0 opened", "/dev/hidraw0 opened"},
        {"/dev/hidraw0/x7Kq2Lm9 opened", "/dev/hidraw0/****** opened"},
        {"listening on cdn.example:8443", "listening on cdn.example:8443"},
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
    // An address a reply hands out.
    LogRedaction::rememberReply(R"({"code":0,"result":{"url":"https://simuser7:pa%20ss77@survey.example/s?title=Customer%20Survey&token=Tok%2Fen99#frag=Frag12ment"}})");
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
    // The Qt line keeps its words; the address a known secret stands in is masked whole.
    EXPECT_EQ(LogRedaction::scrubText(QString::fromUtf8(cases[12].line)), QStringLiteral("Unable to detect a web browser to launch '******'"));
}

// Values of an address that read as ordinary words, versions or small numbers, and values too short
// to mask, stay out: remembered, they would mask the same word in every line. A value whose key names
// a credential is remembered whatever it reads as.
TEST(LogRedaction, OrdinaryValuesOfAnAddressAreNotRemembered) {
    LogRedaction::rememberReply(R"({"code":0,"result":{"url":"https://abc@cdn.example/fw.bin?v=1.2.3&disposition=inline&expires=3600)"
                               R"(&lang=zh-Hans&n=7&sig=abcdefgh&id=ab12cd34&t=17343552001#section"}})");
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

// A known secret is found however it is typeset: in compatibility forms (full-width, "＠", "．"), in
// any case, with digits of any script, and with any run of Unicode spaces, dashes, dots, commas or
// underscores between its groups. The long-number rule reads numbers the same way.
TEST(LogRedaction, AKnownSecretIsFoundHoweverItIsTypeset) {
    LogRedaction::rememberSecrets({QStringLiteral("ines.k@mailbox.example"), QStringLiteral("ABCD1234EFGH"), QStringLiteral("731204"),
                                   QStringLiteral("+33 6 12 34 56 78")});
    struct Case {
        const char16_t* line;
        const char16_t* secret; // what must not stay
    };
    const Case known[] = {
        {u"mail ｉｎｅｓ．ｋ＠ｍａｉｌｂｏｘ．ｅｘａｍｐｌｅ", u"ｍａｉｌｂｏｘ"},
        {u"mail ines.k＠mailbox．example", u"mailbox"},
        {u"mail INES.K@MAILBOX.EXAMPLE", u"MAILBOX"},
        {u"beta ＡＢＣＤ１２３４ＥＦＧＨ", u"ＥＦＧＨ"},
        {u"beta ABCD 1234 EFGH", u"1234"},
        {u"beta abcd-1234_efgh", u"1234"},
        {u"code 731 204 sent", u"204"},
        {u"code ７３１２０４ sent", u"２０４"},
        {u"code ٧٣١٢٠٤ sent", u"٢٠٤"},
        {u"code 731\u00A0204 sent", u"204"},
        {u"code 731\u202F204 sent", u"204"},
        {u"phone +33\u00A06\u00A012\u00A034\u00A056\u00A078", u"56\u00A078"},
        {u"phone 06\u201312\u201334\u201356\u201378", u"56\u201378"},
        {u"phone 06\u201112\u201134\u201156\u201178", u"56\u201178"},
        {u"phone 06.12.34.56.78", u"56.78"},
        {u"phone ０６１２３４５６７８", u"５６７８"},
    };
    for (const Case& c : known) {
        const QString line = QString::fromUtf16(c.line);
        const QString shown = LogRedaction::withoutKnownSecrets(line);
        EXPECT_FALSE(shown.contains(QString::fromUtf16(c.secret), Qt::CaseInsensitive)) << line.toStdString() << " -> " << shown.toStdString();
        EXPECT_TRUE(shown.contains(LogRedaction::mask)) << line.toStdString();
    }
    // Numbers of 7 or more digits, known or not, however grouped and in any script.
    const Case numbers[] = {
        {u"card 4111.1111.1111.1111 refused", u"1111"},
        {u"card 4111_1111_1111_1111 refused", u"1111"},
        {u"card 4111,1111,1111,1111 refused", u"1111"},
        {u"call 01.23.45.67.89 now", u"67"},
        {u"call 01\u200923\u200945\u200967\u200989 now", u"67"},
        {u"call ٠١٢٣٤٥٦٧٨٩ now", u"٦٧"},
        {u"call ０１２３４５６７８９ now", u"６７"},
        {u"call 012\u2011345\u20116789 now", u"6789"},
    };
    for (const Case& c : numbers) {
        const QString line = QString::fromUtf16(c.line);
        const QString shown = LogRedaction::scrubText(line);
        EXPECT_FALSE(shown.contains(QString::fromUtf16(c.secret))) << line.toStdString() << " -> " << shown.toStdString();
    }
    // What is no secret and no long number stays.
    for (const QString& kept : {QStringLiteral("version 2.4.1 on 2026-12-16 at 08:30"), QStringLiteral("code 7312 and 0204"),
                                QStringLiteral("ines k mailbox")}) {
        EXPECT_EQ(LogRedaction::scrubText(kept), kept);
    }
}

namespace {
bool isEdgeSeparator(QChar c) { return QStringView(u" -.,_").contains(c); }

// `line` with the word (between blanks) that [from, to) falls in replaced by the mask.
QString wordMasked(const QString& line, qsizetype from, qsizetype to) {
    while (from > 0 && line.at(from - 1) != QLatin1Char(' ')) --from;
    while (to < line.size() && line.at(to) != QLatin1Char(' ')) ++to;
    return line.left(from) + LogRedaction::mask + line.mid(to);
}
} // namespace

// A known secret that starts or ends with a blank, "-", ".", "," or "_" is found however those
// stand against the words next to it: glued to letters or digits, a few separators from them, at
// the line's start or end, inside a word of the application's own; as typed and in every encoding
// a typed secret is known in. By both rules (the application's own lines, and what it prints on its
// own streams), the word it stands in is masked whole: nothing of it shows, nor where in the word it
// stood. A secret whose letters and digits are fewer than a secret's needs its separators beside
// them, so that it masks no ordinary word.
TEST(LogRedaction, AKnownSecretIsFoundWhateverStandsAtItsEdges) {
    const QString secrets[] = {QStringLiteral("Qsixteen-Pw16."), QStringLiteral("Zr4kQ9xwT2_"), QStringLiteral(" Bl4nk-Start"),
                               QStringLiteral("-Dash7Lead"),     QStringLiteral("Comma8Trail,"), QStringLiteral("_Ux3_Wk5-"),
                               QStringLiteral("-Vq7")};
    LogRedaction::rememberSecrets(QStringList(std::begin(secrets), std::end(secrets)));
    // What stands before and after the secret.
    const std::pair<const char*, const char*> sides[] = {
        {"pw ", " refused"}, {"pw", "refused"},  {"pw-", "-refused"}, {"pw_", "_9 ok"},    {"", "x ok"},
        {"", ""},            {"ok x", ""},       {"ok ", ""},         {"x, ", ", 42 ok"}, {"Saved LOG-", ".zip now"},
        {"a.", ".b c"},      {"12 ", " 34 ok"},  {"pw --", "-- x"},   {"pw ...", ". x"},
    };
    for (const QString& secret : secrets) {
        QList<std::pair<const char*, QString>> printed{{"as typed", secret},
                                                       {"percent-encoded", QString::fromLatin1(QUrl::toPercentEncoding(secret))}};
        printed += encodedForms(secret);
        for (const auto& [encodingName, encoded] : std::as_const(printed)) {
            // Where its letters and digits stand in it, without the separators at its ends.
            qsizetype from = 0;
            qsizetype to = encoded.size();
            while (from < to && isEdgeSeparator(encoded.at(from))) ++from;
            while (to > from && isEdgeSeparator(encoded.at(to - 1))) --to;
            const QString core = encoded.mid(from, to - from);
            for (const auto& [before, after] : sides) {
                const QString line = QString::fromLatin1(before) + encoded + QString::fromLatin1(after);
                const qsizetype at = qsizetype(qstrlen(before)) + from;
                const QString expected = wordMasked(line, at, at + core.size());
                for (const QString& shown : {LogRedaction::forRunLog(line), LogRedaction::printedOutput({}, line)}) {
                    EXPECT_EQ(shown.toStdString(), expected.toStdString()) << encodingName << " [" << line.toStdString() << "]";
                    EXPECT_FALSE(shown.contains(core, Qt::CaseInsensitive)) << encodingName << " [" << line.toStdString() << "]";
                }
            }
        }
    }
    // Without its separators beside it, a secret whose letters and digits are fewer than a
    // secret's is not there; a longer one is, whatever stands next to it.
    for (const QString& kept : {QStringLiteral("pw Vq7 refused"), QStringLiteral("pw .Vq7 refused"), QStringLiteral("pw Vq7- refused"),
                               QStringLiteral("pw,Vq7"), QStringLiteral("pw Vq7")}) {
        EXPECT_EQ(LogRedaction::forRunLog(kept), kept);
        EXPECT_EQ(LogRedaction::printedOutput({}, kept), kept);
    }
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("pw Qsixteen-Pw16 refused")), QStringLiteral("pw ****** refused"));
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("pw x-Vq7 refused")), QStringLiteral("pw ****** refused"));
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("pw \u2010Vq7\u00A0refused")), QStringLiteral("pw ******\u00A0refused"));
}

// The application's own paths are written from "~": the login name in the home folder's path does
// not go with the feedback, and printed output keeps such a path, a device node and a protocol.
TEST(LogRedaction, OwnPathsAreWrittenFromHome) {
    const QString home = QDir::homePath();
    struct Case {
        QString line;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Deleted file: %1/.local/state/Tarvo/LOG/2024-12-16").arg(home), QStringLiteral("Deleted file: ~/.local/state/Tarvo/LOG/2024-12-16")},
        {QStringLiteral("cache %1").arg(home), QStringLiteral("cache ~")},
        {QStringLiteral("%1x/y").arg(home), QStringLiteral("%1x/y").arg(home)},
        {QStringLiteral("/mnt%1/y").arg(home), QStringLiteral("/mnt%1/y").arg(home)},
    };
    for (const Case& c : cases) EXPECT_EQ(LogRedaction::homeShortened(c.line), c.shown) << c.line.toStdString();
    EXPECT_EQ(LogRedaction::printedOutput({}, QStringLiteral("opened %1/.local/state/Tarvo/fw.bin on /dev/hidraw3 over HTTP/1.1").arg(home)),
              QStringLiteral("opened ~/.local/state/Tarvo/fw.bin on /dev/hidraw3 over HTTP/1.1"));
    // The X display's name as Xlib writes it, as the display goes away: why the process ends stays readable.
    for (const char* line : {"XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server \":99\"",
                             "Xlib: connection to \":0.0\" refused by server", "cannot open display unix:12"}) {
        const QString shown = LogRedaction::printedOutput({}, QString::fromLatin1(line));
        EXPECT_FALSE(shown.contains(LogRedaction::mask)) << shown.toStdString();
    }
}

// A known secret or a long number is found with unseen characters inside: every default-ignorable
// code point is read as nothing before a line is compared, and a word is judged without them.
TEST(LogRedaction, UnseenCharactersHideNoSecret) {
    LogRedaction::rememberSecrets({QStringLiteral("QRST5678WXYZ"), QStringLiteral("mara.v@post.example"), QStringLiteral("583016"),
                                   QStringLiteral("+44 7700 900123")});
    struct Case {
        const char16_t* line;
        const char16_t* secret; // what must not stay, unseen characters left out
    };
    const Case known[] = {
        {u"beta QRST\u00AD5678\u00ADWXYZ", u"5678"},
        {u"beta Q\u200BR\u200CS\u200DT5678WXYZ", u"5678"},
        {u"beta QRST\u20605678\u2061WXYZ", u"5678"},
        {u"beta QRST\u034F5678WXYZ\uFE0F", u"5678"},
        {u"beta QRST\uFEFF5678\u180EWXYZ", u"5678"},
        {u"beta QRST\U000E00205678\U000E007FWXYZ", u"5678"},
        {u"beta QRST\U0001D1735678\U0001BCA0WXYZ", u"5678"},
        {u"beta QRST\u202A5678\u202EWXYZ\u3164", u"5678"},
        {u"mail mara\u00AD.v@post\u200B.example", u"post"},
        {u"code 583\u2060016", u"016"},
        {u"code 5\u00AD8\u00AD3\u00AD0\u00AD1\u00AD6", u"016"},
        {u"phone +44\u00A07700\u200B900\u00AD123", u"123"},
    };
    for (const Case& c : known) {
        const QString line = QString::fromUtf16(c.line);
        for (const QString& shown : {LogRedaction::withoutKnownSecrets(line), LogRedaction::scrubText(line)}) {
            QString seen;
            for (const QChar ch : shown) {
                if (ch.category() != QChar::Other_Format && !ch.isSurrogate() && ch.unicode() != 0x00AD && ch.unicode() != 0x034F &&
                    (ch.unicode() < 0xFE00 || ch.unicode() > 0xFE0F))
                    seen += ch;
            }
            EXPECT_FALSE(seen.contains(QString::fromUtf16(c.secret))) << line.toStdString() << " -> " << shown.toStdString();
            EXPECT_TRUE(shown.contains(LogRedaction::mask)) << line.toStdString();
        }
    }
    // Numbers of 7 or more digits, known or not, with unseen characters between their digits.
    for (const char16_t* line : {u"card 4111\u00AD1111\u00AD1111\u00AD1111", u"card 4\u200B1\u200B1\u200B1\u200B2\u200B2\u200B2\u200B2",
                                 u"call 0612\u2060345\uFE0F678", u"call 06\u00AD 12\u200B-34\u200D.56 78"}) {
        const QString shown = LogRedaction::scrubText(QString::fromUtf16(line));
        EXPECT_TRUE(shown.endsWith(LogRedaction::mask)) << QString::fromUtf16(line).toStdString() << " -> " << shown.toStdString();
    }
    // Unseen characters join no pieces into ordinary words, and do not go with one kept.
    EXPECT_EQ(LogRedaction::scrubText(QString::fromUtf16(u"key a\u200B9f3 kept")), QStringLiteral("key ****** kept"));
    EXPECT_EQ(LogRedaction::scrubText(QString::fromUtf16(u"hello\u200B\u200C\u200Bworld")), QStringLiteral("helloworld"));
}

// A number the backend gave shows in the application's own lines as written when it is no longer
// than a code, else by its kind and length.
TEST(LogRedaction, BackendNumbersLongerThanACodeShowTheirShape) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"}, {10000, "10000"}, {40110, "40110"}, {-1, "-1"}, {999999, "999999"},
        {1000000, "<number, 7 characters>"}, {4479460958123, "<number, 13 characters>"}, {-4479460958123, "<number, 14 characters>"},
    };
    for (const auto& [number, shown] : cases) EXPECT_EQ(LogRedaction::backendNumber(number), QString::fromLatin1(shown)) << number;
}

// A text reads as what it stands for: a tag character as its ASCII character, every other
// default-ignorable code point (tag begin and cancel, U+FFF0 to U+FFF8 among them) as nothing.
TEST(LogRedaction, UnseenCharactersReadAsWhatTheyStandFor) {
    const char32_t begin = 0xE0001, cancel = 0xE007F, fff0 = 0xFFF0, fff8 = 0xFFF8, fff9 = 0xFFF9;
    struct Case {
        QString text;
        QString seen;
    };
    const Case cases[] = {
        {tagged(u"Ada 7 ~!"), QStringLiteral("Ada 7 ~!")},
        {QString::fromUcs4(&begin, 1) + tagged(u"en") + QString::fromUcs4(&cancel, 1), QStringLiteral("en")},
        {QStringLiteral("a") + QString::fromUcs4(&fff0, 1) + QStringLiteral("b") + QString::fromUcs4(&fff8, 1) + QStringLiteral("c"), QStringLiteral("abc")},
        // U+FFF9 (an interlinear annotation anchor) is no default-ignorable: it stays.
        {QStringLiteral("a") + QString::fromUcs4(&fff9, 1), QStringLiteral("a") + QString::fromUcs4(&fff9, 1)},
        {QString::fromUtf16(u"so\u00ADft \u200Bzero \U0001F3A7 \u4E2D"), QString::fromUtf16(u"soft zero \U0001F3A7 \u4E2D")},
    };
    for (const Case& c : cases) EXPECT_EQ(LogRedaction::seenText(c.text), c.seen) << c.seen.toStdString();
}

// Every spelling of a known secret that reads as it, and every value the rule shows by its shape:
// a secret in tag characters (remembered or written so), with tag begin and cancel or U+FFF0 to
// U+FFF8 inside, a phone number and a long number in tag digits.
TEST(LogRedaction, SpellingsAndValuesThatReadAsGivenAreFound) {
    LogRedaction::rememberSecrets({QStringLiteral("Quillon-5827-Vesk"), tagged(u"Tamsin.Oyelaran@Post.example"),
                                   QStringLiteral("+44 7700 900537")});
    const char32_t begin = 0xE0001, cancel = 0xE007F, fff0 = 0xFFF0, fff5 = 0xFFF5, fff8 = 0xFFF8;
    const auto one = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    struct Case {
        const char* name;
        QString line;
        const char* secret; // what must not be read in the line as masked
    };
    const Case cases[] = {
        {"written in tag characters", QStringLiteral("key ") + tagged(u"Quillon-5827-Vesk") + QStringLiteral(" refused"), "Quillon"},
        {"in tag characters, other case", QStringLiteral("key ") + tagged(u"QUILLON 5827 vesk"), "QUILLON"},
        {"between tag begin and cancel", QStringLiteral("key ") + one(begin) + tagged(u"Quillon-5827-Vesk") + one(cancel), "Quillon"},
        {"U+FFF0 to U+FFF8 inside", QStringLiteral("key Quil") + one(fff0) + QStringLiteral("lon-58") + one(fff5) + QStringLiteral("27-Ve") + one(fff8) + QStringLiteral("sk"), "Quil"},
        {"remembered in tag characters, written plainly", QStringLiteral("mail tamsin.oyelaran@post.example"), "tamsin"},
        {"a phone number in tag digits, national form", QStringLiteral("call ") + tagged(u"07700 900537"), "900537"},
        {"a phone number in tag digits, international", QStringLiteral("call ") + tagged(u"+447700900537"), "7700900537"},
    };
    for (const Case& c : cases) {
        for (const QString& shown : {LogRedaction::withoutKnownSecrets(c.line), LogRedaction::scrubText(c.line)}) {
            EXPECT_TRUE(shown.contains(LogRedaction::mask)) << c.name << ": " << shown.toStdString();
            EXPECT_FALSE(LogRedaction::seenText(shown).contains(QLatin1String(c.secret), Qt::CaseInsensitive)) << c.name << ": " << shown.toStdString();
        }
    }
    // A long number in tag digits is a long number of printed output; a word in tag characters is
    // judged and written as the word it reads as.
    EXPECT_EQ(LogRedaction::scrubText(QStringLiteral("card ") + tagged(u"4111 1111 1111 1111")), QStringLiteral("card ******"));
    EXPECT_EQ(LogRedaction::scrubText(QStringLiteral("grant ") + tagged(u"9fQ2x7LmWp")), QStringLiteral("grant ******"));
    EXPECT_EQ(LogRedaction::scrubText(QStringLiteral("firmware ") + tagged(u"Kivo480")), QStringLiteral("firmware Kivo480"));
}

namespace {
QString codePoint(char32_t c) { return QString::fromUcs4(&c, 1); }

// `text` as it reads both ways a tag character (U+E0020 to U+E007E) may be read: as the ASCII
// character it stands for, and as nothing (as most fonts show it).
QStringList bothReadings(const QString& text) {
    QString asAscii;
    QString asNothing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            const char32_t c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            if (c >= 0xE0020 && c <= 0xE007E) {
                asAscii += QChar(char16_t(c - 0xE0000));
                ++i;
                continue;
            }
        }
        asAscii += text.at(i);
        asNothing += text.at(i);
    }
    return {asAscii, asNothing};
}
} // namespace

// A mask gives no secret away: a known secret with tag characters inserted is found under both
// readings of them (a region's flag, an emoji tag sequence, stays as it is); a secret standing inside
// a word of the application's own masks that word whole, never showing where in it the secret
// stood; what the user typed and the account's identifiers are known in their encodings too; a
// length counts characters, not UTF-16 units; a renewed value replaces the one held before it.
TEST(LogRedaction, AMaskGivesNoSecretAway) {
    const QString email = QStringLiteral("Nadia.Brook@Post.example");
    const QString password = QStringLiteral("Orchid-Lantern-42");
    const QString token = QStringLiteral("tk9Lm2Qx7Vw");
    const QString phone = QStringLiteral("+44 7700 900222");
    LogRedaction::rememberSecrets({email, password, token, phone});
    // Held values that are also the application's own words (a password, a code). Held as renewed
    // values, so that they go again at the end: the other tests of this program use these words.
    const QString ownWords[] = {QStringLiteral("success"), QStringLiteral("Tarvo"), QStringLiteral("http"), QStringLiteral("261217")};
    for (const QString& word : ownWords) LogRedaction::rememberInstead({}, word);
    const QString a = codePoint(0xE0041); // "A" in a tag character
    const QString flag = codePoint(0x1F3F4) + tagged(u"gbeng") + codePoint(0xE007F);
    const QString tokenFlag = codePoint(0x1F3F4) + tagged(u"a9f3k2") + codePoint(0xE007F);
    enum class Rule { known, printed, shape };
    struct Case {
        const char* name;
        Rule rule;
        QString line;
        QString shown;  // exactly so; empty: masked, with nothing of `secret` in it under either reading
        QString secret;
    };
    QList<Case> cases = {
        {"an e-mail address, tags inserted", Rule::known, QStringLiteral("mail Nadia.Br") + a + QStringLiteral("ook@Post.exa") + a + QStringLiteral("mple"), {}, QStringLiteral("Brook")},
        {"a password, tags inserted", Rule::known, QStringLiteral("password Orchid-") + a + QStringLiteral("Lan") + a + QStringLiteral("tern-42 refused"), {}, QStringLiteral("Lantern")},
        {"a token, tags inserted", Rule::printed, QStringLiteral("token tk9") + a + QStringLiteral("Lm2Q") + a + QStringLiteral("x7Vw"), {}, QStringLiteral("Lm2Q")},
        {"a phone number, tags inserted", Rule::known, QStringLiteral("call +44 77") + a + QStringLiteral("00 900") + a + QStringLiteral("222"), {}, QStringLiteral("900222")},
        {"a phone number, tags inserted, printed", Rule::printed, QStringLiteral("call 07700 90") + a + QStringLiteral("0222") + a, {}, QStringLiteral("0222")},
        {"a token spelled in tags", Rule::known, QStringLiteral("token ") + tagged(u"tk9Lm2Qx7Vw"), {}, QStringLiteral("Lm2Q")},
        {"a flag stays", Rule::printed, QStringLiteral("flag ") + flag + QStringLiteral(" shown"), QStringLiteral("flag ") + flag + QStringLiteral(" shown"), {}},
        {"a flag's tags spelling a token", Rule::printed, QStringLiteral("flag ") + tokenFlag, QStringLiteral("flag ******"), {}},
        {"a typed password in our word", Rule::known, QStringLiteral("Logs compressed successfully"), QStringLiteral("Logs compressed ******"), {}},
        {"a typed password in our name", Rule::known, QStringLiteral("Tarvo Studio started"), QStringLiteral("****** Studio started"), {}},
        {"a typed password in our address", Rule::known, QStringLiteral("GET http://127.0.0.1:8080/apis/app/user/logout"), QStringLiteral("GET ******"), {}},
        {"a typed code in our file's name", Rule::known, QStringLiteral("Saved LOG-20261217-0800.zip"), QStringLiteral("Saved ******"), {}},
        {"a typed code in our file's name, printed", Rule::printed, QStringLiteral("Saved 'LOG-20261217.zip'"), QStringLiteral("Saved '******'"), {}},
        {"a tag-spelled e-mail address counts its characters", Rule::shape, tagged(u"Nadia.Brook@Post.example.o"), QStringLiteral("<text, 26 characters>"), {}},
        {"emoji count once", Rule::shape, QString::fromUtf16(u"\U0001F3A7 ok \U0001F44D"), QStringLiteral("<text, 6 characters>"), {}},
        {"an id in tags counts its characters", Rule::shape, QStringLiteral("uid") + tagged(u"Ada"), QStringLiteral("<text, 6 characters>"), {}},
    };
    // Each typed secret and identifier in each encoding, as a line's word.
    for (const QString& secret : {email, password, token, phone}) {
        for (const auto& [name, encoded] : encodedForms(secret)) {
            cases.append({name, Rule::known, QStringLiteral("value ") + encoded + QStringLiteral(" read"), {}, encoded});
        }
    }
    for (const Case& c : cases) {
        QString shown;
        switch (c.rule) {
        case Rule::known: shown = LogRedaction::forRunLog(c.line); break;
        case Rule::printed: shown = LogRedaction::printedOutput({}, c.line); break;
        case Rule::shape: shown = LogRedaction::textShape(c.line); break;
        }
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown) << c.name;
            continue;
        }
        EXPECT_TRUE(shown.contains(LogRedaction::mask)) << c.name << ": " << shown.toStdString();
        for (const QString& read : bothReadings(shown))
            EXPECT_FALSE(read.contains(c.secret, Qt::CaseInsensitive)) << c.name << ": " << read.toStdString();
    }
    for (const QString& word : ownWords) LogRedaction::rememberInstead(word, QStringLiteral("renewed-") + word + QStringLiteral("-Rq8"));
    // A reply's value counts characters too.
    EXPECT_EQ(LogRedaction::maskedJsonBody(QJsonDocument(QJsonObject{{QStringLiteral("nickname"), tagged(u"Nadia B.")}}).toJson(), false),
              QStringLiteral(R"({"nickname":"<text, 8 characters>"})"));
    // An excerpt cuts between characters and counts them.
    EXPECT_EQ(LogRedaction::excerpt(QString::fromUtf16(u"\U0001F3A7\U0001F3A7\U0001F3A7"), 2),
              QString::fromUtf16(u"\U0001F3A7\U0001F3A7\u2026(3 characters)"));

    // A cookie the backend renews on every reply: its old values go, the held set does not grow.
    QString cookie = QStringLiteral("ck-first-7Hq2Zp");
    LogRedaction::rememberInstead({}, cookie);
    for (int i = 0; i < 300; ++i) {
        const QString renewed = QStringLiteral("ck-%1-7Hq2Zp").arg(i);
        LogRedaction::rememberInstead(cookie, renewed);
        cookie = renewed;
    }
    LogRedaction::settleKnownSecrets();
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("cookie ck-first-7Hq2Zp")), QStringLiteral("cookie ck-first-7Hq2Zp"));
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("cookie ck-150-7Hq2Zp")), QStringLiteral("cookie ck-150-7Hq2Zp"));
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("cookie ck-299-7Hq2Zp")), QStringLiteral("cookie ******"));
    // What the user typed is never replaced by a renewed value.
    LogRedaction::rememberInstead(password, QStringLiteral("ck-300-7Hq2Zp"));
    LogRedaction::settleKnownSecrets();
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("cookie ck-299-7Hq2Zp")), QStringLiteral("cookie ******"));
}

// What the user typed and the account's identifiers stay known for the whole session, however much
// the replies hand out; what replies hand out is kept up to a bound of its own, the oldest forgotten
// first. (Last in this program: its reply forgets what earlier tests' replies handed out.)
TEST(LogRedaction, WhatTheUserTypedOutlivesEveryReply) {
    // Typed into the sign-in form, and the account's own.
    LogRedaction::rememberSecrets({QStringLiteral("Pw-Orchard#7731"), QStringLiteral("Ada.Lovelace@Example.org"),
                                   QStringLiteral("+44 7700 900481"), QStringLiteral("tok-9Zq4Lm2Xw8")});
    // The account's second address, handed out by a reply before the user's record was read.
    LogRedaction::rememberReply(R"({"code":0,"result":{"email":"Grace.Hopper@Example.org"}})");
    LogRedaction::rememberSecrets({QStringLiteral("Grace.Hopper@Example.org")});
    // One reply of 4,200 records with an e-mail address each: more than replies may keep in mind.
    constexpr int kRecords = 4200;
    static_assert(kRecords > LogRedaction::kMaxSecretsFromReplies);
    QJsonArray records;
    for (int i = 0; i < kRecords; ++i) {
        records.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("remark"), QStringLiteral("member%1@records.example").arg(i)}});
    }
    LogRedaction::rememberReply(QJsonDocument(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("result"), records}}).toJson());
    LogRedaction::settleKnownSecrets();
    const int firstKept = kRecords - int(LogRedaction::kMaxSecretsFromReplies);
    struct Case {
        QString line;
        const char* secret; // what must not stay; none: the line stays as it is
    };
    const Case cases[] = {
        {QStringLiteral("UserID:uid-7 Ada.Lovelace@Example.org"), "Lovelace"},
        {QStringLiteral("password Pw-Orchard#7731 refused"), "Orchard"},
        {QStringLiteral("call 07700 900481"), "900481"},
        {QStringLiteral("token tok-9Zq4Lm2Xw8"), "9Zq4"},
        {QStringLiteral("mail grace.hopper@example.org"), "hopper"},
        // The newest that replies handed out are known; the oldest are forgotten.
        {QStringLiteral("mail member%1@records.example").arg(kRecords - 1), "member"},
        {QStringLiteral("mail member%1@records.example").arg(firstKept), "member"},
        {QStringLiteral("mail member%1@records.example").arg(firstKept - 1), nullptr},
        {QStringLiteral("mail member0@records.example"), nullptr},
    };
    for (const Case& c : cases) {
        const QString shown = LogRedaction::forRunLog(c.line);
        if (!c.secret) {
            EXPECT_EQ(shown, c.line);
            continue;
        }
        EXPECT_TRUE(shown.contains(LogRedaction::mask)) << c.line.toStdString() << " -> " << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String(c.secret), Qt::CaseInsensitive)) << c.line.toStdString() << " -> " << shown.toStdString();
    }
    // What was typed is never pushed out, however many replies follow.
    QJsonArray more;
    for (int i = 0; i < kRecords; ++i) more.append(QStringLiteral("other%1@records.example").arg(i));
    LogRedaction::rememberReply(QJsonDocument(QJsonObject{{QStringLiteral("result"), more}}).toJson());
    LogRedaction::settleKnownSecrets();
    EXPECT_EQ(LogRedaction::forRunLog(QStringLiteral("Pw-Orchard#7731 Ada.Lovelace@Example.org grace.hopper@example.org")),
              QStringLiteral("****** ****** ******"));
}

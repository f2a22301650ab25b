#include "Network/LogRedaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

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

TEST(LogRedaction, UrlQueryAndFreeText) {
    const QUrl url(QStringLiteral("http://h/apis/app/firmware/beta/latest?productType=11&secretKey=BETA-9&versionName=1.0"));
    const QString masked = LogRedaction::maskedUrl(url);
    EXPECT_FALSE(masked.contains(QStringLiteral("BETA-9")));
    EXPECT_TRUE(masked.contains(QStringLiteral("productType=11")));
    const QString text = QStringLiteral("Error transferring %1 - server replied: Not Found").arg(url.toString());
    EXPECT_FALSE(LogRedaction::scrub(text, url).contains(QStringLiteral("BETA-9")));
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

// Whatever the address's form and however Qt splits it, its log line keeps nothing up to the last
// "@", and no query or fragment; an address without "@" keeps its path as written.
TEST(LogRedaction, AddressesKeepNothingUpToTheirLastAt) {
    struct Case {
        const char* address;
        const char* logged;
    };
    const Case cases[] = {
        // A user-info behind "//".
        {"https://alice:Pw77x@host.example/x?sig=Q9", "https://host.example/x"},
        {"HTTPS://alice:Pw77x@host.example/x", "https://host.example/x"},
        {"https://alice@host.example:8443/x", "https://host.example:8443/x"},
        {"https://alice:Pw77x@[::1]:8443/x", "https://[::1]:8443/x"},
        {"//alice:Pw77x@host.example/x", "//host.example/x"},
        // Qt reads the user name as the host (and a number as its port), the password as the path,
        // the query or the fragment.
        {"https://alice:2024/Sl7Pw@host.example/x", "https://host.example/x"},
        {"https://alice:1234/Sl7@host.example/x", "https://host.example/x"},
        {"https://alice:2024?Sl7Pw@host.example/x", "https://host.example/x"},
        {"https://alice:2024#Sl7Pw@host.example/x", "https://host.example/x"},
        {"https://AbC9/dEf+Gh==@host.example/x", "https://host.example/x"},
        {"https://TOK123?rest@host.example/x", "https://host.example/x"},
        {"https://TOK123#rest@host.example/x", "https://host.example/x"},
        // Without "//" Qt knows no user-info at all: a raw "/", "?" or "#" in the password, or a
        // further "@", still leaves nothing of it.
        {"HTTPS:alice:Pw77x@host/x", "https:host/x"},
        {"https:alice@host/x", "https:host/x"},
        {"https:/alice:Pw77x@host/x", "https:/host/x"},
        {"https:alice/Sl7:Pw77x@host/x", "https:host/x"},
        {"https:AbC9/dEf+Gh==@host/x", "https:host/x"},
        {"https:alice?Pw77x@host/x", "https:host/x"},
        {"https:alice#Pw77x@host/x", "https:host/x"},
        {"https:alice:Pw77x/Sl7@host/x", "https:host/x"},
        {"https:alice:Pw77x%2FSl7@host/x", "https:host/x"},
        {"https:alice:Pw77x?Sl7@host/x?sig=Q9", "https:host/x"},
        {"https:alice:Pw77x#Sl7@host/x", "https:host/x"},
        {"https:alice:Pw77x/a?b#c@host/x#frag", "https:host/x"},
        {"https:alice:P@w77x@host/x", "https:host/x"},
        {"https:alice:Pw@77x/Sl7@host/x", "https:host/x"},
        // The user name read as the scheme, or no scheme at all.
        {"alice:Pw77x@host.example/x", "host.example/x"},
        {"alice@host.example/x", "host.example/x"},
        {"alice:Pw77x/Sl7@host.example/x", "host.example/x"},
        {"alice:Pw77x?Sl7@host.example/x", "host.example/x"},
        {"Pw77x@host.example/x", "host.example/x"},
        // A scheme that names a host, or has "//" after it, stays; any other goes with the user-info
        // it may be.
        {"mailto:alice:Pw77x@host", "mailto:host"},
        {"mailto:alice@host", "mailto:host"},
        {"mailto:alice:Pw77x#Sl7@host", "mailto:host"},
        {"ftp:bob:Pw77x@files.example/a/b", "ftp:files.example/a/b"},
        {"wss://bob:Pw77x@files.example/a", "wss://files.example/a"},
        {"sip:alice:Pw77x@host", "host"},
        {"sip:/alice@host", "host"},
        {"sip://alice@host", "sip://host"},
        {"smb://bob:Pw77x@files.example/share", "smb://files.example/share"},
        // An "@" in the path, query or fragment cannot be told from a password's: the host may go.
        {"https://host.example/a@b/c", "https://b/c"},
        {"https:host/a@b", "https:b"},
        {"https:host/x#a@b", "https:b"},
        // Cut inside the query or fragment, the rest is still theirs: its parameters never show.
        {"https://host.example/x?mail=a@b.example&k=Q9", "https://b.example"},
        {"https://host.example/x?mail=a@b.example;k=Q9", "https://b.example"},
        {"https://host.example/x?to=a@b.example/c/d?k=Q9", "https://b.example/c/d"},
        {"https:host/x#a@b/c=Q9", "https:b/c"},
        {"https:host/x#a@b/c#Q9", "https:b/c"},
        // Encoded, "%40" separates nothing: the address keeps its path as without "@".
        {"https://host.example/a%40b/c", "https://host.example/a%40b/c"},
        {"https://alice%40mail.example:Pw77x@host.example/x", "https://host.example/x"},
        // Without "@" nothing is cut before the query: a path that holds a token by the grammar of
        // addresses stays as written.
        {"https://host.example/reset/TOK9", "https://host.example/reset/TOK9"},
        {"https://host.example/x;token=TOK9", "https://host.example/x;token=TOK9"},
        {"https://host.example/x%3Ftoken=TOK9?sig=Q9", "https://host.example/x%3Ftoken=TOK9"},
        {"https:host/x?mail=ok#Q9", "https:host/x"},
        {"file:///tmp/fw.bin", "file:///tmp/fw.bin"},
        // Qt reads nothing of it: nothing of it is shown.
        {"https://alice:P@w77x@host/x", ""},
    };
    for (const Case& c : cases) {
        const QString logged = LogRedaction::addressForLog(QUrl(QString::fromLatin1(c.address)));
        EXPECT_EQ(logged, QString::fromLatin1(c.logged)) << c.address;
        for (const char* secret : {"Pw77x", "P@w77x", "Sl7", "alice", "bob", "Q9", "AbC9", "dEf", "TOK123", "rest"})
            EXPECT_FALSE(logged.contains(QLatin1String(secret), Qt::CaseInsensitive)) << c.address;
    }
}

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

// Whatever the address's form, its log line keeps no user name or password, and no query.
TEST(LogRedaction, AddressesLoseTheirUserInfoInEveryForm) {
    struct Case {
        const char* address;
        const char* logged;
    };
    const Case cases[] = {
        {"https://alice:Pw77x@host.example/x?sig=Q9", "https://host.example/x"},
        {"HTTPS://alice:Pw77x@host.example/x", "https://host.example/x"},
        {"https://alice@host.example:8443/x", "https://host.example:8443/x"},
        {"HTTPS:alice:Pw77x@host/x", "https:host/x"},
        {"https:alice@host/x", "https:host/x"},
        {"https:/alice:Pw77x@host/x", "https:/host/x"},
        {"alice:Pw77x@host.example/x", "host.example/x"},
        {"alice@host.example/x", "host.example/x"},
        {"mailto:alice:Pw77x@host", "mailto:host"},
        {"mailto:alice@host", "mailto:host"},
        {"ftp:bob:Pw77x@files.example/a/b", "ftp:files.example/a/b"},
        {"sip:alice:Pw77x@host", "host"},
        {"https://host.example/a@b/c", "https://host.example/a@b/c"},
        {"https:host/a@b", "https:host/a@b"},
        {"file:///tmp/fw.bin", "file:///tmp/fw.bin"},
        // Without "//" Qt knows no user-info: a raw "/", "?" or "#" in the password, or a
        // further "@", still leaves nothing of it.
        {"https:alice:Pw77x/Sl7@host/x", "https:host/x"},
        {"https:alice:Pw77x%2FSl7@host/x", "https:host/x"},
        {"https:alice:Pw77x?Sl7@host/x?sig=Q9", "https:host/x"},
        {"https:alice:Pw77x#Sl7@host/x", "https:host/x"},
        {"https:alice:Pw77x/a?b#c@host/x#frag", "https:host/x"},
        {"https:alice:P@w77x@host/x", "https:host/x"},
        {"https:alice:Pw@77x/Sl7@host/x", "https:host/x"},
        {"alice:Pw77x/Sl7@host.example/x", "host.example/x"},
        {"alice:Pw77x?Sl7@host.example/x", "host.example/x"},
        {"mailto:alice:Pw77x#Sl7@host", "mailto:host"},
        {"https:host/x?mail=ok", "https:host/x"},
        {"https:host/x#a@b", "https:host/x"},
    };
    for (const Case& c : cases) {
        const QString logged = LogRedaction::addressForLog(QUrl(QString::fromLatin1(c.address)));
        EXPECT_EQ(logged, QString::fromLatin1(c.logged)) << c.address;
        for (const char* secret : {"Pw77x", "P@w77x", "Sl7", "alice", "bob", "Q9"}) EXPECT_FALSE(logged.contains(QLatin1String(secret))) << c.address;
    }
}

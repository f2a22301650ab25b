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
    EXPECT_EQ(m.value(QStringLiteral("account")), QJsonValue(LogRedaction::mask));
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

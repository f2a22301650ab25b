#include "Controller/AccountAuthenticate/Model/User.h"
#include "Network/APIError.h"
#include "Network/APIRetListStruct.h"
#include "Network/APIRetStruct.h"
#include "Network/APIRetable.h"
#include "Network/EmptyEntity.h"

#include <gtest/gtest.h>

namespace {
struct Doc {
    QString url;
    double longUpdateTime = 0;
    static std::optional<Doc> fromJson(const QJsonValue& v, QString* error) {
        if (!v.isObject()) return std::nullopt;
        const QJsonObject o = v.toObject();
        auto url = JsonCoding<QString>::decode(o.value(QStringLiteral("url")), error);
        auto time = JsonCoding<double>::decode(o.value(QStringLiteral("longUpdateTime")), error);
        if (!url || !time) return std::nullopt;
        return Doc{*url, *time};
    }
    QJsonValue toJson() const { return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("longUpdateTime"), longUpdateTime}}; }
};

static_assert(APIRetable<APIRetStruct<EmptyEntity>>);
static_assert(APIRetable<APIRetListStruct<Doc>>);
} // namespace

TEST(APIRetStruct, CodeZeroWithMessageAndNullResult) {
    const auto e = APIRetStruct<Doc>::decode(R"({"code":0,"message":"ok","result":null})", nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 0);
    EXPECT_EQ(e->message, QStringLiteral("ok"));
    EXPECT_FALSE(e->result);
}

TEST(APIRetStruct, EmptyObjectHasAllFieldsAbsent) {
    const auto e = APIRetStruct<Doc>::decode("{}", nullptr);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->code);
    EXPECT_FALSE(e->message);
    EXPECT_FALSE(e->result);
    const auto l = APIRetListStruct<Doc>::decode("{}", nullptr);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->result.isEmpty());
    EXPECT_FALSE(l->code);
}

TEST(APIRetStruct, ResultDecodesAndOtherKeysAreIgnored) {
    const auto e = APIRetStruct<Doc>::decode(R"({"code":0,"extra":[1,2],"result":{"url":"u","longUpdateTime":1.5}})", nullptr);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->result);
    EXPECT_EQ(e->result->url, QStringLiteral("u"));
    EXPECT_DOUBLE_EQ(e->result->longUpdateTime, 1.5);
}

TEST(APIRetStruct, UndecodableBodiesFail) {
    const QByteArray cases[] = {
        R"({"code":"0"})",                           // code as a string
        R"({"code":1.5})",                           // not an integer
        R"({"code":0,"message":7})",                 // message not a string
        R"({"code":0,"result":{"url":1,"longUpdateTime":2}})", // result of the wrong shape
        "<html><body>502 Bad Gateway</body></html>", // an HTML error page
        "",                                          // nothing
        "[1,2,3]",                                   // not an object
        "\"code\"",                                  // a scalar
        "{\"code\":0,\"message\":\"\xff\xfe\"}",     // not UTF-8
        "{\"code\":0",                               // cut off
    };
    for (const QByteArray& body : cases) {
        QString error;
        EXPECT_FALSE(APIRetStruct<Doc>::decode(body, &error)) << body.toStdString();
        EXPECT_FALSE(error.isEmpty()) << body.toStdString();
    }
}

TEST(APIRetStruct, EmptyEntityAcceptsAnyResult) {
    for (const char* result : {"1", "\"text\"", "{}", "[]", "{\"a\":[1]}", "true"}) {
        const QByteArray body = QByteArray(R"({"code":0,"result":)") + result + "}";
        const auto e = APIRetStruct<EmptyEntity>::decode(body, nullptr);
        ASSERT_TRUE(e) << result;
        EXPECT_TRUE(e->result) << result;
    }
}

TEST(APIRetListStruct, OneBadElementFailsTheWholeList) {
    EXPECT_FALSE(APIRetListStruct<Doc>::decode(R"({"code":0,"result":[{"url":"a","longUpdateTime":1},{"url":2}]})", nullptr));
    EXPECT_FALSE(APIRetListStruct<Doc>::decode(R"({"code":0,"result":{"url":"a","longUpdateTime":1}})", nullptr));
    const auto ok = APIRetListStruct<Doc>::decode(R"({"code":0,"result":[{"url":"a","longUpdateTime":1},{"url":"b","longUpdateTime":2}]})", nullptr);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->result.size(), 2);
    EXPECT_EQ(ok->result[1].url, QStringLiteral("b"));
    const auto null = APIRetListStruct<Doc>::decode(R"({"code":3,"result":null})", nullptr);
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->result.isEmpty());
}

TEST(APIRetStruct, EncodingWritesOnlyPresentFields) {
    APIRetStruct<QString> e;
    e.code = 0;
    EXPECT_EQ(e.encode(), QByteArray(R"({"code":0})"));
    e.result = QStringLiteral("x");
    e.message = QStringLiteral("m");
    const auto back = APIRetStruct<QString>::decode(e.encode(), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->result, QStringLiteral("x"));
    APIRetListStruct<QString> l;
    EXPECT_EQ(l.encode(), QByteArray(R"({"result":[]})"));
    APIRetStruct<EmptyEntity> empty;
    empty.result = EmptyEntity{};
    empty.code = 0;
    EXPECT_EQ(empty.encode(), QByteArray(R"({"code":0,"result":{}})"));
}

TEST(APIRetStruct, PlainResultTypes) {
    EXPECT_EQ(APIRetStruct<bool>::decode(R"({"code":0,"result":true})", nullptr)->result, true);
    EXPECT_FALSE(APIRetStruct<bool>::decode(R"({"code":0,"result":1})", nullptr));
    EXPECT_EQ(APIRetStruct<QStringList>::decode(R"({"code":0,"result":["a","b"]})", nullptr)->result,
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(APIRetStruct<QStringList>::decode(R"({"code":0,"result":["a",1]})", nullptr));
    EXPECT_EQ(APIRetStruct<QString>::decode(R"({"code":0,"result":"id-1"})", nullptr)->result, QStringLiteral("id-1"));
    EXPECT_EQ(APIRetStruct<qint64>::decode(R"({"code":12345678901234})", nullptr)->code, 12345678901234LL);
}

TEST(APIError, AllThreeKeysAreRequired) {
    const auto e = APIError::fromJson(QJsonObject{{QStringLiteral("code"), 5}, {QStringLiteral("message"), QStringLiteral("m")},
                                                  {QStringLiteral("timestamp"), 99}},
                                      nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 5);
    EXPECT_EQ(e->timestamp, 99);
    EXPECT_FALSE(APIError::fromJson(QJsonObject{{QStringLiteral("code"), 5}, {QStringLiteral("message"), QStringLiteral("m")}}, nullptr));
    EXPECT_EQ(APIError{}.code, -1);
}

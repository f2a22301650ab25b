/*
 * Tests product lookup, the product cache and the compliance document address against a fake
 * backend. Each test sets the envelope for a path, then calls a fixture helper that turns the
 * asynchronous callback into a plain return value by waiting for it. Cached products live in the
 * user defaults, state that the tests share, so the fixture empties the product cache before and
 * after each test. Order matters within a test: what a failing answer delivers depends on whether
 * an earlier query succeeded for the same address.
 */
#include "Controller/Device/Manager/ProductManager.h"
#include "Network/BackendConfiguration.h"
#include "Platform/UserDefaults.h"
#include "support/FakeBackend.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kMac = QStringLiteral("A1:B2:C3:D4:E5:F6");
const QString kPath = QStringLiteral("/app/homePage/v2/deviceInfoList");

class ProductManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.install();
        ProductManager::clearAllCache();
    }
    void TearDown() override {
        ProductManager::clearAllCache();
        BackendConfiguration::resetToDefaults();
    }

    // Waits for the first callback, then processes pending events once more before checking the
    // count, so that a second delivery already queued, such as a cached product followed by a
    // fresh one, shows up as calls == 2.
    std::optional<Product> query(const QString& mac, int type = 11) {
        bool done = false;
        int calls = 0;
        std::optional<Product> got;
        ProductManager::getProductInfo(mac, type, [&](std::optional<Product> p) {
            ++calls;
            done = true;
            got = std::move(p);
        });
        EXPECT_TRUE(TestUtil::waitUntil([&] { return done; }));
        TestUtil::processEvents();
        EXPECT_EQ(calls, 1);
        return got;
    }
    QString compliance(int type) {
        bool done = false;
        // A starting value that no answer here produces, so an empty result proves that the
        // callback delivered empty text.
        QString got = QStringLiteral("<none>");
        ProductManager::getComplianceFile(type, [&](QString url) {
            done = true;
            got = url;
        });
        EXPECT_TRUE(TestUtil::waitUntil([&] { return done; }));
        return got;
    }
    // The id follows from the serial: SN1 gives p-SN1. The address is kMac in every record,
    // whichever device is asked for.
    static QJsonObject record(const QString& serial) {
        return {{QStringLiteral("id"), QStringLiteral("p-") + serial}, {QStringLiteral("serialNum"), serial},
                {QStringLiteral("bdAddr"), kMac}, {QStringLiteral("firmwareVersion"), 2.5}};
    }

    FakeBackend backend;
};

TEST_F(ProductManagerTest, FirstRecordIsDeliveredAndCached) {
    backend.setEnvelope(kPath, 0, QStringLiteral("success"), QJsonArray{record(QStringLiteral("SN1")), record(QStringLiteral("SN2"))});
    const auto product = query(kMac);
    ASSERT_TRUE(product);
    EXPECT_EQ(product->serialNum, QStringLiteral("SN1"));
    EXPECT_EQ(product->firmwareVersion, 2.5);
    const auto cached = ProductManager::getCachedProduct(kMac);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->sameRecord(*product));
    const auto sent = backend.lastRequest(kPath);
    ASSERT_TRUE(sent && sent->json && sent->json->isArray());
    // The request body is an array whose first object carries the device type, here 11 from
    // query's default argument.
    EXPECT_EQ(sent->json->toArray().at(0).toObject().value(QStringLiteral("productType")).toInt(), 11);
}

// The cache fallback table: what each answer delivers after one earlier success for kMac.
TEST_F(ProductManagerTest, CacheFallback) {
    // Must come before any successful answer, since a cached product would be delivered in place
    // of nothing.
    backend.setEnvelope(kPath, 500, QStringLiteral("down"));
    EXPECT_FALSE(query(kMac)) << "first query while the backend fails: nothing cached yet";

    backend.setEnvelope(kPath, 0, QStringLiteral("success"), QJsonArray{record(QStringLiteral("SN1"))});
    ASSERT_TRUE(query(kMac));

    // An empty result means an envelope without one, which differs from an empty list. An empty
    // expectedSerial means that no product is delivered.
    struct Row {
        const char* what;
        int code;
        std::optional<QJsonValue> result;
        QString mac;
        std::optional<QString> expectedSerial;
    };
    // The rows all rely on the SN1 entry stored just above, and none of them replaces it. In the
    // undecodable row the serial is the number 7 instead of text, so the stored SN1 is delivered.
    // The last row finds nothing because the address without colons does not match the entry
    // stored under kMac.
    const Row rows[] = {
        {"failure, same device", 500, std::nullopt, kMac, QStringLiteral("SN1")},
        {"failure, other device", 500, std::nullopt, QStringLiteral("11:22:33:44:55:66"), std::nullopt},
        {"empty list", 0, QJsonArray{}, kMac, QStringLiteral("SN1")},
        {"no result", 0, std::nullopt, kMac, QStringLiteral("SN1")},
        {"undecodable", 0, QJsonArray{QJsonObject{{QStringLiteral("serialNum"), 7}}}, kMac, QStringLiteral("SN1")},
        {"same device without colons", 500, std::nullopt, QStringLiteral("A1B2C3D4E5F6"), std::nullopt},
    };
    for (const Row& r : rows) {
        backend.setEnvelope(kPath, r.code, QStringLiteral("m"), r.result);
        const auto got = query(r.mac);
        EXPECT_EQ(got ? got->serialNum : std::nullopt, r.expectedSerial) << r.what;
    }
    EXPECT_TRUE(ProductManager::getCachedProduct(kMac)) << "an empty answer never clears the cache";

    backend.setEnvelope(kPath, 0, QStringLiteral("success"), QJsonArray{record(QStringLiteral("SN9"))});
    EXPECT_EQ(query(kMac)->serialNum, QStringLiteral("SN9")) << "a fresh answer replaces the entry";
    EXPECT_EQ(ProductManager::getCachedProduct(kMac)->serialNum, QStringLiteral("SN9"));
}

TEST_F(ProductManagerTest, UnreadableCacheEntryReadsAsAbsentAndStays) {
    // Written straight to the defaults under the product's own key, bypassing cacheProduct, so
    // that the read meets bytes it cannot decode.
    Platform::UserDefaults::standard().setValue(ProductManager::cacheKey(kMac), QByteArray("\x01garbage"));
    EXPECT_FALSE(ProductManager::getCachedProduct(kMac));
    EXPECT_TRUE(Platform::UserDefaults::standard().contains(ProductManager::cacheKey(kMac)));
}

TEST_F(ProductManagerTest, ClearAllRemovesOnlyProductEntries) {
    Product p;
    p.serialNum = QStringLiteral("S");
    ProductManager::cacheProduct(p, kMac);
    ProductManager::cacheProduct(p, QStringLiteral("11:22:33:44:55:66"));
    // An unrelated key beside the product entries. It has to survive clearAllCache, which is also
    // why the test removes it by hand at the end: the fixture's clearing would leave it behind.
    Platform::UserDefaults::standard().setValue(QStringLiteral("TARVO_quit"), true);
    ProductManager::clearCache(QStringLiteral("11:22:33:44:55:66"));
    EXPECT_FALSE(ProductManager::getCachedProduct(QStringLiteral("11:22:33:44:55:66")));
    EXPECT_TRUE(ProductManager::getCachedProduct(kMac));
    ProductManager::clearAllCache();
    EXPECT_FALSE(ProductManager::getCachedProduct(kMac));
    EXPECT_TRUE(Platform::UserDefaults::standard().contains(QStringLiteral("TARVO_quit")));
    Platform::UserDefaults::standard().remove(QStringLiteral("TARVO_quit"));
}

TEST_F(ProductManagerTest, ComplianceAddressOrEmptyText) {
    const QString path = QStringLiteral("/app/document/compliance/detail");
    backend.setEnvelope(path, 0, QStringLiteral("success"),
                        QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/doc.pdf")},
                                    {QStringLiteral("productType"), 5}});
    EXPECT_EQ(compliance(5), QStringLiteral("https://example.com/doc.pdf"));
    EXPECT_EQ(backend.lastRequest(path)->queryValue(QStringLiteral("productType")), QStringLiteral("5"));
    // Three answers without an address follow: a result lacking url, a success with no result, and
    // error code 10001. Each still calls back, with empty text.
    backend.setEnvelope(path, 0, QStringLiteral("success"), QJsonObject{{QStringLiteral("productType"), 5}});
    EXPECT_EQ(compliance(5), QString());
    backend.setEnvelope(path, 0, QStringLiteral("success"));
    EXPECT_EQ(compliance(5), QString());
    backend.setEnvelope(path, 10001, QStringLiteral("no"));
    EXPECT_EQ(compliance(5), QString());
}

} // namespace

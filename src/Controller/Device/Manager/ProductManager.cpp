/*
 * Fetches a device's record from the backend and keeps the last good one in the user defaults, so
 * that a failed or empty query can be answered from there. A successful query stores the record
 * first and then reports it; the other outcomes report whatever the cache decodes to, possibly
 * nothing. The compliance address has no cache, and its failure is reported as an empty text.
 */
#include "Controller/Device/Manager/ProductManager.h"

#include "Network/APIRetStruct.h"
#include "Network/NetworkManager.h"
#include "Platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The compliance document's record: the address is optional, the product type required.
struct ComplianceResult {
    std::optional<QString> url;
    qint64 productType = 0;

    static std::optional<ComplianceResult> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isObject()) {
            if (error) *error = QStringLiteral("compliance: not an object");
            return std::nullopt;
        }
        const QJsonObject o = value.toObject();
        ComplianceResult r;
        if (!decodeOptionalField(o, QStringLiteral("url"), r.url, error)) return std::nullopt;
        std::optional<qint64> type;
        if (!decodeOptionalField(o, QStringLiteral("productType"), type, error)) return std::nullopt;
        // A null type ends up here like a missing one, because the optional stays empty in both
        // cases. The address has no such check and may be absent.
        if (!type) {
            if (error) *error = QStringLiteral("compliance: key \"productType\" is missing");
            return std::nullopt;
        }
        r.productType = *type;
        return r;
    }
    QJsonValue toJson() const {
        QJsonObject o;
        if (url) o.insert(QStringLiteral("url"), *url);
        o.insert(QStringLiteral("productType"), productType);
        return o;
    }
};

} // namespace

QByteArray ProductManager::encode(const Product& product) {
    return QJsonDocument(product.toJson().toObject()).toJson(QJsonDocument::Compact);
}

std::optional<Product> ProductManager::decode(const QByteArray& bytes) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON that is not an object, such as an array, is turned down as well as text that does
    // not parse.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return Product::fromJson(doc.object());
}

void ProductManager::cacheProduct(const Product& product, const QString& mac) {
    const QByteArray bytes = encode(product);
    // A record with no fields still encodes as an empty object, so it is stored all the same.
    if (bytes.isEmpty()) return;
    Platform::UserDefaults::standard().setValue(cacheKey(mac), bytes);
}

std::optional<Product> ProductManager::getCachedProduct(const QString& mac) {
    const QVariant stored = Platform::UserDefaults::standard().object(cacheKey(mac));
    if (!stored.isValid()) return std::nullopt;
    // Left in place when it no longer decodes: the next successful query overwrites it.
    return decode(stored.toByteArray());
}

void ProductManager::clearCache(const QString& mac) { Platform::UserDefaults::standard().remove(cacheKey(mac)); }

void ProductManager::clearAllCache() {
    // The keys are collected before the loop, so removing entries does not disturb the iteration.
    const QStringList keys = Platform::UserDefaults::standard().allKeys();
    for (const QString& key : keys) {
        if (key.startsWith(QStringLiteral("ProductCache_"))) Platform::UserDefaults::standard().remove(key);
    }
}

void ProductManager::getProductInfo(const QString& mac, int productType,
                                    std::function<void(std::optional<Product>)> completion) {
    // The success and failure handlers share one callable, since `completion` can be moved only
    // once. An empty function is accepted and tested before each call.
    auto done = std::make_shared<std::function<void(std::optional<Product>)>>(std::move(completion));
    Network().route<APIRetStruct<QList<Product>>>(
        Route::deviceInfo(mac, productType),
        [done, mac](APIRetStruct<QList<Product>> envelope) {
            // Only the first entry of the list is used. A missing result or an empty list is
            // handled like a network error, through the cache.
            if (envelope.result && !envelope.result->isEmpty()) {
                const Product first = envelope.result->first();
                // Stored before the completion runs, so a callback that reads the cache already
                // finds this record.
                cacheProduct(first, mac);
                if (*done) (*done)(first);
                return;
            }
            if (*done) (*done)(getCachedProduct(mac));
        },
        [done, mac](NetworkError) {
            if (*done) (*done)(getCachedProduct(mac));
        });
}

void ProductManager::getComplianceFile(int productType, std::function<void(QString)> completion) {
    auto done = std::make_shared<std::function<void(QString)>>(std::move(completion));
    Network().route<APIRetStruct<ComplianceResult>>(
        Route::sysCompliance(productType),
        [done](APIRetStruct<ComplianceResult> envelope) {
            // A record without an address gives the same null text as a failed request; the
            // receiver cannot tell the two apart.
            const QString url = envelope.result && envelope.result->url ? *envelope.result->url : QString();
            if (*done) (*done)(url);
        },
        [done](NetworkError) {
            if (*done) (*done)(QString());
        });
}

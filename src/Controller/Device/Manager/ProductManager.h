#pragma once
#include "Controller/Device/Manager/Product.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The backend's record of one connected device and the address of its product type's compliance
// document. The record is cached per device address in the user defaults ("ProductCache_" + the
// address exactly as passed), so a settings panel still shows the last known record offline or when
// the backend has none. Class-level only; completions run once, on the main thread.
class ProductManager {
public:
    ProductManager() = delete;

    static void getProductInfo(const QString& mac, int productType, std::function<void(std::optional<Product>)> completion);
    static void getComplianceFile(int productType, std::function<void(QString)> completion);
    static void clearCache(const QString& mac);
    static void clearAllCache();

    static QString cacheKey(const QString& mac) { return QStringLiteral("ProductCache_") + mac; }
    static void cacheProduct(const Product& product, const QString& mac);
    static std::optional<Product> getCachedProduct(const QString& mac);

    // The stored form of a record: a JSON object of its present keys.
    static QByteArray encode(const Product& product);
    static std::optional<Product> decode(const QByteArray& bytes);
};

#pragma once
#include <QJsonValue>
#include <QString>
#include <optional>

// The backend's record of one device (results of `deviceInfo` and `deviceInfoList`). Every coded
// value is optional and left out of the coding when absent; the two flags are the screens' own.
struct Product {
    std::optional<QString> id;
    std::optional<QString> productName;
    std::optional<QString> productType;
    std::optional<QString> productColor;
    std::optional<QString> bdAddr;
    std::optional<QString> serialNum;
    std::optional<double> firmwareVersion;
    bool selected = false;     // not coded
    bool registered = false;   // not coded

    // Strict: a present key of the wrong JSON type fails the record; unknown keys are ignored.
    static std::optional<Product> fromJson(const QJsonValue& value, QString* error = nullptr);
    QJsonValue toJson() const;

    // Equal in the coded values.
    bool sameRecord(const Product& other) const;
};

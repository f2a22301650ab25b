#pragma once
#include <QJsonValue>
#include <QString>
#include <optional>

// One serial number the signed-in user has registered. "id", "sn", "updateTime" and "createTime"
// are required texts; "productType" is optional. The id is what a deletion sends back.
struct SerialNumber {
    QString id;
    QString sn;
    std::optional<QString> productType;
    QString updateTime;
    QString createTime;

    bool operator==(const SerialNumber&) const = default;

    static std::optional<SerialNumber> fromJson(const QJsonValue& value, QString* error = nullptr);
    QJsonValue toJson() const;
};

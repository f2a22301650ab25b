#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The result of routes that return nothing useful: made from any JSON value without looking at it,
// written as an empty JSON object.
struct EmptyEntity {
    static std::optional<EmptyEntity> fromJson(const QJsonValue&, QString*) { return EmptyEntity{}; }
    QJsonValue toJson() const { return QJsonObject(); }
};

#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <optional>

// The backend's description of the newest version of one updatable item (a dongle model, a headset
// model or the application). A plain value: copied, never shared. Every field is optional: absent when
// the key is missing or null. Only `updateDesc`, `remark`, `url`, `versionName` and `currentLatest`
// drive behaviour; the rest is carried for whoever reads the record.
struct UpdateInfo {
    std::optional<QString> id;
    std::optional<qint64> productType;
    std::optional<qint64> tipsFlag;
    std::optional<qint64> forceFlag;
    std::optional<QString> updateDesc;
    std::optional<qint64> fileLength;
    std::optional<QString> name;
    std::optional<qint64> os;
    std::optional<QString> remark;
    std::optional<QString> url;
    std::optional<qint64> version;
    std::optional<QString> versionName;
    // The backend's verdict that the version named in the query already is the newest.
    std::optional<bool> currentLatest;

    bool operator==(const UpdateInfo&) const = default;

    // Decodes the envelope's `result`. A value that is not an object, or a present key whose value has
    // the wrong JSON type, fails the whole record (absent, with the reason in `error` when given);
    // unknown keys are ignored.
    static std::optional<UpdateInfo> fromJson(const QJsonValue& value, QString* error = nullptr);
    // The same keys in the same order; absent fields are left out.
    QJsonObject toJson() const;
};

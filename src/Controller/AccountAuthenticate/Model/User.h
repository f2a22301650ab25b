#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The signed-in user's record as the backend sends it. Decoding is strict about types: "id" must be
// a string, "sex" and "status" integers, every other field a string when present; a wrong type
// fails the whole record.
class User {
public:
    enum class Gender : int { Male = 1, Female = 2, No_binary = 3 };
    static std::optional<Gender> genderFromRaw(qint64 raw);
    // The localised "Male", "Female" or "No-binary".
    static QString desc(Gender gender);

    QString id;
    std::optional<QString> token;
    std::optional<QString> nickname;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> avatar;
    std::optional<Gender> sex;
    std::optional<qint64> status;
    std::optional<QString> geoCode;
    std::optional<QString> birthday;
    std::optional<QString> serialNum;
    std::optional<QString> countryId;
    std::optional<QString> countryName;
    std::optional<QString> provinceId;
    std::optional<QString> provinceName;
    std::optional<QString> cityId;
    std::optional<QString> cityName;

    User() = default;
    User(QString id, std::optional<QString> token, std::optional<QString> nickname, std::optional<QString> phone,
         std::optional<QString> email, std::optional<QString> avatar, std::optional<Gender> sex,
         std::optional<qint64> status, std::optional<QString> geoCode, std::optional<QString> birthday,
         std::optional<QString> serialNum, std::optional<QString> countryId, std::optional<QString> countryName,
         std::optional<QString> provinceId, std::optional<QString> provinceName, std::optional<QString> cityId,
         std::optional<QString> cityName);

    bool operator==(const User&) const = default;

    static std::optional<User> fromJson(const QJsonValue& value, QString* error);
    // "id" always, other fields only when present, "sex" as its raw integer.
    QJsonValue toJson() const { return toJsonObject(true); }
    QJsonObject toJsonObject(bool includeToken) const;

    // A non-empty access token is stored; the stored record plays no part.
    static bool isLogin();
    // 0 no region chosen, 1 phone-number account (region value exactly "86"), 2 e-mail account.
    static int accountType();
    // The phone for a phone-number account, else the e-mail.
    std::optional<QString> account() const;
};

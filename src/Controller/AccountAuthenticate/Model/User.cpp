/*
 * Converts the user's record between JSON and the User class, and answers which kind of account is
 * in use. One table of keys and members drives both decoding and encoding of the optional text
 * fields, while id, sex and status are handled by hand. The sign-in state and the account type are
 * not read from a record: they come from UserStore's token and from the region selected in
 * GlobalVar.
 */
#include "Controller/AccountAuthenticate/Model/User.h"

#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Extensions/StringLocalizable.h"
#include "Network/JsonCoding.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"

// Each parameter has the name of its member; inside the parentheses the name means the parameter,
// so that is what is moved from.
User::User(QString id, std::optional<QString> token, std::optional<QString> nickname, std::optional<QString> phone,
           std::optional<QString> email, std::optional<QString> avatar, std::optional<Gender> sex,
           std::optional<qint64> status, std::optional<QString> geoCode, std::optional<QString> birthday,
           std::optional<QString> serialNum, std::optional<QString> countryId, std::optional<QString> countryName,
           std::optional<QString> provinceId, std::optional<QString> provinceName, std::optional<QString> cityId,
           std::optional<QString> cityName)
    : id(std::move(id)), token(std::move(token)), nickname(std::move(nickname)), phone(std::move(phone)),
      email(std::move(email)), avatar(std::move(avatar)), sex(sex), status(status), geoCode(std::move(geoCode)),
      birthday(std::move(birthday)), serialNum(std::move(serialNum)), countryId(std::move(countryId)),
      countryName(std::move(countryName)), provinceId(std::move(provinceId)), provinceName(std::move(provinceName)),
      cityId(std::move(cityId)), cityName(std::move(cityName)) {}

// A code outside 1 to 3 gives none instead of an error, which lets fromJson keep a record whose
// code it does not know.
std::optional<User::Gender> User::genderFromRaw(qint64 raw) {
    switch (raw) {
    case 1: return Gender::Male;
    case 2: return Gender::Female;
    case 3: return Gender::No_binary;
    default: return std::nullopt;
    }
}

QString User::desc(Gender gender) {
    switch (gender) {
    case Gender::Male: return localizable(QStringLiteral("Male"));
    case Gender::Female: return localizable(QStringLiteral("Female"));
    case Gender::No_binary: return localizable(QStringLiteral("No-binary"));
    }
    // Reached only by a value cast from an integer that is no enumerator; the result is then a
    // null string.
    return {};
}

namespace {
struct TextField {
    const char* key;
    std::optional<QString> User::*member;
};
// A new optional text field needs a row here, or it is neither read nor written.
const TextField kTextFields[] = {
    {"token", &User::token},           {"nickname", &User::nickname},     {"phone", &User::phone},
    {"email", &User::email},           {"avatar", &User::avatar},         {"geoCode", &User::geoCode},
    {"birthday", &User::birthday},     {"serialNum", &User::serialNum},   {"countryId", &User::countryId},
    {"countryName", &User::countryName}, {"provinceId", &User::provinceId}, {"provinceName", &User::provinceName},
    {"cityId", &User::cityId},         {"cityName", &User::cityName},
};
} // namespace

std::optional<User> User::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    // An absent key reads as undefined and an explicit null as null; both count as a missing id.
    // An empty string passes.
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    if (idValue.isUndefined() || idValue.isNull()) {
        JsonCodingDetail::setError(error, QStringLiteral("No value associated with key \"id\"."));
        return std::nullopt;
    }
    if (!idValue.isString()) {
        JsonCodingDetail::setError(error, QStringLiteral("Key \"id\": Expected to decode String but found another type."));
        return std::nullopt;
    }
    User user;
    user.id = idValue.toString();
    for (const TextField& f : kTextFields) {
        if (!decodeOptionalField(object, QLatin1String(f.key), user.*(f.member), error)) return std::nullopt;
    }
    std::optional<qint64> sexRaw;
    if (!decodeOptionalField(object, QStringLiteral("sex"), sexRaw, error)) return std::nullopt;
    // Only the type of "sex" can fail the record. For example, 2 becomes Female, while 7 leaves
    // the field empty and is therefore not written back by toJsonObject.
    if (sexRaw) user.sex = genderFromRaw(*sexRaw);
    if (!decodeOptionalField(object, QStringLiteral("status"), user.status, error)) return std::nullopt;
    // The backend's id by its shape: it may be anything, a known secret in any encoding among it.
    print(QStringLiteral("UserID:") + LogRedaction::textShape(user.id));
    return user;
}

QJsonObject User::toJsonObject(bool includeToken) const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    for (const TextField& f : kTextFields) {
        // The token's row is recognised by its member pointer, not its key text.
        // UserStore::saveUser passes false here to keep the token out of the settings file.
        if (!includeToken && f.member == &User::token) continue;
        if (const auto& v = this->*(f.member)) object.insert(QLatin1String(f.key), *v);
    }
    if (sex) object.insert(QStringLiteral("sex"), static_cast<int>(*sex));
    if (status) object.insert(QStringLiteral("status"), *status);
    return object;
}

// Each call goes to the keyring through UserStore::token(), which returns an empty string on a
// failed read, so a keyring that cannot be read counts as signed out.
bool User::isLogin() { return !UserStore::token().isEmpty(); }

// Follows the region selected at the moment of the call, so the answer can change while the same
// user stays signed in.
int User::accountType() {
    const auto region = GlobalVar::shareInstance().selectedRegion();
    if (!region) return 0;
    return region->value == QLatin1String("86") ? 1 : 2;
}

// With no region chosen the type is 0, which also leads to the e-mail. The result is none when the
// record lacks the chosen field.
std::optional<QString> User::account() const { return accountType() == 1 ? phone : email; }

/*
 * Keeps the signed-in user in two places: the record, without its token, as JSON in the user
 * defaults, and the access token in the keyring. completeSignIn fills both, token first, and
 * clearUserDataForLogout empties both. Both token reading and token saving first move a token left
 * in the defaults, so the keyring is the one place it is looked up. Account identifiers are handed
 * to LogRedaction whenever they are read or stored.
 */
#include "Controller/AccountAuthenticate/Model/UserStore.h"

#include "Extensions/StringLocalizable.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"

#include <QJsonDocument>
#include <QJsonParseError>

using Platform::SecretStore;
using Platform::UserDefaults;

namespace {
// A token that an earlier version kept in the user defaults moves into the keyring. If the keyring
// cannot take it, it is dropped all the same: a secret never stays in the plain-text settings file
// (the user signs in again).
void migrateTokenFromDefaults() {
    UserDefaults& defaults = UserDefaults::standard();
    // After the first run the key is gone, so later calls end here and the function can be called
    // before each token access.
    if (!defaults.contains(UserStore::TokenKey)) return;
    const QString legacy = defaults.string(UserStore::TokenKey);
    if (!legacy.isEmpty()) {
        const SecretStore::Result r = SecretStore::instance().write(UserStore::TokenKey, legacy);
        if (!r.ok()) {
            Logger::warning(QStringLiteral("The keyring could not take the stored sign-in (%1); it is dropped.").arg(r.detail));
        }
    }
    defaults.remove(UserStore::TokenKey);
}
} // namespace

namespace {
// The account's identifiers, known to every log line from the moment they are read or stored.
void rememberAccount(const User& user) {
    // Absent fields are passed as empty strings.
    LogRedaction::rememberSecrets({user.phone.value_or(QString()), user.email.value_or(QString()), user.token.value_or(QString())});
}
} // namespace

std::optional<User> UserStore::getUser() {
    const QVariant stored = UserDefaults::standard().object(UserKey);
    if (!stored.isValid()) return std::nullopt;
    const QByteArray data = stored.toByteArray();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    QString error;
    std::optional<User> user;
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("The data couldn’t be read because it isn’t in the correct format. (%1)").arg(parseError.errorString());
    } else {
        // A document that is not an object is passed on as a null value, which fromJson rejects,
        // so both cases end in the same error path.
        user = User::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), &error);
        if (!user && !doc.isObject()) error = QStringLiteral("Expected to decode Dictionary but found another type.");
    }
    if (!user) {
        Logger::error(QStringLiteral("Error decoding user data: ") + error);
    } else {
        // The token is handed out by token() alone, even if the stored record happens to contain
        // one.
        user->token.reset();
        rememberAccount(*user);
    }
    return user;
}

void UserStore::saveUser(const User& user) {
    rememberAccount(user);
    const QByteArray data = QJsonDocument(user.toJsonObject(false)).toJson(QJsonDocument::Compact);
    UserDefaults::standard().setValue(UserKey, data);
    // Posted after the record is written, so an observer that calls getUser() finds the new data.
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kRefreshUserInfoNotification));
}

// Reads the stored record, lets the caller change it and saves it whole. The record arrives
// without a token, and a token set by the change is not stored, because saveUser leaves it out.
// With no readable record nothing is changed or announced.
void UserStore::updateUser(const std::function<void(User&)>& change) {
    std::optional<User> user = getUser();
    if (!user) {
        Logger::error(QStringLiteral("User data not found"));
        return;
    }
    if (change) change(*user);
    saveUser(*user);
}

bool UserStore::saveToken(const std::optional<QString>& token, QString* errorText) {
    // Having no token counts as success and leaves the one in the keyring untouched.
    if (!token) return true;
    // Must come before the write: otherwise the next token() call would move the old token from
    // the defaults over the new one.
    migrateTokenFromDefaults();
    LogRedaction::rememberSecret(*token);
    const SecretStore::Result r = SecretStore::instance().write(TokenKey, *token);
    if (r.ok()) return true;
    Logger::error(QStringLiteral("The access token could not be stored in the keyring: ") + r.detail);
    // The log gets the keyring's own detail, the caller a localised text that tells the user what
    // to do.
    if (errorText) *errorText = r.status == SecretStore::Status::unavailable ? keyringUnavailableText() : keyringRefusedText();
    return false;
}

QString UserStore::token() {
    migrateTokenFromDefaults();
    const SecretStore::Result r = SecretStore::instance().read(TokenKey);
    // A failed read and a missing token look the same to the caller: an empty string.
    if (!r.ok()) return QString();
    LogRedaction::rememberSecret(r.value);
    return r.value;
}

void UserStore::clearUserDataForLogout() {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.remove(UserKey);
    // Removed here as well as from the keyring, or the next token() call would migrate it back and
    // sign the user in again.
    defaults.remove(TokenKey);
    const SecretStore::Result r = SecretStore::instance().remove(TokenKey);
    // A keyring failure is logged and does not stop the rest of the clean-up. The launch flag is
    // kept, so a logout does not make the next start a first launch.
    if (!r.ok()) Logger::error(QStringLiteral("The access token could not be removed from the keyring: ") + r.detail);
    defaults.remove(QuitKey);
}

qint64 UserStore::quit() { return UserDefaults::standard().integer(QuitKey); }

void UserStore::saveQuit(std::optional<qint64> value) {
    // None leaves the stored value as it is; it does not clear it.
    if (value) UserDefaults::standard().setValue(QuitKey, *value);
}

// The stored flag means "has been launched", hence the negation; appFirstLaunch() sets it.
bool UserStore::appIsFirstLaunch() { return !UserDefaults::standard().boolValue(launchKey); }

void UserStore::appFirstLaunch() { UserDefaults::standard().setValue(launchKey, true); }

bool UserStore::completeSignIn(const User& user, QString* errorText) {
    // The token goes first because it can fail: if the keyring refuses it, no record is written
    // and no refresh is posted.
    if (!saveToken(user.token, errorText)) return false;
    saveUser(user);
    return true;
}

QString UserStore::keyringUnavailableText() {
    return localizable(QStringLiteral("Your sign-in cannot be kept because no Secret Service is running (the system keyring, "
                                      "such as GNOME Keyring or KWallet). Start one and try again."));
}

// The text for each failure other than an unavailable keyring.
QString UserStore::keyringRefusedText() {
    return localizable(QStringLiteral("Your sign-in cannot be kept because the system keyring has no default collection or "
                                      "refused access. Create or unlock the default keyring and try again."));
}

#pragma once
#include "Controller/AccountAuthenticate/Model/User.h"

#include <QString>
#include <functional>
#include <optional>

// Posted each time a user record has been stored.
inline const char* const kRefreshUserInfoNotification = "Tarvo_refreshUserInfo";
// The sign-out notification ("TARVO_" + "Logout"): posted with no object by the request pipeline
// on the backend's sign-out codes, by the main window after logout and by the account centre after
// account deletion.
inline const char* const kLogoutNotification = "TARVO_Logout";

// The signed-in state kept between runs: the user record ("TARVO_user") and the close and
// first-launch keys in the user defaults, and the access token in the system keyring under
// "TARVO_token" (never in the user defaults). Works on the current UserDefaults::standard() and
// SecretStore::instance(); callable from any thread (callers use the main one).
class UserStore {
public:
    static inline const QString UserKey = QStringLiteral("TARVO_user");
    static inline const QString TokenKey = QStringLiteral("TARVO_token");
    static inline const QString QuitKey = QStringLiteral("TARVO_quit");
    static inline const QString launchKey = QStringLiteral("TARVO_launch");

    // The stored record, its token left out; none when nothing is stored or it cannot be read.
    static std::optional<User> getUser();
    // Stores the record without its token, then posts "Tarvo_refreshUserInfo".
    static void saveUser(const User& user);
    // Reads, edits and stores the record; logs "User data not found" when there is none.
    static void updateUser(const std::function<void(User&)>& change);

    // Stores a present token in the keyring, replacing an earlier one; an absent token changes
    // nothing. Returns false when the keyring cannot take it, with a text for the screens in
    // `errorText`: the sign-in must then fail (the token is never kept in plain text).
    static bool saveToken(const std::optional<QString>& token, QString* errorText = nullptr);
    // The stored token, or the empty string.
    static QString token();
    // Removes the user record, the token and "TARVO_quit", in this order. Posts nothing.
    static void clearUserDataForLogout();

    static qint64 quit();
    static void saveQuit(std::optional<qint64> value);
    static bool appIsFirstLaunch();
    static void appFirstLaunch();

    // What the sign-in screens do with the user of a successful sign-in or registration: the token
    // first (failing with `errorText` when the keyring cannot take it), then the record.
    static bool completeSignIn(const User& user, QString* errorText = nullptr);
    // The text shown when the keyring cannot keep the token because no Secret Service runs.
    static QString keyringUnavailableText();
    // The text shown when a Secret Service runs but refuses the token (no default collection, locked).
    static QString keyringRefusedText();
};

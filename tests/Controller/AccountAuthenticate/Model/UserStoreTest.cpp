#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "support/InMemorySecretStore.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using Platform::UserDefaults;

namespace {
class UserStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_secrets.setAvailable(true);
        m_secrets.clear();
        UserDefaults::standard().remove(UserStore::UserKey);
        UserDefaults::standard().remove(UserStore::TokenKey);
        UserDefaults::standard().remove(UserStore::QuitKey);
        UserDefaults::standard().remove(UserStore::launchKey);
        Logger::share().setStoreClosure([errors = m_errors](const LogEntity& e) {
            if (e.level == LogLevel::error) errors->append(e.content);
        });
    }
    void TearDown() override {
        Logger::share().setStoreClosure({});
        m_secrets.setAvailable(true);
        m_secrets.clear();
    }
    static User sample() {
        return User(QStringLiteral("u7"), QStringLiteral("tok-77"), QStringLiteral("Nick"), {}, QStringLiteral("n@x.com"), {},
                    User::Gender::Female, 1, {}, {}, {}, {}, {}, {}, {}, {}, {});
    }
    InMemorySecretStore& m_secrets = InMemorySecretStore::shared();
    std::shared_ptr<QStringList> m_errors = std::make_shared<QStringList>();
};
} // namespace

TEST_F(UserStoreTest, UserRoundTripsWithoutItsToken) {
    int refreshes = 0;
    const auto token = Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kRefreshUserInfoNotification), nullptr, [&](const Platform::Notification&) { ++refreshes; });
    UserStore::saveUser(sample());
    Platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(refreshes, 1);
    const QByteArray stored = UserDefaults::standard().data(UserStore::UserKey);
    EXPECT_FALSE(stored.contains("tok-77"));
    User expected = sample();
    expected.token.reset();
    EXPECT_EQ(UserStore::getUser(), expected);
    EXPECT_FALSE(User::isLogin()); // the record alone does not sign in
}

TEST_F(UserStoreTest, TokenLivesInTheKeyringOnly) {
    EXPECT_EQ(UserStore::token(), QString());
    ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-1")));
    EXPECT_EQ(m_secrets.contents().value(UserStore::TokenKey), QStringLiteral("tok-1"));
    EXPECT_FALSE(UserDefaults::standard().contains(UserStore::TokenKey));
    EXPECT_TRUE(User::isLogin());
    EXPECT_TRUE(UserStore::saveToken(std::nullopt)); // keeps the earlier token
    EXPECT_EQ(UserStore::token(), QStringLiteral("tok-1"));
    ASSERT_TRUE(UserStore::saveToken(QStringLiteral("tok-2")));
    EXPECT_EQ(UserStore::token(), QStringLiteral("tok-2"));
    ASSERT_TRUE(UserStore::saveToken(QString()));
    EXPECT_FALSE(User::isLogin()); // an empty token is no sign-in
}

TEST_F(UserStoreTest, KeyringThatRefusesSaysSoRatherThanMissing) {
    m_secrets.setRefusesWrites(true);
    QString error;
    EXPECT_FALSE(UserStore::completeSignIn(sample(), &error));
    m_secrets.setRefusesWrites(false);
    EXPECT_EQ(error, UserStore::keyringRefusedText());
    EXPECT_NE(error, UserStore::keyringUnavailableText());
    EXPECT_TRUE(error.contains(QStringLiteral("default collection")));
    EXPECT_TRUE(UserStore::keyringUnavailableText().contains(QStringLiteral("Secret Service")));
    EXPECT_FALSE(User::isLogin());
}

TEST_F(UserStoreTest, WithoutAKeyringSigningInFailsClearly) {
    m_secrets.setAvailable(false);
    QString error;
    EXPECT_FALSE(UserStore::completeSignIn(sample(), &error));
    EXPECT_EQ(error, UserStore::keyringUnavailableText());
    EXPECT_FALSE(error.isEmpty());
    // Nothing was kept anywhere in plain text, and the record was not stored either.
    EXPECT_FALSE(UserDefaults::standard().contains(UserStore::TokenKey));
    EXPECT_FALSE(UserDefaults::standard().contains(UserStore::UserKey));
    EXPECT_FALSE(User::isLogin());
    for (const QString& line : *m_errors) EXPECT_FALSE(line.contains(QStringLiteral("tok-77")));
    m_secrets.setAvailable(true);
    EXPECT_TRUE(UserStore::completeSignIn(sample(), &error));
    EXPECT_EQ(UserStore::token(), QStringLiteral("tok-77"));
    EXPECT_TRUE(UserStore::getUser());
}

TEST_F(UserStoreTest, OldPlainTextTokenMovesIntoTheKeyring) {
    UserDefaults::standard().setValue(UserStore::TokenKey, QStringLiteral("legacy-tok"));
    // A stored record carrying a token is read without it.
    QJsonObject withToken = sample().toJsonObject(true);
    UserDefaults::standard().setValue(UserStore::UserKey, QJsonDocument(withToken).toJson(QJsonDocument::Compact));
    EXPECT_EQ(UserStore::token(), QStringLiteral("legacy-tok"));
    EXPECT_FALSE(UserDefaults::standard().contains(UserStore::TokenKey));
    EXPECT_EQ(m_secrets.contents().value(UserStore::TokenKey), QStringLiteral("legacy-tok"));
    const auto user = UserStore::getUser();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->token);
    UserStore::saveUser(*user);
    EXPECT_FALSE(UserDefaults::standard().data(UserStore::UserKey).contains("tok-77"));
}

TEST_F(UserStoreTest, OldPlainTextTokenIsDroppedWhenNoKeyringCanTakeIt) {
    UserDefaults::standard().setValue(UserStore::TokenKey, QStringLiteral("legacy-tok"));
    m_secrets.setAvailable(false);
    EXPECT_EQ(UserStore::token(), QString());
    EXPECT_FALSE(UserDefaults::standard().contains(UserStore::TokenKey));
}

TEST_F(UserStoreTest, UnreadableRecordsGiveNoUserAndOneErrorLine) {
    const char* bad[] = {R"({"id":"u","sex":"1"})", R"({"nickname":"x"})", "not json", "[1]"};
    for (const char* data : bad) {
        m_errors->clear();
        UserDefaults::standard().setValue(UserStore::UserKey, QByteArray(data));
        EXPECT_FALSE(UserStore::getUser()) << data;
        ASSERT_EQ(m_errors->size(), 1) << data;
        EXPECT_TRUE((*m_errors)[0].contains(QStringLiteral("Error decoding user data: "))) << (*m_errors)[0].toStdString();
        EXPECT_EQ(UserDefaults::standard().data(UserStore::UserKey), QByteArray(data)); // left as it was
    }
    UserDefaults::standard().setValue(UserStore::UserKey, QByteArray(R"({"id":"u","sex":7})"));
    const auto u = UserStore::getUser();
    ASSERT_TRUE(u);
    EXPECT_FALSE(u->sex);
}

TEST_F(UserStoreTest, UpdateUser) {
    UserStore::updateUser([](User& u) { u.nickname = QStringLiteral("x"); });
    ASSERT_EQ(m_errors->size(), 1);
    EXPECT_TRUE(m_errors->first().endsWith(QStringLiteral("User data not found")));
    UserStore::saveUser(sample());
    UserStore::updateUser([](User& u) { u.nickname = QStringLiteral("Renamed"); });
    EXPECT_EQ(UserStore::getUser()->nickname, QStringLiteral("Renamed"));
}

TEST_F(UserStoreTest, QuitAndFirstLaunch) {
    EXPECT_EQ(UserStore::quit(), 0);
    UserStore::saveQuit(2);
    UserStore::saveQuit(std::nullopt);
    EXPECT_EQ(UserStore::quit(), 2);
    EXPECT_TRUE(UserStore::appIsFirstLaunch());
    UserStore::appFirstLaunch();
    EXPECT_FALSE(UserStore::appIsFirstLaunch());
}

TEST_F(UserStoreTest, SignOutClearsUserTokenAndQuitButNotFirstLaunch) {
    ASSERT_TRUE(UserStore::completeSignIn(sample()));
    UserStore::saveQuit(1);
    UserStore::appFirstLaunch();
    int logouts = 0;
    const auto token = Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kLogoutNotification), nullptr, [&](const Platform::Notification&) { ++logouts; });
    UserStore::clearUserDataForLogout();
    Platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(logouts, 0); // callers post it themselves
    EXPECT_FALSE(User::isLogin());
    EXPECT_FALSE(UserStore::getUser());
    EXPECT_EQ(UserStore::quit(), 0);
    EXPECT_FALSE(UserStore::appIsFirstLaunch());
    EXPECT_TRUE(m_secrets.contents().isEmpty());
}

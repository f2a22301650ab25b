#include "Platform/KeychainSecretStore.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

// Where no session bus exists (CI, a server) there is no keyring: the store must say so promptly,
// and never fall back to keeping the secret in a file. With a session bus the test would reach the
// user's real keyring, which tests never touch.
TEST(KeychainSecretStore, WithoutAKeyringWritesFailClearly) {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a session bus (and maybe a keyring) is present";
    Platform::KeychainSecretStore store(QStringLiteral("com.tarvo.studio.test"));
    QElapsedTimer clock;
    clock.start();
    const auto written = store.write(QStringLiteral("TARVO_token"), QStringLiteral("secret-value"));
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(written.detail.contains(QStringLiteral("secret-value")));
    const auto read = store.read(QStringLiteral("TARVO_token"));
    EXPECT_NE(read.status, Platform::SecretStore::Status::ok);
    EXPECT_LT(clock.elapsed(), 30000);
}

// The main of every test program: a private temporary home for the XDG folders and the user
// defaults, so tests never touch the real user's files, then the Qt application and GoogleTest.
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "support/InMemorySecretStore.h"

#include <QDir>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef TARVO_TEST_WITH_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tarvo-test-XXXXXX"));
    if (!root.isValid()) return 2;
    const QByteArray base = root.path().toUtf8();
    qputenv("TARVO_TEST_ROOT", base);
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_STATE_HOME", base + "/state");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_DATA_HOME", base + "/data");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    Platform::UserDefaults::resetStandard(root.path() + QStringLiteral("/config/Tarvo/Tarvo Studio.conf"));
    // Never the user's real keyring.
    Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
    // Never the internet: the first-run region guess asks a closed local port unless a test
    // points it at its own fixture.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    GlobalVar::setGeoIpServices(nowhere, nowhere);

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

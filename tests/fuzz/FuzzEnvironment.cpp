#include "FuzzEnvironment.h"

#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

namespace FuzzEnvironment {

void setUp(int* argc, char*** argv) {
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tarvo-fuzz-XXXXXX"));
    const QByteArray base = root.path().toUtf8();
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_STATE_HOME", base + "/state");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_DATA_HOME", base + "/data");
    Platform::UserDefaults::resetStandard(root.path() + QStringLiteral("/config/Tarvo/Tarvo Studio.conf"));
    Platform::SecretStore::setInstance(&InMemorySecretStore::shared());
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    GlobalVar::setGeoIpServices(nowhere, nowhere);
    static QCoreApplication app(*argc, *argv);
    // Millions of hostile inputs: the log would only slow them down.
    Logger::share().setEnable(false);
}

} // namespace FuzzEnvironment

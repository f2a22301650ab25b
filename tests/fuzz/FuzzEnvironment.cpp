#include "FuzzEnvironment.h"

#include "GaiaOTA/Logger/GaiaLogHandlerProtocol.h"
#include "GaiaOTA/Logger/GaiaLogger.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

// Takes the upgrade engine's lines, which would otherwise go to standard output with the logger off.
class DiscardingGaiaLog : public GaiaLogHandlerProtocol {
public:
    void logMessage(GaiaLoggerLevel, const QString&, const QString&, int, const QString&) override {}
};

void dropQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // A fatal message still says why the target stops (Qt aborts after it).
    if (type == QtFatalMsg) std::fputs(qUtf8Printable(message + QLatin1Char('\n')), stderr);
}

} // namespace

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
    // Millions of hostile inputs: their log lines would only fill the disk and slow them down. The
    // logger is off, the upgrade engine's lines and Qt's messages are dropped, and what still reaches
    // standard output (print() with the logger off) goes to /dev/null; libFuzzer reports on
    // standard error.
    Logger::share().setEnable(false);
    GaiaLogger::shared().registerHandler(std::make_shared<DiscardingGaiaLog>());
    qInstallMessageHandler(dropQtMessage);
    if (!std::freopen("/dev/null", "w", stdout)) std::fputs("fuzz: standard output stays open\n", stderr);
}

} // namespace FuzzEnvironment

/*
 * Works out the application's folders from the XDG variables, or from the home folder, and creates
 * each one when it is asked for.
 */
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

namespace Platform::Paths {
namespace {
QString base(const char* var, const char* fallbackBelowHome) {
    const QString value = qEnvironmentVariable(var);
    // The XDG rules ignore relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

// An existing folder is fine. The private mode is set on each call, so a cache folder with wider
// permissions is narrowed again; the path is returned without checking that it was created.
QString ensure(const QString& path, bool privateDir = false) {
    QDir().mkpath(path);
    if (privateDir) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}
} // namespace

QString configDir() { return ensure(base("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Tarvo")); }
QString stateDir() { return ensure(base("XDG_STATE_HOME", ".local/state") + QStringLiteral("/Tarvo")); }
QString logRoot() { return ensure(stateDir() + QStringLiteral("/LOG")); }
QString cacheDir() { return ensure(base("XDG_CACHE_HOME", ".cache") + QStringLiteral("/Tarvo"), true); }
QString dataDir() { return ensure(base("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Tarvo")); }

} // namespace Platform::Paths

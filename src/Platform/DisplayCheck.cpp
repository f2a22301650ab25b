#include "Platform/DisplayCheck.h"

#include "Platform/LoadedLibrary.h"
#include "Stability/CrashPath.h"
#include "Stability/PrintedOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The value of option `name` as Qt reads it ("-name value" or "--name value"; the last one given
// wins), or null.
const char* option(int argc, char* argv[], const char* name) {
    const char* found = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || arg[0] != '-') continue;
        if (arg[1] == '-') ++arg;
        if (std::strcmp(arg + 1, name) == 0) found = argv[++i];
    }
    return found;
}

// Whether the X display Qt is about to use can be opened (a DISPLAY of a display that is gone or
// refuses this user makes Qt abort, telling the user to reinstall). libxcb is what Qt's X plugin
// connects with; without it that plugin cannot load either, and Qt says so itself.
bool xDisplayOpens(const char* display) {
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    LoadedLibrary xcb("libxcb.so.1");
    Connect connect = nullptr;
    HasError hasError = nullptr;
    Disconnect disconnect = nullptr;
    xcb.find(connect, "xcb_connect");
    xcb.find(hasError, "xcb_connection_has_error");
    xcb.find(disconnect, "xcb_disconnect");
    if (!xcb.complete()) return true;
    void* connection = connect(display, nullptr);
    const bool opened = hasError(connection) == 0;
    disconnect(connection);
    return opened;
}

// The same for the Wayland display the Wayland plugin connects to (WAYLAND_DISPLAY, else the
// compositor's default socket).
bool waylandDisplayOpens() {
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    // A display named by a socket handed over, or by an absolute path, is opened as it is; any other
    // name lies in XDG_RUNTIME_DIR, and without that folder it cannot be opened (libwayland would
    // say so on standard error, beside the one line the user gets).
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!isSet("WAYLAND_SOCKET") && !(name && name[0] == '/') && !(runtime && runtime[0] == '/')) return false;
    LoadedLibrary wayland("libwayland-client.so.0");
    Connect connect = nullptr;
    Disconnect disconnect = nullptr;
    wayland.find(connect, "wl_display_connect");
    wayland.find(disconnect, "wl_display_disconnect");
    if (!wayland.complete()) return true;
    void* display = connect(nullptr);
    if (!display) return false;
    disconnect(display);
    return true;
}

// The display plugins Qt tries, in its order: the -platform option, else QT_QPA_PLATFORM, else
// Wayland first where a Wayland session is announced, then X. Each as its key, without the
// plugin's own arguments ("xcb:..." is "xcb").
QStringList platformsToTry(int argc, char* argv[], bool* chosenInEnvironment) {
    *chosenInEnvironment = false;
    QString names;
    if (const char* chosen = option(argc, argv, "platform")) {
        names = QString::fromLocal8Bit(chosen);
    } else if (isSet("QT_QPA_PLATFORM")) {
        names = QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM"));
        *chosenInEnvironment = true;
    } else if (isSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland") {
        names = QStringLiteral("wayland;xcb");
    } else {
        names = QStringLiteral("xcb");
    }
    QStringList platforms;
    for (const QString& entry : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    return platforms;
}

// The keys of the display plugins installed where Qt looks for them.
QStringList installedPlatforms(int argc, char* argv[]) {
    QStringList folders;
    if (const char* path = option(argc, argv, "platformpluginpath")) folders << QString::fromLocal8Bit(path);
    if (isSet("QT_QPA_PLATFORM_PLUGIN_PATH")) folders << QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
    for (const QString& path : QCoreApplication::libraryPaths()) folders << path + QStringLiteral("/platforms");
    QStringList keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData().value(QStringLiteral("MetaData")).toObject();
            for (const auto key : meta.value(QStringLiteral("Keys")).toArray()) keys << key.toString().toLower();
        }
    }
    return keys;
}

// Why Qt could not show a window on `platform`, or the empty text when it can.
QString whyNot(const QString& platform, const QStringList& installed, int argc, char* argv[]) {
    if (!installed.contains(platform)) return QStringLiteral("Qt's display plugin \"%1\" is not installed").arg(platform);
    if (platform == QLatin1String("xcb")) {
        const char* display = option(argc, argv, "display");
        if (!display && isSet("DISPLAY")) display = std::getenv("DISPLAY");
        if (!display) {
            return isSet("WAYLAND_DISPLAY") ? QStringLiteral("DISPLAY is not set")
                                            : QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        }
        if (!xDisplayOpens(display)) return QStringLiteral("cannot open the display %1").arg(QString::fromLocal8Bit(display));
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        if (!waylandDisplayOpens()) {
            return QStringLiteral("cannot open the Wayland display %1")
                .arg(isSet("WAYLAND_DISPLAY") ? QString::fromLocal8Bit(std::getenv("WAYLAND_DISPLAY")) : QStringLiteral("wayland-0"));
        }
    }
    return QString();
}

} // namespace

QString displayRefusal(int argc, char* argv[]) {
    bool chosenInEnvironment = false;
    const QStringList platforms = platformsToTry(argc, argv, &chosenInEnvironment);
    const QStringList installed = installedPlatforms(argc, argv);
    QStringList reasons;
    for (const QString& platform : platforms) {
        const QString reason = whyNot(platform, installed, argc, argv);
        if (reason.isEmpty()) return QString();
        if (!reasons.contains(reason)) reasons << reason;
    }
    if (chosenInEnvironment && !platforms.contains(QLatin1String("xcb")) && whyNot(QStringLiteral("xcb"), installed, argc, argv).isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return QString();
    }
    // A display that is there but cannot be opened says only that.
    if (reasons.size() == 1 && reasons[0].startsWith(QLatin1String("cannot open the display"))) return reasons[0];
    return QStringLiteral("needs a graphical session (%1)").arg(reasons.join(QStringLiteral("; ")));
}

QString displayGoneSince(int argc, char* argv[]) {
    bool chosenInEnvironment = false;
    const QStringList platforms = platformsToTry(argc, argv, &chosenInEnvironment);
    QString first;
    for (const QString& platform : platforms) {
        // Each counts as installed: what was checked before is not asked again.
        const QString reason = whyNot(platform, platforms, argc, argv);
        if (reason.isEmpty()) return QString();
        if (first.isEmpty()) first = reason;
    }
    return first;
}

void answerDisplayGoneAsQtConnects(const char* program, int argc, char* argv[]) {
    static const char* s_program = nullptr;
    static int s_argc = 0;
    static char** s_argv = nullptr;
    s_program = program;
    s_argc = argc;
    s_argv = argv;
    // A local X display's socket ("[unix]:N[.S]"): Qt can crash reading the replies of one that
    // goes away as it connects (CrashPath says so then).
    const char* display = option(argc, argv, "display");
    if (!display) display = std::getenv("DISPLAY");
    const QByteArray name = display ? QByteArray(display) : QByteArray();
    const qsizetype colon = name.lastIndexOf(':');
    const QByteArray host = colon >= 0 ? name.left(colon) : QByteArray();
    const QByteArray number = colon >= 0 ? name.mid(colon + 1).split('.').value(0) : QByteArray();
    bool numeric = false;
    number.toUInt(&numeric);
    if (colon >= 0 && numeric && (host.isEmpty() || host == "unix")) {
        CrashPath::setConnectingDisplay("/tmp/.X11-unix/X" + number,
                                        QByteArray(program) + ": the display went away while the application starts (Qt ended as it connected)\n");
    }
    PrintedOutput::setDisplayGoneCheck([](bool qtCouldNotConnect) {
        QString why = displayGoneSince(s_argc, s_argv);
        // Opened again by now (a server restarted in its place) after Qt could not connect to it.
        if (why.isEmpty() && qtCouldNotConnect) why = QStringLiteral("Qt could not connect to it");
        if (why.isEmpty()) return false;
        std::fprintf(stderr, "%s: the display went away while the application starts (%s)\n", s_program, why.toLocal8Bit().constData());
        return true;
    });
}

} // namespace Platform

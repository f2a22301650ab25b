#include "AppDelegate/TarvoApplication.h"
#include "Platform/LoadedLibrary.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The value of option `name` (as "-name value" or "--name value"), or null.
const char* option(int argc, char* argv[], const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0) return argv[i + 1];
    }
    return nullptr;
}

bool platformChosen(int argc, char* argv[]) { return isSet("QT_QPA_PLATFORM") || option(argc, argv, "platform"); }

// Qt aborts when its display plugin finds nothing to connect to. Started from a text console or
// over ssh without forwarding, the user gets one line instead. A platform chosen explicitly
// (QT_QPA_PLATFORM, -platform) is left to Qt.
bool hasGraphicalSession(int argc, char* argv[]) {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || platformChosen(argc, argv);
}

// Whether the X display Qt is about to use can be opened (a DISPLAY of a display that is gone or
// refuses this user makes Qt abort, telling the user to reinstall). libxcb is what Qt's X plugin
// connects with; without it that plugin cannot load either, and Qt says so itself.
bool xDisplayOpens(const char* display) {
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    Platform::LoadedLibrary xcb("libxcb.so.1");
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

}  // namespace

int main(int argc, char* argv[]) {
    if (!hasGraphicalSession(argc, argv)) {
        std::fputs("tarvo-studio: needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    // Qt takes the X display where no Wayland session is and no platform was chosen.
    if (!platformChosen(argc, argv) && !isSet("WAYLAND_DISPLAY")) {
        const char* display = option(argc, argv, "display");
        if (!display) display = std::getenv("DISPLAY");
        if (!xDisplayOpens(display)) {
            std::fprintf(stderr, "tarvo-studio: cannot open the display %s\n", display);
            return 1;
        }
    }
    QApplication app(argc, argv);
    return runTarvoStudio(app);
}

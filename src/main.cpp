#include "AppDelegate/TarvoApplication.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt aborts when its display plugin finds nothing to connect to. Started from a text console or
// over ssh without forwarding, the user gets one line instead. A platform chosen explicitly
// (QT_QPA_PLATFORM, -platform) is left to Qt.
bool hasGraphicalSession(int argc, char* argv[]) {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!hasGraphicalSession(argc, argv)) {
        std::fputs("tarvo-studio: needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    return runTarvoStudio(app);
}

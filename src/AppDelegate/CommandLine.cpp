#include "AppDelegate/CommandLine.h"

#include "Config/BuildInfo.h"

#include <cstdio>
#include <cstring>

namespace CommandLine {

namespace {

constexpr const char* kUsage =
    "Usage: tarvo-studio [--help | --version]\n"
    "\n"
    "Tarvo Studio shows the connected Kivo470 and Kivo480 USB dongles and the Parlon2,\n"
    "Parlon3 and Dialon headsets behind them, changes their settings, pairs headsets\n"
    "with a dongle and updates their firmware and voice-prompt language packs.\n"
    "\n"
    "Started without an option it opens its window in the graphical session (X11 or\n"
    "Wayland); a second start brings the running window to the front.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Qt takes its own options, such as -platform <name> and -display <display>;\n"
    "any other argument is ignored. See tarvo-studio(1).\n";

} // namespace

std::optional<int> answerInformationOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("Tarvo Studio %s (build %s)\n", BuildInfo::kShortVersion, BuildInfo::kBuildNumber);
        } else {
            continue;
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

} // namespace CommandLine

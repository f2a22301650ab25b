#pragma once
#include <optional>

// The two options the application answers itself, without a display and before anything starts:
// --help prints the usage and --version the version, on standard output. The first of the two given
// is answered. Every other argument is left to Qt, which takes its own options (-platform, -display)
// and leaves the rest unread.
namespace CommandLine {

// The exit status when `argv` asks for the help or the version (printed by then), else nothing.
std::optional<int> answerInformationOptions(int argc, char* argv[]);

} // namespace CommandLine

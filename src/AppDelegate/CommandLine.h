#pragma once
#include <QString>
#include <optional>

class QWidget;

// The two options the application answers itself, without a display and before anything starts:
// --help prints the usage and --version the version, on standard output. The first of the two given
// is answered. The window's size option is taken before Qt sees it (below). Every other argument is
// left to Qt, which takes its own options (-platform, -display) and leaves the rest unread.
namespace CommandLine {

// The exit status when `argv` asks for the help or the version (printed by then; 1, said on
// standard error, when standard output did not take it: a full device, a closed pipe), else nothing.
std::optional<int> answerInformationOptions(int argc, char* argv[]);

// X11's window geometry "[<width>x<height>][{+-}<x>{+-}<y>]": a size, a place, or both. A place
// with "-" counts from the right or the bottom edge of the screen.
struct WindowGeometry {
    int width = -1;  // -1: not given
    int height = -1;
    std::optional<int> x;
    std::optional<int> y;
    bool fromRight = false;
    bool fromBottom = false;
    bool operator==(const WindowGeometry&) const = default;

    // The geometry `text` spells, or nothing when it spells none.
    static std::optional<WindowGeometry> parse(const QString& text);
    // The line that says `text` is not read as a geometry, `text` whole: the user's own words, for
    // where the program was started (sayWhereStarted).
    static QString refusal(const QString& text);
    // The same line as the run log keeps it: `text` by its kind and length only.
    static QString refusalForLog(const QString& text);
    // Sizes the top-level `window` (within its least and greatest size) and places it on its screen.
    void applyTo(QWidget& window) const;
};

// Says "<program>: <line>" at once where the program was started: on the standard error that stood
// before the run's streams were captured (PrintedOutput::originalStream), whole, unmasked and not in
// the run log. What the user typed is shown back to them there, not kept.
void sayWhereStarted(const char* program, const QString& line);
// When `text` (the window's size option) is given and spells no geometry, says so where the program
// was started (sayWhereStarted); the run log gets the line's shape once the window is made.
void sayWhenNoGeometry(const char* program, const QString& text);

// Takes "-geometry <geometry>" (also "--geometry" and Qt's "-qwindowgeometry") out of `argv`,
// shortening it. Left in, Qt would give it to the first window shown, which with a tray is the tray
// icon's, not the application's window. The last one given counts; empty when none is given.
QString takeWindowGeometry(int& argc, char* argv[]);

} // namespace CommandLine

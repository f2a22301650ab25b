#pragma once
#include <QString>

namespace Platform {

// Qt aborts when none of the display plugins it tries finds something to connect to, telling the
// user to reinstall. Called before the application object is made, with the program's arguments
// as Qt will read them: started from a text console, over ssh without forwarding, or where the
// session asks for a plugin that is not installed, this answers the one line to tell the user
// instead; where the environment asks for a plugin that cannot work but an X display opens, it
// points Qt at that display (QT_QPA_PLATFORM) and answers the empty text, as it does whenever Qt
// can start.
QString displayRefusal(int argc, char* argv[]);

// Asked once Qt could not connect after all, as the application object is made: why none of the
// displays Qt tries can be opened now (the display went away since displayRefusal found it), or the
// empty text when one still opens (then something else stopped Qt). Only connects; loads nothing.
QString displayGoneSince(int argc, char* argv[]);

// From here until PrintedOutput::setDisplayGoneCheck(nullptr) (once the application object is
// made), Qt's abort for want of a display plugin that could start is answered with the line
// "<program>: the display went away while the application starts (<why>)" on standard error and
// status 1, where displayGoneSince says why, or "Qt could not connect to it" where Qt said so and the
// display opens again by now (a server restarted in its place).
void answerDisplayGoneAsQtConnects(const char* program, int argc, char* argv[]);

} // namespace Platform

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

} // namespace Platform

#pragma once
#include <QString>

// A developer line outside the logger, as the platform's console log writes it: "<function>
// [Line <n>] <text>" to standard error (the run's log file once it is redirected) and to the
// system log. For start-up and resource problems met before, or beneath, the logger.
void consoleLog(const char* function, int line, const QString& text);

#define TARVO_CONSOLE_LOG(text) consoleLog(__func__, __LINE__, (text))

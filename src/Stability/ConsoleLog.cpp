/*
 * Builds one UTF-8 line and sends the same bytes to standard error, then to the system log.
 */
#include "Stability/ConsoleLog.h"

#include "Platform/Syslog.h"

#include <cstdio>

void consoleLog(const char* function, int line, const QString& text) {
    // The number is filled in before name and text are joined, so a "%2" in either stays as
    // written.
    const QByteArray utf8 =
        (QString::fromUtf8(function ? function : "") + QStringLiteral(" [Line %1] ").arg(line) + text).toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
    std::fflush(stderr);
    Platform::Syslog::write(Platform::Syslog::Priority::Error, utf8);
}

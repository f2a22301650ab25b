#pragma once
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"

#include <QString>
#include <cstdio>
#include <unistd.h>

// Keeps the test program's own standard output and error while it lives: RunLog::start redirects
// them into a run log. At its end what was printed is in that log, the recording has ended (Qt's
// messages print again), the streams are back, and the logger writes to no file.
class KeptStandardStreams {
public:
    KeptStandardStreams() : m_out(::dup(STDOUT_FILENO)), m_err(::dup(STDERR_FILENO)) {}
    ~KeptStandardStreams() {
        Logger::flush();
        PrintedOutput::stop();
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_err, STDERR_FILENO);
        ::close(m_out);
        ::close(m_err);
        Logger::setLogFilePath(QString());
    }
    KeptStandardStreams(const KeptStandardStreams&) = delete;
    KeptStandardStreams& operator=(const KeptStandardStreams&) = delete;

private:
    int m_out;
    int m_err;
};

#pragma once
#include "GaiaOTA/Logger/GaiaLogHandlerProtocol.h"
#include "GaiaOTA/Logger/GaiaLoggerLevel.h"

#include <QString>
#include <memory>
#include <source_location>
#include <vector>

// The log sink of the upgrade engine and its updaters. Set up (level, handlers) before an upgrade
// runs: it takes no lock, and the DFU sequences log from their own turns of the main queue only.
class GaiaLogger {
public:
    static GaiaLogger& shared();

    GaiaLoggerLevel logLevel() const { return m_logLevel; }
    void setLogLevel(GaiaLoggerLevel level) { m_logLevel = level; }
    const std::vector<std::shared_ptr<GaiaLogHandlerProtocol>>& handlers() const { return m_handlers; }

    void registerHandler(std::shared_ptr<GaiaLogHandlerProtocol> handler);
    // Handlers, when registered, take the line; otherwise it is formatted with the time
    // ("HH:mm:ss.SSSS"), file name, line and function and goes to the application's print function.
    void log(GaiaLoggerLevel level, const QString& message, const QString& file, int line, const QString& function);
    // False when a line of `level` would be dropped anyway: callers skip building costly texts.
    bool wouldLog(GaiaLoggerLevel level) const;
    // Removes every handler and restores the `low` threshold (tests).
    void reset();

    // The time-of-day stamp of a line.
    static QString formatTime();

private:
    GaiaLogger() = default;
    GaiaLoggerLevel m_logLevel = GaiaLoggerLevel::low;
    std::vector<std::shared_ptr<GaiaLogHandlerProtocol>> m_handlers;
};

// Logs through GaiaLogger::shared() with the caller's file, line and function.
void LOG(GaiaLoggerLevel level, const QString& message, const std::source_location& loc = std::source_location::current());

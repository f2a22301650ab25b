/*
 * Filters the upgrade engine's log lines by level, then hands them to the registered handlers or,
 * when there are none, to the application's print function. LOG is the usual entry: it asks
 * wouldLog first and calls log only if the line has somewhere to go. The threshold and handler
 * list live in the one shared instance.
 */
#include "GaiaOTA/Logger/GaiaLogger.h"

#include "Stability/CallSiteNames.h"
#include "Stability/Logger.h"

#include <QFileInfo>
#include <chrono>
#include <ctime>

GaiaLogger& GaiaLogger::shared() {
    static GaiaLogger logger;
    return logger;
}

void GaiaLogger::registerHandler(std::shared_ptr<GaiaLogHandlerProtocol> handler) {
    // A null handler is ignored, so log can call each entry unchecked. Registering one handler
    // twice delivers each line twice.
    if (handler) m_handlers.push_back(std::move(handler));
}

void GaiaLogger::reset() {
    m_handlers.clear();
    m_logLevel = GaiaLoggerLevel::low;
}

bool GaiaLogger::wouldLog(GaiaLoggerLevel level) const {
    if (static_cast<int>(level) < static_cast<int>(m_logLevel)) return false;
    if (!m_handlers.empty()) return true;
    // print() hands the line to the application logger at info level when it is enabled (and
    // writes to standard output when it is not).
    return !Logger::share().enable() || Logger::isLogging(LogLevel::info);
}

QString GaiaLogger::formatTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Leaves 0 to 9999, which fits the four padded digits: 123456 microseconds into the second
    // gives 1234.
    const auto tenthsOfMs = duration_cast<microseconds>(now.time_since_epoch()).count() % 1'000'000 / 100;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(local.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(local.tm_min, 2, 10, QLatin1Char('0'))
        .arg(local.tm_sec, 2, 10, QLatin1Char('0'))
        .arg(static_cast<int>(tenthsOfMs), 4, 10, QLatin1Char('0'));
}

void GaiaLogger::log(GaiaLoggerLevel level, const QString& message, const QString& file, int line,
                     const QString& function) {
    if (static_cast<int>(level) < static_cast<int>(m_logLevel)) return;
    if (!m_handlers.empty()) {
        // A handler must not register or reset handlers from logMessage: changing the vector
        // invalidates this loop.
        for (const auto& handler : m_handlers) handler->logMessage(level, message, file, line, function);
        return;
    }
    if (!wouldLog(level)) return;
    print(formatTime() + QLatin1Char(' ') + QFileInfo(file).fileName() + QLatin1Char(':') + QString::number(line) +
          QLatin1Char(' ') + function + QStringLiteral(": ") + message);
}

void LOG(GaiaLoggerLevel level, const QString& message, const std::source_location& loc) {
    GaiaLogger& logger = GaiaLogger::shared();
    if (!logger.wouldLog(level)) return;
    logger.log(level, message, CallSiteNames::filePath(loc.file_name()), static_cast<int>(loc.line()),
               CallSiteNames::shortFunctionName(loc.function_name()));
}

#pragma once
#include "GaiaOTA/Logger/GaiaLoggerLevel.h"

#include <QString>

// A sink that takes the engine's log lines instead of the application's print function.
class GaiaLogHandlerProtocol {
public:
    virtual ~GaiaLogHandlerProtocol() = default;
    virtual void logMessage(GaiaLoggerLevel level, const QString& message, const QString& file, int line,
                            const QString& function) = 0;
};

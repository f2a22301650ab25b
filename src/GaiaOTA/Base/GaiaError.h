#pragma once
#include <QString>

// Failure of a device connection (the reason of GaiaDeviceState's `failed`). No operation of the
// upgrade engine raises it.
struct GaiaError {
    enum class Kind { systemError, writeToDeviceTimedOut, deviceVersionCouldNotBeDetermined, transportSetupFailed };
    Kind kind = Kind::systemError;
    // The underlying error of `systemError`, as text.
    QString systemError;

    bool operator==(const GaiaError&) const = default;
};

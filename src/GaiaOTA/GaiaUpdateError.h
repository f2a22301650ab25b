#pragma once
#include <QString>
#include <QtGlobal>

// Why an upgrade was aborted; carried inside UpdateState.
struct GaiaUpdateError {
    enum class Kind {
        deviceError,        // `description`: the device's status text
        unknownDeviceError, // `code`: a status byte outside UpdateResponseCodes
        invalidParameters,
        unexpectedCommand,
        invalidDataRequest,
        updateCancelledByUser,
        connectFailed,
        startFailed,
    };

    Kind kind = Kind::invalidParameters;
    QString description;
    quint8 code = 0;

    static GaiaUpdateError deviceError(QString description) { return {Kind::deviceError, std::move(description), 0}; }
    static GaiaUpdateError unknownDeviceError(quint8 code) { return {Kind::unknownDeviceError, {}, code}; }
    static GaiaUpdateError of(Kind kind) { return {kind, {}, 0}; }

    // The text shown to the user (localised, except the device's own description and the number format).
    QString userVisibleName() const;

    bool operator==(const GaiaUpdateError&) const = default;
};

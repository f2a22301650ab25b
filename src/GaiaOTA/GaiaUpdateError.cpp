/*
 * Turns the kind of an upgrade error into text for the user: the device's own words pass
 * unchanged, an unknown status shows its number, and the other kinds have localised sentences.
 */
#include "GaiaOTA/GaiaUpdateError.h"

#include "Extensions/StringLocalizable.h"

#include <QLocale>

QString GaiaUpdateError::userVisibleName() const {
    switch (kind) {
    case Kind::deviceError:
        return description;
    case Kind::unknownDeviceError:
        // The format itself is not a localisation key; only the number follows the locale.
        return QStringLiteral("Unknown error code %1").arg(QLocale().toString(static_cast<int>(code)));
    case Kind::invalidParameters:
        return localizable(QStringLiteral("Invalid parameters"));
    case Kind::unexpectedCommand:
        return localizable(QStringLiteral("Unexpected command received"));
    case Kind::invalidDataRequest:
        return localizable(QStringLiteral("Invalid data request exceeds update file bounds"));
    case Kind::updateCancelledByUser:
        return localizable(QStringLiteral("User cancelled update"));
    case Kind::connectFailed:
        return localizable(QStringLiteral("Cannot connect for Update"));
    case Kind::startFailed:
        return localizable(QStringLiteral("Cannot start update"));
    }
    // Reached only if `kind` holds a value outside the enum; without a default case, compilers can
    // warn about an unhandled new kind.
    return QString();
}

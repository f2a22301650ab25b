/*
 * Tells whether a command number belongs to the upgrade by asking the updater's own classifiers in
 * turn until one matches.
 */
#include "GaiaOTA/GaiaDeviceUpdaterProtocol.h"

bool GaiaDeviceUpdaterProtocol::isUpgradeCommand(quint16 command) const {
    return isUpgradeConnectCommand(command) || isUpgradeDisconnectCommand(command) ||
           isUpgradeControlCommand(command) || isRegisterNotificationCommand(command) ||
           isGetNotificationCommand(command) || isCancelNotificationCommand(command) ||
           isEventNotificationCommand(command);
}

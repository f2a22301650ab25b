/*
 * Keeps the notification's fixed default name and its current name, a function-local static that
 * callers can reassign.
 */
#include "GaiaOTA/GaiaDeviceUpdaterPluginNotification.h"

const QString GaiaDeviceUpdaterPluginNotification::defaultName = QStringLiteral("GaiaDeviceUpdaterPluginNotification");

QString& GaiaDeviceUpdaterPluginNotification::nameStorage() {
    static QString name = QStringLiteral("GaiaDeviceUpdaterPluginNotification");
    return name;
}

#pragma once
#include <QPixmap>
#include <QSize>
#include <QString>

class DeviceProtocol;

// Pictures of the pairing screens: a named picture, and a device's picture with a drawn stand-in
// (outline and name) while the device's own artwork is not among the application's pictures.
struct PairingPicture {
    static QPixmap image(const QString& name, QSize size);
    static QPixmap devicePicture(const DeviceProtocol& device, QSize size);
};

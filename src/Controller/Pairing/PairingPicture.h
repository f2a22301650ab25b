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
    // The product a picture of a device's name spells ("Kivo480" for "KIVO480_name", "Parlon3" for
    // "Parlon3_name2"): what the picture reads as for assistive technologies, on a pairing card as
    // on the device's tile. Empty for any other picture.
    static QString spelledProduct(const QString& namePicture);
};

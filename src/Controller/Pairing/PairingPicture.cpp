/*
 * Supplies the pixmaps of the pairing screens. devicePicture() first asks image() for the device's
 * own artwork and, when that comes back null, paints a headset or USB stick in its place.
 * spelledProduct() stands apart and works on a picture's name alone.
 */
#include "Controller/Pairing/PairingPicture.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "DeviceCenter/Device/DeviceProtocol.h"
#include "Extensions/ImageAssets.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

QPixmap PairingPicture::image(const QString& name, QSize size) {
    if (name.isEmpty() || !ImageAssets::contains(name)) return {};
    return ImageAssets::image(name, size);
}

// The match is a case-insensitive prefix, and the list's own spelling is returned. No product here
// is a prefix of another, so their order does not matter.
QString PairingPicture::spelledProduct(const QString& namePicture) {
    static const QStringList products{QStringLiteral("Dialon"), QStringLiteral("Parlon2"), QStringLiteral("Parlon3"),
                                      QStringLiteral("Kivo470"), QStringLiteral("Kivo480")};
    for (const QString& product : products) {
        if (namePicture.startsWith(product, Qt::CaseInsensitive)) return product;
    }
    return {};
}

QPixmap PairingPicture::devicePicture(const DeviceProtocol& device, QSize size) {
    QPixmap own = image(device.deviceImage(), size);
    if (!own.isNull()) return own;
    const qreal ratio = 2.0;
    // A size of 100 x 100 gives 200 x 200 pixels; with the ratio set before painting starts, the
    // coordinates below stay in the 100 x 100 space.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(8, 8, size.width() - 16, size.height() - 16);
    painter.setPen(QPen(NSColor::_9A9A9A(), 2));
    if (device.deviceClassType() == DeviceClassType::headset) {
        // A headband over two ear cups.
        QPainterPath band;
        band.moveTo(box.left() + 14, box.center().y() + 6);
        band.cubicTo(box.left() + 14, box.top() - 4, box.right() - 14, box.top() - 4, box.right() - 14, box.center().y() + 6);
        painter.drawPath(band);
        painter.setBrush(NSColor::_4A4A4A());
        painter.drawRoundedRect(QRectF(box.left() + 4, box.center().y(), 22, 34), 8, 8);
        painter.drawRoundedRect(QRectF(box.right() - 26, box.center().y(), 22, 34), 8, 8);
    } else {
        // A USB stick.
        painter.setBrush(NSColor::_4A4A4A());
        // Fixed lengths, not scaled to the size: at 100 x 100 the box runs from 8 to 92 and the
        // body from 30 to 92, down to its lower edge.
        const QRectF body(box.center().x() - 18, box.top() + 22, 36, 62);
        painter.drawRoundedRect(body, 6, 6);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(body.center().x() - 10, body.top() - 18, 20, 18));
        painter.setBrush(NSColor::_FF7A3D());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(body.center().x(), body.bottom() - 12), 3, 3);
    }
    return pixmap;
}

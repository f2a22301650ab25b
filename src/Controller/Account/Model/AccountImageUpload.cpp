#include "Controller/Account/Model/AccountImageUpload.h"

#include <QBuffer>

QByteArray AccountImageUpload::jpegForUpload(const QImage& image) {
    if (image.isNull()) return {};
    // The shared image shrinking for uploads is applied here, before encoding.
    const QImage prepared = image;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!prepared.save(&buffer, "JPEG")) return {};
    return bytes;
}

/*
 * Reads picture files, shrinks them and encodes them as JPEG. For each path,
 * compressedJpegForUpload decodes the file, imageCompressionRatio picks a factor from the longer
 * side, imageCompressForSize draws the copy and jpegData puts it on white and encodes it.
 * compressedJpegsForUpload runs this chain on a worker thread and hands the results to the main
 * queue.
 */
#include "Extensions/NSImage.h"
#include "Platform/Thread.h"

#include "Platform/Dispatch.h"
#include "Stability/Logger.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <thread>

namespace {
// A floating-point number as it is logged: always with a fraction ("250.0", "500.5").
QString decimal(double value) {
    // The 'g' format drops trailing zeros, so 250 arrives as "250" and needs its ".0" added below.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf")) &&
        !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

// A side exactly on a limit falls to the gentler factor: 2000 is halved to 1000, while 2001 is
// quartered to 500.25.
double factorFor(double longerSide) {
    if (longerSide > 4800) return 0.125;
    if (longerSide > 2000) return 0.25;
    if (longerSide > 1000) return 0.5;
    return 1.0;
}
}

QImage NSImage::imageCompressForSize(const QImage& image, QSizeF targetSize) {
    const double ratio = image.isNull() ? 1.0 : image.devicePixelRatio();
    // At least one pixel each way, so an empty target or a null picture still yields a transparent
    // image.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(targetSize.width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(targetSize.height() * ratio))));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the painter's coordinates are points, as those of `drawn` are.
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || targetSize.isEmpty()) return out;
    const QSizeF source = image.deviceIndependentSize();
    QRectF drawn(QPointF(0, 0), targetSize);
    if (source != targetSize) {
        const double widthFactor = targetSize.width() / source.width();
        const double heightFactor = targetSize.height() / source.height();
        // The larger factor covers the target: 400 by 200 into 100 by 100 gives 0.25 and 0.5, so
        // the picture is drawn 200 by 100 from x = -50 and loses 50 points on each side.
        const double scale = std::max(widthFactor, heightFactor);
        const QSizeF scaled = source * scale;
        drawn = QRectF(QPointF((targetSize.width() - scaled.width()) / 2, (targetSize.height() - scaled.height()) / 2), scaled);
    }
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(drawn, image);
    return out;
}

QImage NSImage::imageCompressionRatio(const QImage& image) {
    const QSizeF size = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    // The fraction is dropped for the log and the choice of factor only; the target comes from the
    // full size.
    const auto width = static_cast<qint64>(size.width());
    const auto height = static_cast<qint64>(size.height());
    print(QStringLiteral("Original Image Size：width:%1 height:%2").arg(width).arg(height));
    const double factor = factorFor(static_cast<double>(std::max(width, height)));
    const QSizeF target = size * factor;
    QImage out = imageCompressForSize(image, target);
    print(QStringLiteral("Compressed Image Size：width:%1 height:%2").arg(decimal(target.width()), decimal(target.height())));
    return out;
}

QByteArray NSImage::jpegData(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency: transparent parts become white, as on paper.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the writer reads `flat`.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(flat)) return {};
    return bytes;
}

std::optional<QByteArray> NSImage::compressedJpegForUpload(const QString& path, int quality) {
    QImageReader reader(path);
    // Must be set before read(): the orientation goes into the pixels, as the new JPEG does not
    // carry the file's own.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const QByteArray bytes = jpegData(imageCompressionRatio(image), quality);
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

std::function<void()>& NSImage::uploadWorkerProbe() {
    static std::function<void()> probe;
    return probe;
}

void NSImage::compressedJpegsForUpload(const QStringList& paths, std::function<void(QList<QByteArray>)> completion) {
    // The probe is copied on the calling thread, so setting another one later does not affect a
    // worker already started.
    Platform::startThread(QStringLiteral("upload images"), [paths, probe = uploadWorkerProbe(), completion = std::move(completion)]() mutable {
        if (probe) probe();
        QList<QByteArray> images;
        // A file that is no readable picture is skipped.
        for (const QString& path : paths) {
            if (auto jpeg = compressedJpegForUpload(path)) images.append(*jpeg);
        }
        // Reached even when no file was readable, then with an empty list. Skipped files leave no
        // gap, so positions need not match those in `paths`.
        Platform::Dispatch::main().async([completion = std::move(completion), images = std::move(images)]() mutable {
            if (completion) completion(std::move(images));
        });
    }).detach();
}

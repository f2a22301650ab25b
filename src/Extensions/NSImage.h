#pragma once
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

// Shrinking pictures before they are uploaded (feedback screenshots). Sizes are in points: a
// picture's pixels divided by its device pixel ratio.
struct NSImage {
    // A smaller copy for upload: the longer side decides the factor (above 4800 points one eighth,
    // above 2000 a quarter, above 1000 a half, else the same size), both sides scaled alike. Logs the
    // size before and after.
    static QImage imageCompressionRatio(const QImage& image);
    // A new picture of exactly `targetSize` points covered by `image`, scaled uniformly and centred;
    // what overflows is cut off evenly on both sides. A fractional size is rounded to whole pixels.
    static QImage imageCompressForSize(const QImage& image, QSizeF targetSize);
    // The bytes sent for one attached picture: the file read as an image (its orientation applied),
    // shrunk as above and encoded as JPEG; none when the file is no readable picture.
    static std::optional<QByteArray> compressedJpegForUpload(const QString& path, int quality = 85);
    // The same for several files, read, shrunk and encoded on a worker thread (a large picture takes
    // seconds); `completion` receives the bytes of the readable files, in order, on the main thread.
    static void compressedJpegsForUpload(const QStringList& paths, std::function<void(QList<QByteArray>)> completion);
    static QByteArray jpegData(const QImage& image, int quality = 85);

private:
    // Called on the worker thread of compressedJpegsForUpload before it reads the files; tests set it
    // to see where the work runs, or hold the work there.
    friend struct TestAccess;
    static std::function<void()>& uploadWorkerProbe();
};

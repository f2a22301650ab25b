/*
 * Checks how pictures are shrunk for upload, how they are cropped to a given size, and how a
 * scroll area is brought to its top. The shrinking is seen both in the resulting pixels and in the
 * two log lines it writes, which InfoCapture collects from the shared Logger. The file test runs
 * the same reduction from a picture on disk through to the JPEG bytes.
 */
#include "Extensions/NSImage.h"
#include "Extensions/NSScrollView.h"
#include "Stability/Logger.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Collects each log entry for as long as it lives. The closure holds this, so the destructor must
// take it out of the Logger, which outlives the capture. It puts back null rather than an earlier
// closure, so captures cannot be nested.
struct InfoCapture {
    QStringList lines;
    InfoCapture() {
        Logger::share().setStoreClosure([this](const LogEntity& e) { lines.append(e.content); });
    }
    ~InfoCapture() { Logger::share().setStoreClosure(nullptr); }
};

// A new QImage holds undefined pixels until it is filled.
QImage filled(QSize size, QColor colour = Qt::blue) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}
}

TEST(NSImage, LongerSideDecidesTheUploadFactor) {
    struct Case {
        QSize source;
        QSize pixels;
        const char* logged;
    };
    // A longer side up to 1000 stays as it is, 1001 to 2000 is halved, 2001 is quartered and 6000
    // is divided by eight. The log gives the exact size and the picture the rounded one: 1001 / 2
    // is logged as 500.5 and becomes 501 pixels, while 2001 / 4 is logged as 500.25 and becomes
    // 500.
    const Case cases[] = {
        {QSize(6000, 3000), QSize(750, 375), "750.0 height:375.0"},
        {QSize(4800, 100), QSize(1200, 25), "1200.0 height:25.0"},
        {QSize(2001, 2001), QSize(500, 500), "500.25 height:500.25"},
        {QSize(2000, 600), QSize(1000, 300), "1000.0 height:300.0"},
        {QSize(1001, 10), QSize(501, 5), "500.5 height:5.0"},
        {QSize(1000, 800), QSize(1000, 800), "1000.0 height:800.0"},
        {QSize(300, 1200), QSize(150, 600), "150.0 height:600.0"},
    };
    for (const Case& c : cases) {
        InfoCapture log;
        const QImage out = NSImage::imageCompressionRatio(filled(c.source));
        EXPECT_EQ(out.size(), c.pixels) << c.source.width();
        // One call must log exactly two entries; the check also guards the indexing below.
        ASSERT_EQ(log.lines.size(), 2);
        EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Original Image Size：width:%1 height:%2").arg(c.source.width()).arg(c.source.height())))
            << log.lines[0].toStdString();
        EXPECT_TRUE(log.lines[1].contains(QStringLiteral("Compressed Image Size：width:") + QString::fromUtf8(c.logged)))
            << log.lines[1].toStdString();
    }
}

TEST(NSImage, SizesAreInPointsNotPixels) {
    QImage retina = filled(QSize(4400, 2400));
    retina.setDevicePixelRatio(2.0);  // 2200 x 1200 points: a quarter
    const QImage out = NSImage::imageCompressionRatio(retina);
    // deviceIndependentSize divides the pixels by the picture's own ratio, so the expected size
    // holds whatever ratio the result carries.
    EXPECT_EQ(out.deviceIndependentSize(), QSizeF(550, 300));
}

TEST(NSImage, OtherAspectRatioIsCoveredAndCroppedEvenly) {
    // A wide picture: red bands at both ends that a square target must cut off equally.
    QImage wide = filled(QSize(300, 100), Qt::green);
    // Paints columns 0 to 99 and, mirrored, 200 to 299, which leaves exactly the middle 100 green.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            wide.setPixelColor(x, y, Qt::red);
            wide.setPixelColor(299 - x, y, Qt::red);
        }
    // Covering 50 x 50 takes the larger factor, 100 to 50, which makes 150 x 50. Cutting 50
    // columns from each side leaves just the green middle, so a crop a few pixels off centre would
    // show red at x = 2 or x = 47.
    const QImage square = NSImage::imageCompressForSize(wide, QSizeF(50, 50));
    EXPECT_EQ(square.size(), QSize(50, 50));
    EXPECT_EQ(square.pixelColor(25, 25), QColor(Qt::green));
    EXPECT_EQ(square.pixelColor(2, 25), QColor(Qt::green));  // the red ends fell outside
    EXPECT_EQ(square.pixelColor(47, 25), QColor(Qt::green));
    EXPECT_EQ(square.pixelColor(25, 0).alpha(), 255);       // covered completely

    // With the target equal to the source nothing is cropped, so the red end is still there.
    const QImage same = NSImage::imageCompressForSize(wide, QSizeF(300, 100));
    EXPECT_EQ(same.pixelColor(1, 50), QColor(Qt::red));
    EXPECT_TRUE(NSImage::imageCompressForSize(QImage(), QSizeF(10, 10)).pixelColor(5, 5).alpha() == 0);
}

TEST(NSImage, UploadBytesAreAShrunkJpegAndUnreadableFilesGiveNone) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("screenshot.png"));
    ASSERT_TRUE(filled(QSize(2400, 1200), Qt::darkCyan).save(big));
    const auto bytes = NSImage::compressedJpegForUpload(big);
    ASSERT_TRUE(bytes.has_value());
    QBuffer buffer;
    buffer.setData(*bytes);
    // QImageReader opens the buffer itself and tells the format from the bytes, as there is no
    // file name to go by.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(600, 300));

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing flushes the written bytes to disk before the file is read back.
    file.close();
    EXPECT_FALSE(NSImage::compressedJpegForUpload(broken).has_value());
    EXPECT_FALSE(NSImage::compressedJpegForUpload(dir.filePath(QStringLiteral("missing.png"))).has_value());
}

TEST(NSScrollView, ScrollToTopShowsTheDocumentsTopEdge) {
    QScrollArea area;
    area.resize(200, 100);
    NSScrollView::scrollToTop(&area);  // no document: nothing happens
    NSScrollView::scrollToTop(nullptr);

    auto* tall = new QWidget;
    tall->resize(400, 600);
    // The area takes ownership of the widget, so the test does not delete it.
    area.setWidget(tall);
    area.show();
    // The scroll bars get their ranges once the shown area is laid out; without a range, the
    // checks for 0 below would prove nothing.
    QApplication::processEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum());
    ASSERT_GT(area.verticalScrollBar()->value(), 0);
    NSScrollView::scrollToTop(&area);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(tall->mapTo(&area, QPoint(0, 0)).y(), area.viewport()->mapTo(&area, QPoint(0, 0)).y());

    QScrollArea shortArea;
    shortArea.resize(200, 300);
    // This document is shorter than the viewport, so there is nothing to scroll and only the
    // alignment decides its place. Centred, its top would sit near 125; scrollToTop has to change
    // the vertical part and leave the horizontal one alone.
    shortArea.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* shortDoc = new QWidget;
    shortDoc->resize(100, 50);
    shortArea.setWidget(shortDoc);
    shortArea.show();
    NSScrollView::scrollToTop(&shortArea);
    QApplication::processEvents();
    EXPECT_EQ(shortDoc->geometry().top(), 0);  // pinned to the top, not centred
    EXPECT_EQ(shortArea.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

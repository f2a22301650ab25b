#include "Components/ImageCollectionItem.h"

#include "AppStyle/NSColor.h"
#include "Extensions/ImageAssets.h"
#include "common/View/TarvoView.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

ImageCollectionItem::ImageCollectionItem(QWidget* parent)
    : QWidget(parent), m_tarvoView(new TarvoView(this)), m_thumbnailImageView(new QLabel(this)), m_deleteButton(new QWidget(this)) {
    setFixedSize(64, 64);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, NSColor::_2F2F2F());
    setPalette(palette);
    m_tarvoView->setGeometry(0, 6, 58, 58);
    m_thumbnailImageView->setGeometry(0, 6, 58, 58);
    m_thumbnailImageView->setAlignment(Qt::AlignCenter);
    m_thumbnailImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge sits over the thumbnail's top-right corner: (46, 46) from the tile's bottom-left.
    m_deleteButton->setGeometry(46, 64 - 46 - 16, 16, 16);
    auto* badge = new QLabel(m_deleteButton);
    badge->setGeometry(0, 0, 16, 16);
    badge->setScaledContents(true);
    badge->setPixmap(ImageAssets::image(QStringLiteral("delete_img_icon"), QSize(16, 16)));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deleteButton->installEventFilter(this);
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    m_deleteButton->hide();
    m_deleteButton->raise();
    connect(m_tarvoView, &TarvoView::mouseEntered, this, &ImageCollectionItem::mouseEntered);
    connect(m_tarvoView, &TarvoView::mouseExited, this, &ImageCollectionItem::mouseExited);
    applyThumbnailStyle(NSColor::_2F2F2F());
}

void ImageCollectionItem::applyThumbnailStyle(const QColor& background) {
    m_background = background;
    m_thumbnailImageView->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; border: %2px solid %3; }")
                                            .arg(background.name(QColor::HexArgb))
                                            .arg(m_borderWidth)
                                            .arg(NSColor::_9A9A9A().name()));
}

bool ImageCollectionItem::hasThumbnail() const { return !m_thumbnailImageView->pixmap().isNull(); }

QPixmap ImageCollectionItem::scaleAndCropImage(const QImage& image, QSize size) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || size.isEmpty()) return {};
    const QSize target = size * 2;
    QImage bitmap(target, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    const double scale = std::max(double(target.width()) / image.width(), double(target.height()) / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QPointF origin((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(origin, drawn), image);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(bitmap);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

void ImageCollectionItem::setImage(const QUrl& url) {
    applyThumbnailStyle(NSColor::_212121());
    m_thumbnailImageView->setGeometry(0, 6, 58, 58);
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A reused tile must never keep its previous picture.
    m_thumbnailImageView->setPixmap(scaleAndCropImage(image, QSize(58, 58)));
    m_deleteButton->hide();
    m_isAddButton = false;
}

void ImageCollectionItem::setAddButton() {
    m_thumbnailImageView->setPixmap(ImageAssets::image(QStringLiteral("select_img_add_icon")));
    applyThumbnailStyle(NSColor::_2F2F2F());
    m_deleteButton->hide();
    m_isAddButton = true;
}

void ImageCollectionItem::mouseEntered() {
    if (m_isAddButton) return;
    m_deleteButton->show();
    m_borderWidth = 1;
    applyThumbnailStyle(m_background);
}

void ImageCollectionItem::mouseExited() {
    m_deleteButton->hide();
    m_borderWidth = 0;
    applyThumbnailStyle(m_background);
}

void ImageCollectionItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onItemClick) onItemClick();
}

bool ImageCollectionItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_deleteButton && event->type() == QEvent::MouseButtonRelease) {
        if (onDelete) onDelete();
        return true;
    }
    if (watched == m_deleteButton && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}

#include "Components/ImageCollectionItem.h"

#include "Extensions/ViewAccessibility.h"

#include "AppStyle/NSColor.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "common/View/TarvoView.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kThumbnailTop = 6;
constexpr int kThumbnailSide = 58;
constexpr double kCornerRadius = 6;
// Over the thumbnail's top-right corner, inside the 58-point tile.
const QRect kBadge(kThumbnailSide - 16, 2, 16, 16);

// The thumbnail: its background, the picture clipped to the rounded corners, and the hover border
// drawn over both.
class RoundedThumbnail : public QLabel {
public:
    using QLabel::QLabel;
    QColor background;
    int borderWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, background);
        const QPixmap picture = pixmap();
        if (!picture.isNull()) {
            painter.save();
            painter.setClipPath(shape);
            const QSizeF size = picture.deviceIndependentSize();
            painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), picture,
                               QRectF(picture.rect()));
            painter.restore();
        }
        if (borderWidth > 0) {
            const double half = borderWidth / 2.0;
            painter.setPen(QPen(NSColor::_9A9A9A(), borderWidth));
            painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius - half, kCornerRadius - half);
        }
    }
};
}

ImageCollectionItem::ImageCollectionItem(QWidget* parent)
    : QWidget(parent), m_tarvoView(new TarvoView(this)), m_thumbnailImageView(new RoundedThumbnail(this)), m_deleteButton(new QWidget(this)) {
    setFixedSize(58, 64);
    // Every tile, a picture or the add tile, is a button: a picture is previewed when pressed.
    ViewAccessibility::setRole(this, QAccessible::PushButton);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, NSColor::_2F2F2F());
    setPalette(palette);
    m_tarvoView->setGeometry(0, kThumbnailTop, kThumbnailSide, kThumbnailSide);
    m_thumbnailImageView->setGeometry(0, kThumbnailTop, kThumbnailSide, kThumbnailSide);
    m_thumbnailImageView->setAlignment(Qt::AlignCenter);
    m_thumbnailImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deleteButton->setGeometry(kBadge);
    auto* badge = new QLabel(m_deleteButton);
    badge->setGeometry(0, 0, 16, 16);
    badge->setScaledContents(true);
    badge->setPixmap(ImageAssets::image(QStringLiteral("delete_img_icon"), QSize(16, 16)));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deleteButton->installEventFilter(this);
    // The tile is read as a button named by its place; the picture, the view under it and the
    // badge's picture only show it. The badge is a button of the pointer's, named for what it does.
    for (QWidget* decoration : {static_cast<QWidget*>(m_tarvoView), static_cast<QWidget*>(m_thumbnailImageView), static_cast<QWidget*>(badge)})
        ViewAccessibility::setDecorative(decoration);
    ViewAccessibility::setRole(m_deleteButton, QAccessible::PushButton);
    m_deleteButton->setAccessibleName(localizable(QStringLiteral("Delete")));
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    m_deleteButton->hide();
    m_deleteButton->raise();
    // The tile itself is the hover area, cut to the thumbnail and the badge: moving between the
    // two stays inside the tile and sends it no leave. The view under the thumbnail still reports
    // the synthetic enter or exit of a rebuild; an exit counts only when the pointer has left the
    // whole area.
    setMask(hoverRegion());
    connect(m_tarvoView, &TarvoView::mouseEntered, this, &ImageCollectionItem::mouseEntered);
    connect(m_tarvoView, &TarvoView::mouseExited, this, [this] {
        if (!underMouse()) mouseExited();
    });
    applyThumbnailStyle(NSColor::_2F2F2F());
}

QRegion ImageCollectionItem::hoverRegion() const {
    return QRegion(0, kThumbnailTop, kThumbnailSide, kThumbnailSide) + QRegion(kBadge);
}

void ImageCollectionItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void ImageCollectionItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The tile the keyboard is on stays lit.
    if (!hasFocus()) mouseExited();
}

void ImageCollectionItem::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    mouseEntered();
}

void ImageCollectionItem::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!underMouse()) mouseExited();
}

void ImageCollectionItem::applyThumbnailStyle(const QColor& background) {
    m_background = background;
    auto* thumbnail = static_cast<RoundedThumbnail*>(m_thumbnailImageView);
    thumbnail->background = background;
    thumbnail->borderWidth = m_borderWidth;
    thumbnail->update();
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
    m_thumbnailImageView->setGeometry(0, kThumbnailTop, kThumbnailSide, kThumbnailSide);
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A reused tile must never keep its previous picture.
    m_thumbnailImageView->setPixmap(scaleAndCropImage(image, QSize(kThumbnailSide, kThumbnailSide)));
    m_deleteButton->hide();
    m_isAddButton = false;
    // Reached with Tab; a click previews the picture and leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    // A tile reused under a resting pointer or the keyboard (the next picture moved into it after a
    // delete) shows its badge again without waiting for the pointer to move.
    if (underMouse() || hasFocus()) mouseEntered();
}

void ImageCollectionItem::setAddButton() {
    // A picture tile that becomes the add tile under the pointer (its picture was the last one and
    // was just deleted) drops the badge and the hover frame: only pictures carry them. It is the add
    // tile first, so the enter that hiding the badge under the pointer sends it shows nothing again.
    m_isAddButton = true;
    // The add tile is a Tab stop: Space or Return opens the chooser as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(localizable(QStringLiteral("Select image")));
    m_thumbnailImageView->setPixmap(ImageAssets::image(QStringLiteral("select_img_add_icon")));
    m_deleteButton->hide();
    m_borderWidth = 0;
    applyThumbnailStyle(NSColor::_2F2F2F());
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

void ImageCollectionItem::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool remove = !m_isAddButton && (key == Qt::Key_Delete || key == Qt::Key_Backspace);
    if (plain && (press || remove)) {
        event->accept();
        if (event->isAutoRepeat()) return;
        // The action may hand the tile a new one while it runs: a copy runs.
        const std::function<void()> action = press ? onItemClick : onDelete;
        if (action) action();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ImageCollectionItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_deleteButton && event->type() == QEvent::MouseButtonRelease) {
        // Only a release on the badge deletes: a press dragged off it is given up.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_deleteButton->rect().contains(mouse->position().toPoint()) && onDelete) onDelete();
        return true;
    }
    if (watched == m_deleteButton && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}

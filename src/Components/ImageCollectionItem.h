#pragma once
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class TarvoView;

// One tile of the image picker, 58 x 64: a 58 x 58 thumbnail with rounded corners (or the add tile)
// and a delete badge over its top-right corner. Every tile is a Tab stop: Space or Return presses it
// as a click does, and on a picture Delete or BackSpace deletes it as its badge does. The badge and
// the hover frame show while the pointer is over a picture tile, the badge included, so the pointer
// can travel onto the badge and click it, and while the keyboard is on it.
class ImageCollectionItem : public QWidget {
    Q_OBJECT
public:
    explicit ImageCollectionItem(QWidget* parent = nullptr);

    std::function<void()> onDelete;
    std::function<void()> onItemClick;

    // Shows the file's picture; a file that cannot be read, or a picture of zero size, shows the
    // empty thumbnail (never the tile's previous picture).
    void setImage(const QUrl& url);
    void setAddButton();

    bool isAddButton() const { return m_isAddButton; }
    bool hasThumbnail() const;
    QLabel* thumbnailImageView() const { return m_thumbnailImageView; }
    QWidget* deleteButton() const { return m_deleteButton; }
    TarvoView* tarvoView() const { return m_tarvoView; }
    int thumbnailBorderWidth() const { return m_borderWidth; }

    // Fills `size` points (rendered at twice the pixels) with `image` scaled to cover and centred;
    // a null or empty image gives a null pixmap.
    static QPixmap scaleAndCropImage(const QImage& image, QSize size);

    void mouseEntered();
    void mouseExited();

    // Where the pointer counts as over the tile: the thumbnail and the badge.
    QRegion hoverRegion() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyThumbnailStyle(const QColor& background);
    TarvoView* m_tarvoView;
    QLabel* m_thumbnailImageView;
    QWidget* m_deleteButton;
    bool m_isAddButton = false;
    int m_borderWidth = 0;
    QColor m_background;
};

#pragma once
#include <QList>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class ImageCollectionItem;
class QHBoxLayout;
class QLabel;
class QScrollArea;

// Attaches up to five picture files: a wide "Select image" placeholder opens the file chooser; once
// pictures are chosen they show as a row of thumbnails followed by an add tile (while fewer than
// five). Tiles are reused across reloads. Each tile is a Tab stop: a picture ("Screenshot 1", ...)
// is previewed with Space or Return and removed with Delete or BackSpace.
class GQImagePickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 5;
    // Room the picker keeps round its placeholder and its tiles for the keyboard's ring, drawn just
    // outside the control the keyboard is on (KeyboardFocusRing, 3 points): the row, which cuts what
    // lies outside it, reaches this far past the tiles on every side. A holder that lines the tiles up with its other controls
    // gives the picker this much more on each side and below.
    static constexpr int kRingRoom = 3;
    explicit GQImagePickerView(QWidget* parent = nullptr);

    std::function<void(const QList<QUrl>&)> selectedImageChanged;
    // The file chooser: the chosen files in order, or none when cancelled. Unset, the picture
    // chooser (ImageFileDialog, png, jpg, jpeg, tiff and gif files) opens window-modal without
    // blocking the rest of the application; tests inject their own.
    std::function<std::optional<QList<QUrl>>(QWidget* parent)> fileChooser;
    // Shows a preview of the file at an index (defaults to a preview dialog).
    std::function<void(const QList<QUrl>&, int)> previewer;

    QList<QUrl> getSelectedImageURLs() const { return m_imageURLs; }
    void selectImages();

    int numberOfItems() const;
    // Whether the chooser may let one more file be selected, given how many are selected in it now.
    bool panelShouldEnable(int selectedInPanel) const;
    QSize itemSize() const { return m_itemSize; }

    QWidget* collectionView() const;
    QWidget* addButton() const;
    QList<ImageCollectionItem*> visibleItems() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeSelectLabel();
    // Whether the keyboard is on the placeholder or one of the tiles.
    bool holdsKeyboard() const;
    void addImages(const QList<QUrl>& chosen);
    void setupCollectionView();
    void applyVisibility();
    void reloadData();
    void configureItem(ImageCollectionItem* item, int index);
    void showPreview(int index);
    QList<QUrl> m_imageURLs;
    QSize m_itemSize{58, 64};
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QWidget* m_addButton = nullptr;
    QList<ImageCollectionItem*> m_items;
    bool m_chooserByKeyboard = false;
    // The picture to hand the keyboard to again when the window is activated after the chooser.
    QPointer<QWidget> m_keyboardOnActivation;
};

#include "Components/GQImagePickerView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ImageCollectionItem.h"
#include "Components/ImageFileDialog.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {
// The placeholder and the tiles start this far below the picker's top, and are this high.
constexpr int kTop = 4;
constexpr int kRowHeight = 64;
static_assert(GQImagePickerView::kRingRoom <= kTop);

// The wide "Select image" placeholder: a dashed frame with the picture icon above the label. A
// button: the pointer's click, or Space or Return while the keyboard is on it, opens the chooser.
class AddPlaceholder : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QPixmap picture;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(NSColor::_4A4A4A(), 1, Qt::DashLine);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        if (!picture.isNull()) {
            const QSizeF size = picture.deviceIndependentSize();
            painter.drawPixmap(QPointF((width() - size.width()) / 2, 10), picture);
        }
    }
};

// The thumbnail row: no scroll bar over the tiles; the wheel (or a trackpad's sideways swipe)
// scrolls it sideways instead.
class RowScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        auto dominant = [](QPoint p) { return std::abs(p.x()) > std::abs(p.y()) ? p.x() : p.y(); };
        // One notch of a wheel (120) moves about two thirds of a tile.
        const int delta = !pixels.isNull() ? dominant(pixels) : dominant(angle) * 40 / 120;
        QScrollBar* bar = horizontalScrollBar();
        const int before = bar->value();
        bar->setValue(before - delta);
        event->setAccepted(bar->value() != before);
    }
};

// The preview of one chosen picture, in a window of its own over the picker's: the picture and
// Close. Close takes the keyboard once the window is first active; Escape or Close ends the preview
// and the window that asked is active again, its keyboard where it was (on the picture).
class PicturePreview : public QDialog {
public:
    PicturePreview(QWidget* asker, const QUrl& file, bool byKeys) : QDialog(asker), m_byKeys(byKeys) {
        setObjectName(QStringLiteral("picturePreview"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(file.fileName());
        auto* layout = new QVBoxLayout(this);
        auto* picture = new QLabel(this);
        QImageReader reader(file.toLocalFile());
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) picture->setPixmap(QPixmap::fromImage(image.scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        picture->setAccessibleName(windowTitle());
        layout->addWidget(picture);
        m_close = new QPushButton(this);
        m_close->setObjectName(QStringLiteral("picturePreviewClose"));
        LocalizedKey::setLocalizedKey(m_close, QStringLiteral("Close"));
        m_close->setAutoDefault(false);
        m_close->setFocusPolicy(Qt::StrongFocus);
        connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(m_close, 0, Qt::AlignRight);
        connect(this, &QDialog::finished, this, [asker = QPointer<QWidget>(asker), preview = QPointer<QDialog>(this)] {
            // Ended from the preview itself (a key or Close), the asking window takes the keyboard
            // back; ended while another window is in front, that one keeps it.
            const QWidget* active = QApplication::activeWindow();
            if (!asker || (active && active != preview.data())) return;
            QMetaObject::invokeMethod(
                asker, [asker] {
                    if (asker && asker->isVisible() && !asker->isActiveWindow()) asker->activateWindow();
                }, Qt::QueuedConnection);
        });
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && !m_closeGiven) {
            m_closeGiven = true;
            // Moved once the activation has been handled, not inside it.
            QMetaObject::invokeMethod(
                m_close,
                [close = m_close, byKeys = m_byKeys] {
                    if (!close->isVisible() || !close->isActiveWindow()) return;
                    // Given it already by the activation, it is given it again as the keys did.
                    if (close->hasFocus() && byKeys) close->clearFocus();
                    close->setFocus(byKeys ? Qt::TabFocusReason : Qt::PopupFocusReason);
                },
                Qt::QueuedConnection);
        }
        return QDialog::event(event);
    }

private:
    QPushButton* m_close = nullptr;
    const bool m_byKeys;
    bool m_closeGiven = false;
};
}

GQImagePickerView::GQImagePickerView(QWidget* parent) : QWidget(parent) {
    setupCollectionView();
}

void GQImagePickerView::setupCollectionView() {
    m_scrollArea = new RowScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    m_row = new QWidget;
    m_row->setAutoFillBackground(true);
    QPalette palette = m_row->palette();
    palette.setColor(QPalette::Window, NSColor::_2F2F2F());
    m_row->setPalette(palette);
    m_rowLayout = new QHBoxLayout(m_row);
    // Tiles of itemSize, 10 apart, 4 spare at the end; round them the room for the ring.
    m_rowLayout->setContentsMargins(kRingRoom, kRingRoom, std::max(4, kRingRoom), kRingRoom);
    m_rowLayout->setSpacing(10);
    m_rowLayout->addStretch(1);
    m_scrollArea->setWidget(m_row);

    auto* add = new AddPlaceholder(this);
    connect(add, &QAbstractButton::clicked, this, [this] { selectImages(); });
    add->picture = ImageAssets::image(QStringLiteral("select_img_default_button"));
    add->setCursor(Qt::PointingHandCursor);
    add->setFocusPolicy(Qt::StrongFocus);
    m_addButton = add;
    auto* label = new QLabel(localizable(QStringLiteral("Select image")), m_addButton);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    add->setAccessibleName(label->text());
    label->setFont(NSFont::systemFont(10));
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, NSColor::_666666());
    label->setPalette(labelPalette);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("selectImageLabel"));
    // The button is named by its caption: the caption is not read again on its own.
    ViewAccessibility::setDecorative(label);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    m_scrollArea->setFixedHeight(kRowHeight + 2 * kRingRoom);
    m_addButton->setFixedHeight(kRowHeight);
    layout->addWidget(m_scrollArea);
    layout->addWidget(m_addButton);
    layout->addStretch(1);
    applyVisibility();
}

QWidget* GQImagePickerView::collectionView() const { return m_scrollArea; }
QWidget* GQImagePickerView::addButton() const { return m_addButton; }

void GQImagePickerView::applyVisibility() {
    const bool row = !m_imageURLs.isEmpty();
    m_scrollArea->setVisible(row);
    m_addButton->setVisible(!row);
    // The row spans the picker with the ring's room round its tiles; the placeholder lies where the
    // tiles do, the ring round it inside the picker too.
    layout()->setContentsMargins(row ? QMargins(0, kTop - kRingRoom, 0, 0) : QMargins(kRingRoom, kTop, kRingRoom, 0));
    placeSelectLabel();
}

void GQImagePickerView::placeSelectLabel() {
    // 37 points below the placeholder's top, centred, 15 high.
    if (auto* label = m_addButton->findChild<QLabel*>(QStringLiteral("selectImageLabel")))
        label->setGeometry(0, 37, std::max(0, m_addButton->width()), 15);
}

void GQImagePickerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout()->activate();
    placeSelectLabel();
}

int GQImagePickerView::numberOfItems() const {
    return static_cast<int>(m_imageURLs.size()) + (m_imageURLs.size() < kMaxImages ? 1 : 0);
}

bool GQImagePickerView::panelShouldEnable(int selectedInPanel) const {
    return selectedInPanel < kMaxImages - m_imageURLs.size();
}

void GQImagePickerView::selectImages() {
    // Whether a key opened the chooser: the picture it adds then takes the keyboard, with its ring.
    // Opened with the pointer, no ring comes of it.
    m_chooserByKeyboard = KeyboardFocusRing::lastPressByKeys();
    if (!fileChooser) {
        // The chooser answers when it closes; until then only this window waits for it.
        ImageFileDialog::choose(this, kMaxImages - static_cast<int>(m_imageURLs.size()),
                                [self = QPointer(this)](const QList<QUrl>& chosen) {
                                    if (self) self->addImages(chosen);
                                });
        return;
    }
    const std::optional<QList<QUrl>> chosen = fileChooser(this);
    if (chosen) addImages(*chosen);
}

bool GQImagePickerView::holdsKeyboard() const {
    QWidget* focus = window()->focusWidget();
    return focus && (focus == m_addButton || m_items.contains(focus));
}

void GQImagePickerView::addImages(const QList<QUrl>& chosen) {
    // The keyboard that opened the chooser (from the placeholder or the add tile) goes on to the
    // first picture added: hiding the placeholder would otherwise hand it to whatever follows. A
    // chooser opened with the pointer leaves the focus alone.
    const bool hadKeyboard = m_chooserByKeyboard && holdsKeyboard();
    const int firstAdded = static_cast<int>(m_imageURLs.size());
    for (const QUrl& url : chosen) {
        if (m_imageURLs.size() >= kMaxImages) break;
        m_imageURLs << url;
    }
    applyVisibility();
    reloadData();
    // What was just added sits at the end of the row (with the add tile): scroll there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_scrollArea->horizontalScrollBar()->setValue(m_scrollArea->horizontalScrollBar()->maximum());
    if (hadKeyboard && firstAdded < m_imageURLs.size()) {
        ImageCollectionItem* added = m_items.at(firstAdded);
        added->setFocus(Qt::TabFocusReason);
        m_scrollArea->ensureWidgetVisible(added, kRingRoom, 0);
        // The chooser's window just closed: when this window comes back to the front the picture
        // is given the keyboard again as the keys gave it, so it shows its ring.
        if (!window()->isActiveWindow()) m_keyboardOnActivation = added;
    }
    if (selectedImageChanged) selectedImageChanged(m_imageURLs);
}

QList<ImageCollectionItem*> GQImagePickerView::visibleItems() const {
    QList<ImageCollectionItem*> shown;
    for (ImageCollectionItem* item : m_items)
        if (!item->isHidden()) shown << item;
    return shown;
}

void GQImagePickerView::reloadData() {
    const int count = numberOfItems();
    while (m_items.size() < count) {
        auto* item = new ImageCollectionItem(m_row);
        item->setFixedSize(m_itemSize);
        item->installEventFilter(this);
        m_rowLayout->insertWidget(static_cast<int>(m_items.size()), item);
        // Tab meets the tiles where the placeholder stood, in their order.
        QWidget::setTabOrder(m_items.isEmpty() ? m_addButton : m_items.last(), item);
        m_items << item;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (i < count) {
            configureItem(m_items[i], i);
            m_items[i]->show();
        } else {
            m_items[i]->hide();
        }
    }
}

void GQImagePickerView::configureItem(ImageCollectionItem* item, int index) {
    QPointer<GQImagePickerView> self(this);
    if (index < m_imageURLs.size()) {
        item->setImage(m_imageURLs.at(index));
        item->setAccessibleName(localizable(QStringLiteral("Screenshot %@"), QString::number(index + 1)));
        QPointer<ImageCollectionItem> tile(item);
        item->onDelete = [self, index, tile] {
            // Reloading hands the tile a new action: what this one needs is kept here first.
            const QPointer<GQImagePickerView> picker = self;
            const QPointer<ImageCollectionItem> deleted = tile;
            if (!picker || index >= picker->m_imageURLs.size()) return;
            const bool hadKeyboard = deleted && deleted->hasFocus();
            const auto reason = KeyboardFocusRing::lastMoveByKeyboard() ? Qt::TabFocusReason : Qt::PopupFocusReason;
            picker->m_imageURLs.removeAt(index);
            // The keyboard stays where the picture was: on the next picture, which moved into this
            // tile, or on the add tile; with no picture left, on the wide placeholder, which takes
            // it before the row hides, so it never passes on to what follows the picker.
            if (hadKeyboard && picker->m_imageURLs.isEmpty()) {
                picker->m_addButton->show();
                picker->m_addButton->setFocus(reason);
            }
            picker->applyVisibility();
            picker->reloadData();  // tiles are reused, never destroyed, so the clicked one survives this
            if (hadKeyboard && deleted && !deleted->isHidden() && !picker->m_imageURLs.isEmpty()) deleted->setFocus(reason);
        };
    } else {
        item->setAddButton();
        item->onDelete = nullptr;
    }
    item->onItemClick = [self, index] {
        if (!self) return;
        if (index < self->m_imageURLs.size()) self->showPreview(index);
        else self->selectImages();
    };
}

bool GQImagePickerView::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && m_keyboardOnActivation) {
        // Moved once the activation has been handled, not inside it.
        QMetaObject::invokeMethod(
            this,
            [self = QPointer(this), to = m_keyboardOnActivation] {
                if (!self || !to || !to->isVisible() || self->window()->focusWidget() != to) return;
                // The window's activation gave it back without saying how it was reached.
                if (to->hasFocus()) to->clearFocus();
                to->setFocus(Qt::TabFocusReason);
            },
            Qt::QueuedConnection);
        m_keyboardOnActivation = nullptr;
    }
    return QWidget::event(event);
}

bool GQImagePickerView::eventFilter(QObject* watched, QEvent* event) {
    // The tile the keyboard moves onto is scrolled wholly into the row's view, with its ring.
    if (event->type() == QEvent::FocusIn) {
        if (auto* item = qobject_cast<ImageCollectionItem*>(watched); item && m_items.contains(item))
            m_scrollArea->ensureWidgetVisible(item, kRingRoom, 0);
    }
    return QWidget::eventFilter(watched, event);
}

void GQImagePickerView::showPreview(int index) {
    if (previewer) {
        previewer(m_imageURLs, index);
        return;
    }
    // Asked with a key on the tile the keyboard is on, the preview's Close shows the keyboard's
    // ring; asked with the pointer it takes the keyboard without one, wherever the keyboard was.
    QWidget* asking = window()->focusWidget();
    const bool byKeys = asking && m_items.contains(asking) && KeyboardFocusRing::lastPressByKeys();
    auto* dialog = new PicturePreview(window(), m_imageURLs.at(index), byKeys);
    dialog->show();
}

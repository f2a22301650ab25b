/*
 * Builds and drives the card shared by the device tiles: it lays out the pictures and the strip,
 * paints the hover colour and turns mouse and keyboard input into the two actions that subclasses
 * implement. Opening can start from the card, the picture button or a key on that button, and all
 * of them end in handleItemAction(). The update badge is recomputed from isLatestVersion()
 * whenever a change of the stored update information is announced, and once more when it is
 * clicked.
 */
#include "Controller/Device/View/DeviceTile.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "Controller/Device/View/UpdateView.h"
#include "DeviceCenter/Device/DeviceUpdateStorage.h"
#include "Controller/Pairing/PairingPicture.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/ViewAccessibility.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

DeviceTile::DeviceTile(QWidget* parent)
    : QWidget(parent), m_mainImage(new QPushButton(this)), m_nameImage(new QLabel(this)), m_bottomView(new QWidget(this)),
      m_updateView(nullptr), m_background(NSColor::_2F2F2F()) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);

    m_nameImage->setObjectName(QStringLiteral("deviceNameImage"));
    m_nameImage->setGeometry(60, 36, 200, 28);
    m_nameImage->setAlignment(Qt::AlignCenter);
    // The name plate spells what the tile's picture button is read as: it is not read again.
    ViewAccessibility::setDecorative(m_nameImage);

    m_mainImage->setObjectName(QStringLiteral("mainImage"));
    m_mainImage->setFlat(true);
    m_mainImage->setGeometry(40, 96, 240, 240);
    m_mainImage->setIconSize(QSize(240, 240));
    // The focus ring is drawn only while the button both has focus and carries the keyboardFocus
    // property, so focus alone does not outline the picture.
    m_mainImage->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                              "QPushButton[keyboardFocus=\"true\"]:focus { border: 2px solid %1; border-radius: 12px; }")
                                   .arg(ButtonLook::focusRing().name(QColor::HexArgb)));
    // Tab reaches the tile through its picture; Space or Return opens it.
    ButtonLook::takeFocusFromKeyboardOnly(m_mainImage);
    m_mainImage->installEventFilter(this);
    connect(m_mainImage, &QPushButton::clicked, this, [this] { handleItemAction(); });

    m_bottomView->setObjectName(QStringLiteral("bottomView"));
    // The strip is inset by 1 px so the card's border stays visible: it starts at y = 456 - 65 =
    // 391, is 64 high and ends at 455, and its width is 320 - 2 = 318.
    m_bottomView->setGeometry(1, kHeight - 65, kWidth - 2, 64);
    m_bottomView->setAutoFillBackground(true);
    QPalette strip = m_bottomView->palette();
    strip.setColor(QPalette::Window, NSColor::_4A4A4A());
    m_bottomView->setPalette(strip);

    m_updateView = new UpdateView(m_bottomView);
    // Placed from the badge's own width so that 20 px stay free at the right edge of the strip.
    m_updateView->move(m_bottomView->width() - m_updateView->width() - 20, 16);
    // Hidden until a first refresh. refreshUpdateBadge() must not be called from this constructor,
    // because it needs the pure virtual isLatestVersion(), which the subclass provides only once
    // it is constructed.
    m_updateView->hide();
    // The tile's controls say which device they act on: "Update: Kivo480".
    readWithDeviceName(m_updateView);
    // A badge that no longer matches the stored answer hides instead of offering an update.
    connect(m_updateView, &UpdateView::clicked, this, [this] {
        // isHidden() below reads the badge's own flag, which this refresh has just set, and not
        // whether its parents are on screen.
        refreshUpdateBadge();
        if (!m_updateView->isHidden()) handleUpdateAction();
    });
    // The token is kept for the destructor, since the handler captures this tile. Delivery is
    // requested on the main queue because the handler changes a widget.
    m_updateObserver = Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(DeviceUpdateStorage::kUpdateInfoDidChange), this,
        [this](const Platform::Notification&) { refreshUpdateBadge(); }, Platform::NotificationCenter::Queue::Main);
}

DeviceTile::~DeviceTile() { Platform::NotificationCenter::defaultCenter().removeObserver(m_updateObserver); }

// When no product name can be derived from the picture name, the pixmap still changes but the
// accessible names keep their previous values.
void DeviceTile::setNamePicture(const QString& name) {
    m_nameImage->setPixmap(ImageAssets::image(name, QSize(200, 28)));
    // The picture spells the product's name; the tile's open action carries it for assistive
    // technologies.
    if (const QString product = PairingPicture::spelledProduct(name); !product.isEmpty()) {
        m_nameImage->setAccessibleName(product);
        m_mainImage->setAccessibleName(product);
    }
    m_nameImage->setProperty("imageName", name);
}

void DeviceTile::readWithDeviceName(QWidget* control) { ViewAccessibility::setContextLabel(control, m_nameImage); }

void DeviceTile::setDevicePicture(const QString& name) {
    m_mainImage->setIcon(QIcon(ImageAssets::image(name, QSize(240, 240))));
    m_mainImage->setProperty("imageName", name);
}

void DeviceTile::refreshUpdateBadge() {
    bool hidden = isLatestVersion();
    // Value 1 can only reveal the badge; it never hides one that is due.
    if (Platform::UserDefaults::standard().integer(QStringLiteral("com.Tarvo.macOS.update.debug")) == 1) hidden = false;
    m_updateView->setVisible(!hidden);
}

bool DeviceTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainImage && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out because the keypad's Enter carries it. Any other
        // modifier, such as Shift, leaves the key to the normal handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // A held key opens the device once: repeats are swallowed by the return below without
            // another click.
            if (!key->isAutoRepeat()) m_mainImage->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(NSColor::_4A4A4A(), 0.5));
    painter.setBrush(m_background);
    // The rectangle shrinks by half the 0.5 px pen on each side, so the outline is not cut off at
    // the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
}

void DeviceTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_background = NSColor::_393939();
    update();
}

void DeviceTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_background = NSColor::_2F2F2F();
    update();
}

void DeviceTile::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the card cancels the click, as on an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) handleItemAction();
}

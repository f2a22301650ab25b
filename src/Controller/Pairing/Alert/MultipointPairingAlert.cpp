/*
 * Builds a popup with a title, a framed picture with its explanation, and an OK button. The
 * constructor ends by choosing the picture for an unknown headset, and a later `setHeadsetType`
 * swaps it in place. OK runs `close`, which leaves the hiding to ViewPopup.
 */
#include "Controller/Pairing/Alert/MultipointPairingAlert.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/Pairing/PairingSheet.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TextMeasure.h"
#include "Extensions/ViewPopup.h"
#include "Stability/Logger.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

MultipointPairingAlert::MultipointPairingAlert(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MultipointPairingAlert"));
    resize(392, 370);
    m_titleLab = new QLabel(localizable(QStringLiteral("What is multiPoint pairing?")), this);
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_titleLab->setFont(NSFont::pingFangeScBold(14).value_or(NSFont::systemFont(14, QFont::DemiBold)));
    m_titleLab->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    m_alertContentView = new QWidget(this);
    m_alertContentView->setObjectName(QStringLiteral("alertContentView"));
    // The id selector keeps the border on this frame. A bare `border` rule would also reach the
    // labels inside it.
    m_alertContentView->setStyleSheet(
        QStringLiteral("#alertContentView { border: 1px solid %1; }").arg(NSColor::_4A4A4A().name()));
    m_useImageView = new QLabel(m_alertContentView);
    m_useImageView->setAlignment(Qt::AlignCenter);
    // Wrapped by character over as many lines as it needs; a screen reader reads the plain text.
    const QString explanation = localizable(QStringLiteral("One headset connects to two Bluetooth devices at the same time."));
    // The label holds a changed copy of the text made for wrapping, which is why the plain string
    // is kept in a variable and given as the accessible name.
    m_contentLab = new QLabel(TextMeasure::breakableAnywhere(explanation), m_alertContentView);
    m_contentLab->setAccessibleName(explanation);
    m_contentLab->setWordWrap(true);
    m_contentLab->setAlignment(Qt::AlignCenter);
    m_contentLab->setFont(NSFont::systemFont(12));
    m_contentLab->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_BABABA().name()));
    auto* content = new QVBoxLayout(m_alertContentView);
    content->setContentsMargins(16, 16, 16, 16);
    // The stretch gives the picture the height that the text leaves, so a longer translation takes
    // its room from the picture's area.
    content->addWidget(m_useImageView, 1);
    content->addWidget(m_contentLab);
    m_okBtn = new QPushButton(localizable(QStringLiteral("OK")), this);
    m_okBtn->setFixedSize(206, 32);
    m_okBtn->setFont(NSFont::pingFangeScBold(11).value_or(NSFont::systemFont(11, QFont::DemiBold)));
    m_okBtn->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; }")
                               .arg(NSColor::_4A4A4A().name(), NSColor::_F1F1F1().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(m_titleLab);
    layout->addWidget(m_alertContentView, 1);
    layout->addWidget(m_okBtn, 0, Qt::AlignHCenter);
    connect(m_okBtn, &QPushButton::clicked, this, [this] { close(); });
    m_okBtn->setDefault(true);
    SheetKeys::setCancelButton(m_okBtn);
    // Runs after `m_useImageView` exists, since it sets that label's pixmap. The popup thus has a
    // picture even when its user sets no type.
    setHeadsetType(std::nullopt);
}

MultipointPairingAlert::~MultipointPairingAlert() { Logger::info(QStringLiteral("MultipointPairingAlert deinit")); }

void MultipointPairingAlert::setHeadsetType(std::optional<HeadsetType> type) {
    m_headsetType = type;
    // An empty optional compares unequal to any type, so an unknown headset falls through to the
    // common picture.
    m_imageName = type == HeadsetType::KTQ ? QStringLiteral("pairing_img_multipoint_ktq") : QStringLiteral("pairing_img_multipoint");
    m_useImageView->setPixmap(ImageAssets::image(m_imageName, QSize(300, 150)));
}

// Hides QWidget::close, which is not virtual: a call through a QWidget pointer runs the base
// version and does not reach ViewPopup.
void MultipointPairingAlert::close() { ViewPopup::hide(this); }

void MultipointPairingAlert::paintEvent(QPaintEvent*) { PairingSheet::paintFrame(this, 8); }

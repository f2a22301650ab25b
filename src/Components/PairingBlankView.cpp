/*
 * Arranges a picture and a text by a numeric position and does so again at each resize. The full
 * constructor fills both labels, sizes the picture label to its pixmap, and only then allows
 * layout, because the layout takes the picture's size from that label. The picture is also kept
 * unscaled, so the narrow left column can be refitted from the original.
 */
#include "Components/PairingBlankView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/ViewAccessibility.h"

#include <QLabel>

// Without a position nothing is laid out: the two parts stay hidden children until one is given.
PairingBlankView::PairingBlankView(QWidget* parent) : QWidget(parent), m_img(new QLabel(this)), m_detailLabel(new QLabel(this)) {
    m_img->hide();
    m_detailLabel->hide();
    // The picture only draws what its text says.
    ViewAccessibility::setDecorative(m_img);
}

PairingBlankView::PairingBlankView(const QString& imgName, const QString& detailText, int imagePosition, QWidget* parent)
    : PairingBlankView(parent) {
    m_imagePosition = imagePosition;
    m_img->show();
    m_detailLabel->show();
    m_picture = ImageAssets::image(imgName);
    m_img->setPixmap(m_picture);
    m_img->setAlignment(Qt::AlignCenter);
    // The label takes the logical size, not the pixel count: a 64 x 64 pixmap at a device pixel
    // ratio of 2 makes it 32 x 32.
    m_img->resize(m_picture.isNull() ? QSize(0, 0) : m_picture.deviceIndependentSize().toSize());
    m_detailLabel->setText(detailText);
    m_detailLabel->setFont(NSFont::systemFont(13));
    m_detailLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = m_detailLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::_666666());
    m_detailLabel->setPalette(palette);
    m_detailLabel->setWordWrap(true);
    m_laidOut = true;
    layoutParts();
}

void PairingBlankView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without a position the default value must not lead to a layout, so the flag decides, not
    // m_imagePosition.
    if (m_laidOut) layoutParts();
}

void PairingBlankView::layoutParts() {
    const QSize picture = m_img->size();
    const int textHeight = m_detailLabel->sizeHint().height();
    // A number outside 0 to 5 matches no case and leaves both parts as they are.
    switch (static_cast<ImagePosition>(m_imagePosition)) {
    case ImagePosition::noImage:
        m_img->hide();
        break;
    case ImagePosition::imageOnly:
        m_detailLabel->hide();
        break;
    case ImagePosition::imageLeft: {
        // A 16-point-wide column; the picture is scaled down into it keeping its proportions.
        const QRect pic(0, (height() - picture.height()) / 2, 16, picture.height());
        m_img->setGeometry(pic);
        if (!m_picture.isNull() && m_picture.deviceIndependentSize().width() > pic.width()) {
            // The fit is computed in logical points and turned into pixels for the scaling: a 32 x
            // 32 picture at ratio 2 fits as 16 x 16 points, so it is scaled to 32 x 32 pixels and
            // stays sharp once the ratio is set again.
            const QSizeF fitted = m_picture.deviceIndependentSize().scaled(QSizeF(pic.size()), Qt::KeepAspectRatio);
            QPixmap scaled = m_picture.scaled((fitted * m_picture.devicePixelRatio()).toSize(), Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(m_picture.devicePixelRatio());
            m_img->setPixmap(scaled);
        }
        // QRect::right() is the last column inside the rectangle, here 15, so 15 + 1 + 5 starts
        // the text at 21, five points after the picture.
        m_detailLabel->setGeometry(pic.right() + 1 + 5, pic.center().y() - textHeight / 2, std::max(0, width() - (pic.right() + 1 + 5)), textHeight);
        break;
    }
    case ImagePosition::imageRight: {
        // In a view 200 wide a picture 40 wide starts at 160, and the text gets the 160 points
        // before it. When the picture is wider than the view, the text width stops at 0.
        const QRect pic(width() - picture.width(), (height() - picture.height()) / 2, picture.width(), picture.height());
        m_img->setGeometry(pic);
        m_detailLabel->setGeometry(0, pic.center().y() - textHeight / 2, std::max(0, pic.left()), textHeight);
        break;
    }
    case ImagePosition::imageBelow: {
        m_img->setGeometry((width() - picture.width()) / 2, height() - picture.height(), picture.width(), picture.height());
        m_detailLabel->setGeometry(0, 0, width(), textHeight);
        break;
    }
    case ImagePosition::imageAbove: {
        m_img->setGeometry((width() - picture.width()) / 2, 0, picture.width(), picture.height());
        m_detailLabel->setGeometry(0, picture.height() + 10, width(), textHeight);
        break;
    }
    }
}

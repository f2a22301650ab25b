/*
 * Stacks a fixed-size picture over a wrapped grey line and reports a size that fits both. The
 * setters keep the given value for the getters and update the label; a new title also makes the
 * parent layout ask for the size again.
 */
#include "Components/NoDevicesView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"

#include <QLabel>
#include <QVBoxLayout>

NoDevicesView::NoDevicesView(QWidget* parent) : QWidget(parent), m_imageView(new QLabel), m_textField(new QLabel) {
    setupViews();
}

void NoDevicesView::setupViews() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_imageView->setPixmap(ImageAssets::image(QStringLiteral("no_device"), QSize(151, 64)));
    m_imageView->setFixedSize(151, 64);
    m_imageView->setScaledContents(true);
    layout->addWidget(m_imageView, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_textField->setAlignment(Qt::AlignCenter);
    m_textField->setFont(NSFont::systemFont(13));
    m_textField->setWordWrap(true);
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, NSColor::_666666());
    m_textField->setPalette(palette);
    layout->addWidget(m_textField);
}

void NoDevicesView::setImage(const std::optional<QPixmap>& image) {
    // The picture set up at construction is not recorded here, so image() stays empty until a
    // caller sets one.
    m_image = image;
    if (image) m_imageView->setPixmap(*image);
    else m_imageView->clear();
}

void NoDevicesView::setTitle(const std::optional<QString>& title) {
    m_title = title;
    LocalizedKey::setLocalizedKey(m_textField, title.value_or(QString()));
    if (!title) m_textField->clear();
    updateGeometry();
}

// The picture's 64 and the 10 of spacing count even when the picture is cleared: a 200 x 16 text
// gives 200 x 90.
QSize NoDevicesView::sizeHint() const { return QSize(std::max(151, m_textField->sizeHint().width()), 64 + 10 + m_textField->sizeHint().height()); }

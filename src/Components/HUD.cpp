#include "Components/HUD.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

HUD::HUD(const QRect& frame, QWidget* parent) : QWidget(parent), m_textLabel(new QLabel) {
    setGeometry(frame);
    setupViews();
}

void HUD::setupViews() {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textLabel, 0, 0, Qt::AlignCenter);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setFont(NSFont::systemFont(13));
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    m_textLabel->setPalette(palette);
}

void HUD::setText(const QString& text) {
    m_text = text;
    m_textLabel->setText(text);
}

void HUD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, NSColor::_000000());
}

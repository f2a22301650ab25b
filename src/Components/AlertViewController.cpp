/*
 * Paints a filled, outlined rounded panel and centres one label on it through a grid layout.
 */
#include "Components/AlertViewController.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

// The label starts without a parent; adding it to the layout makes this widget its owner.
AlertViewController::AlertViewController(QWidget* parent) : QWidget(parent), m_alertLabel(new QLabel) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_alertLabel, 0, 0, Qt::AlignCenter);
    m_alertLabel->setAlignment(Qt::AlignCenter);
    m_alertLabel->setWordWrap(false);
    m_alertLabel->setFont(NSFont::systemFont(13));
    QPalette palette = m_alertLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::_F1F1F1());
    m_alertLabel->setPalette(palette);
}

void AlertViewController::configureAlert(const QString& message) { m_alertLabel->setText(message); }

void AlertViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel pen straddles the path, so the half-pixel inset keeps the outline inside: at
    // width 300 it runs from 0.5 to 299.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, NSColor::_2F2F2F());
    painter.setPen(NSColor::_4A4A4A());
    painter.drawPath(path);
}

/*
 * Draws a message over a rounded black box and exposes the same message to assistive tools. The
 * label sits in a one-cell grid that keeps it centred as the box changes size.
 */
#include "Components/HUD.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ViewAccessibility.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

HUD::HUD(const QRect& frame, QWidget* parent) : QWidget(parent), m_textLabel(new QLabel) {
    setGeometry(frame);
    setupViews();
    ViewAccessibility::setRole(this, QAccessible::AlertMessage);
}

void HUD::setupViews() {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The label was created without a parent; adding it to this widget's layout makes the widget
    // its owner.
    layout->addWidget(m_textLabel, 0, 0, Qt::AlignCenter);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setFont(NSFont::systemFont(13));
    QPalette palette = m_textLabel->palette();
    palette.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    m_textLabel->setPalette(palette);
    // The message names the alert; its label is not read a second time.
    ViewAccessibility::setDecorative(m_textLabel);
}

// Stored text, label and accessible name change together, so what is shown and what is read agree.
void HUD::setText(const QString& text) {
    m_text = text;
    m_textLabel->setText(text);
    setAccessibleName(text);
}

void HUD::announce() { ViewAccessibility::announceAlert(this, false); }

void HUD::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the path are left unpainted.
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, NSColor::_000000());
}

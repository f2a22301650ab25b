/*
 * Lays out a fixed-size panel with a wrapped question above two equal buttons. A click goes
 * through `handleCancel` or `handleDelete` to the closure of that name, if one is set, and the
 * panel keeps no result of its own.
 */
#include "Controller/Pairing/Alert/HeadsetDeleteDeviceTipView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/StringLocalizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both buttons share this shape and differ in text colour alone. `name()` gives the #rrggbb form,
// so an alpha value in the colour would be lost.
QString buttonStyle(const QColor& text) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; }")
        .arg(NSColor::_4A4A4A().name(), text.name());
}
} // namespace

HeadsetDeleteDeviceTipView::HeadsetDeleteDeviceTipView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HeadsetDeleteDeviceTipView"));
    setFixedSize(260, 96);
    m_titleLab = new QLabel(localizable(QStringLiteral("Are you sure you want to delete this device?")), this);
    m_titleLab->setWordWrap(true);
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_titleLab->setFont(NSFont::systemFont(12));
    m_titleLab->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    m_cancelButton = new QPushButton(localizable(QStringLiteral("Cancel")), this);
    m_cancelButton->setFont(NSFont::systemFont(11));
    m_cancelButton->setStyleSheet(buttonStyle(NSColor::_F1F1F1()));
    m_cancelButton->setFixedSize(100, 26);
    m_deleteButton = new QPushButton(localizable(QStringLiteral("Confirm")), this);
    m_deleteButton->setFont(NSFont::systemFont(11));
    m_deleteButton->setStyleSheet(buttonStyle(NSColor::_E31A1A()));
    m_deleteButton->setFixedSize(100, 26);
    // Made without a parent: `addLayout` below hands it to the panel's main layout.
    auto* buttons = new QHBoxLayout();
    // The row needs at least 100 + 12 + 100 = 212 of the 228 pixels that the side margins leave of
    // 260, so wider buttons or longer gaps soon call for a wider panel.
    buttons->addWidget(m_cancelButton);
    buttons->addSpacing(12);
    buttons->addWidget(m_deleteButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_titleLab, 1);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { handleCancel(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { handleDelete(); });
}

void HeadsetDeleteDeviceTipView::setSubject(const QString& subject) {
    setAccessibleDescription(subject);
    m_deleteButton->setAccessibleDescription(subject);
}

void HeadsetDeleteDeviceTipView::handleCancel() {
    // The test is needed because calling an empty std::function throws; with no closure set the
    // click does nothing.
    if (cancelAction) cancelAction();
}

void HeadsetDeleteDeviceTipView::handleDelete() {
    if (deleteAction) deleteAction();
}

void HeadsetDeleteDeviceTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NSColor::_2F2F2F());
}

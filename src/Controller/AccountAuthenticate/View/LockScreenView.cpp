/*
 * Shows a lock picture, three centred lines of text and a button on a small panel. The constructor
 * fills the children in setupViews and places them in applyConstraints, which runs again on each
 * resize. The button does nothing by itself: its click reaches okButtonTapped, which hands over to
 * the ensureAction callback set by the owner.
 */
#include "Controller/AccountAuthenticate/View/LockScreenView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Extensions/ImageAssets.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

LockScreenView::LockScreenView(QWidget* parent)
    : QWidget(parent),
      m_lockImage(new QLabel(this)),
      m_lockLabel(new QLabel(QStringLiteral("The current account will be locked for"), this)),
      m_countdownLabel(new QLabel(QStringLiteral("15:00"), this)),
      m_tryAgainLabel(new QLabel(QStringLiteral("Please try again later."), this)),
      m_okButton(new QPushButton(this)) {
    // Styling goes before placing, since applyConstraints reads the labels' size hints, which
    // depend on their fonts.
    setupViews();
    applyConstraints();
}

void LockScreenView::setupViews() {
    m_lockImage->setPixmap(ImageAssets::image(QStringLiteral("login_lock"), QSize(48, 48)));
    m_lockImage->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {m_lockLabel, m_tryAgainLabel}) {
        label->setAlignment(Qt::AlignCenter);
        styleSignInLabel(label, NSFont::systemFont(10), NSColor::_F1F1F1());
    }
    m_countdownLabel->setAlignment(Qt::AlignCenter);
    styleSignInLabel(m_countdownLabel, NSFont::systemFont(12, QFont::Bold), NSColor::_E31A1A());
    m_okButton->setText(QStringLiteral("OK"));
    m_okButton->setFont(NSFont::systemFont(11));
    m_okButton->setCursor(Qt::PointingHandCursor);
    m_okButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: %1; border-radius: 3px; color: %2; }")
                                  .arg(NSColor::_4A4A4A().name(), NSColor::_F1F1F1().name()));
    connect(m_okButton, &QPushButton::clicked, this, [this]() { okButtonTapped(); });
}

// The picture and the lines are stacked from the top, while the button hangs from the bottom edge.
// At a width of 300 the picture starts at x 126 and the button at x 47.
void LockScreenView::applyConstraints() {
    const int w = width();
    m_lockImage->setGeometry((w - 48) / 2, 24, 48, 48);
    int y = 24 + 48 + 12;
    // Each line takes the full width, so its own alignment centres it, and its height from its
    // font. The first starts at 84; with heights of 14, 16 and 14 the lines start at 84, 104 and
    // 126.
    for (QLabel* label : {m_lockLabel, m_countdownLabel, m_tryAgainLabel}) {
        const int h = label->sizeHint().height();
        label->setGeometry(0, y, w, h);
        y += h + 6;
    }
    m_okButton->setGeometry((w - 206) / 2, height() - 16 - 32, 206, 32);
}

void LockScreenView::okButtonTapped() {
    // Calling an empty std::function throws, so without a callback the click is dropped.
    if (ensureAction) ensureAction();
}

void LockScreenView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyConstraints();
}

void LockScreenView::paintEvent(QPaintEvent*) { paintSignInPanel(this); }

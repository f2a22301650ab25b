/*
 * Builds and lays out a titled panel of scrolling text with a close button at the bottom right.
 * The constructor creates the children, setupViews gives them their fonts, colours and texts, and
 * applyConstraints then places them by hand, without a Qt layout. Each resize runs
 * applyConstraints again, so positions depend only on the current width and height. A click on the
 * button goes through closeButtonTapped to ViewPopup, which gets this view itself as the thing to
 * hide.
 */
#include "Controller/AccountAuthenticate/View/AgreementView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/AccountAuthenticate/View/SignInViews.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewPopup.h"
#include "common/View/SheetKeys.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

AgreementView::AgreementView(QWidget* parent)
    : QWidget(parent),
      m_titleLabel(new QLabel(localizable(QStringLiteral("用户协议更新弹窗")), this)),
      m_topLineView(new QWidget(this)),
      m_contentLabel(new QTextEdit(this)),
      m_bottomLineView(new QWidget(this)),
      m_closeButton(new QPushButton(this)) {
    // Fonts and texts come first: applyConstraints sizes the title with adjustSize, which measures
    // what setupViews has set.
    setupViews();
    applyConstraints();
}

void AgreementView::setupViews() {
    styleSignInLabel(m_titleLabel, NSFont::systemFont(13), NSColor::_F1F1F1());
    for (QWidget* line : {m_topLineView, m_bottomLineView}) {
        // A plain child QWidget paints no ground of its own; with auto-fill it paints its
        // palette's Window colour, which is what makes the one-point line visible.
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, NSColor::_4A4A4A());
        line->setPalette(p);
    }
    // The text scrolls vertically only; its lines wrap at the view's width.
    m_contentLabel->setReadOnly(true);
    m_contentLabel->setFrameShape(QFrame::NoFrame);
    m_contentLabel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentLabel->setLineWrapMode(QTextEdit::WidgetWidth);
    m_contentLabel->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(NSColor::_BABABA().name()));
    m_contentLabel->setFont(NSFont::systemFont(10));
    m_contentLabel->setPlainText(localizable(QStringLiteral("AgreementView.privacyPolicyText")));
    QFont closeFont = NSFont::systemFont(10);
    m_closeButton->setFont(closeFont);
    m_closeButton->setText(localizable(QStringLiteral("Close")));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    // Not bordered: the grey title alone shows the button; a key that reaches it rings it (its focus
    // policy keeps it a Tab stop).
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 3px; background: transparent; color: %1; }")
                                     .arg(NSColor::_BABABA().name()));
    connect(m_closeButton, &QPushButton::clicked, this, [this]() { closeButtonTapped(); });
    m_closeButton->setDefault(true);
    SheetKeys::setCancelButton(m_closeButton);
}

void AgreementView::applyConstraints() {
    const int w = width();
    const int h = height();
    m_titleLabel->adjustSize();
    m_titleLabel->move(16, 16);
    m_topLineView->setGeometry(0, 48, w, 1);
    m_bottomLineView->setGeometry(0, h - 64 - 1, w, 1);
    // The text fills the space between the two lines with 10 points free on each side. At a height
    // of 400 it starts at 59 and is 266 high, so it ends at 325, 10 above the bottom line at 335.
    // Below a height of 134 or a width of 20 the difference turns negative, and the clamp keeps
    // the size at zero.
    m_contentLabel->setGeometry(10, 48 + 1 + 10, std::max(0, w - 20), std::max(0, h - 64 - 1 - 10 - (48 + 1 + 10)));
    m_closeButton->setGeometry(w - 16 - 100, h - 16 - 32, 100, 32);
}

void AgreementView::closeButtonTapped() { ViewPopup::hide(this); }

void AgreementView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyConstraints();
}

void AgreementView::paintEvent(QPaintEvent*) { paintSignInPanel(this); }

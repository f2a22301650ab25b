/*
 * Draws a pill-shaped button by hand and turns mouse and keyboard input into one clicked signal.
 * The highlight flag has two sources: enter and leave events while the pointer moves, and a
 * comparison with the real pointer position when the badge is shown or given another parent. The
 * width follows the title, which is measured at construction and again at each layout request.
 */
#include "Controller/Device/View/UpdateView.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/ViewAccessibility.h"

#include <QCursor>
#include <QEvent>
#include <algorithm>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

UpdateView::UpdateView(QWidget* parent) : QWidget(parent), m_title(new QLabel(this)) {
    setObjectName(QStringLiteral("updateView"));
    // The width must be set before fitToTitle runs, since that method works out the right edge
    // from the current width.
    setFixedSize(kMinimumWidth, 32);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop with the application's ring; Space or Return is its click.
    setFocusPolicy(Qt::TabFocus);
    LocalizedKey::setAccessibleNameLocalizedKey(this, QStringLiteral("Update"));
    ViewAccessibility::setRole(this, QAccessible::PushButton);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 14, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(ImageAssets::image(QStringLiteral("update_badge"), QSize(16, 16)));
    icon->setFixedSize(16, 16);
    icon->setScaledContents(true);
    layout->addWidget(icon);
    ViewAccessibility::setDecorative(icon);
    m_title->setFont(NSFont::pingFangeScMedium(12).value_or(NSFont::systemFont(12, QFont::Medium)));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, NSColor::_FF7A3D());
    m_title->setPalette(palette);
    LocalizedKey::setLocalizedKey(m_title, QStringLiteral("Update"));
    layout->addWidget(m_title, 1);
    fitToTitle();
}

bool UpdateView::event(QEvent* event) {
    // A new title (another language) asks for a new layout: the badge takes the width it needs.
    if (event->type() == QEvent::LayoutRequest) fitToTitle();
    return QWidget::event(event);
}

void UpdateView::fitToTitle() {
    // The margins, icon and spacing take 48. A title 56 wide just fits the minimum of 104, while
    // one of 70 needs 118. At x 300 the badge then moves to 286, so its right edge stays at 404.
    const int wanted = std::max(kMinimumWidth, 12 + 16 + 6 + m_title->sizeHint().width() + 14);
    if (wanted == width()) return;
    // The badge keeps its right edge where its tile put it.
    const int right = x() + width();
    setFixedWidth(wanted);
    if (parentWidget()) move(right - wanted, y());
}

void UpdateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side keeps the one-pixel outline wholly inside the widget. The
    // radius of 16 covers half of the remaining height of 31, which makes the ends round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(NSColor::hex(QStringLiteral("#4A4A4A"), 0.5), 1));
    painter.setBrush(m_highlighted ? QBrush(NSColor::hex(QStringLiteral("#4A4A4A"), 0.5)) : QBrush(Qt::transparent));
    painter.drawRoundedRect(r, 16, 16);
}

void UpdateView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_highlighted = true;
    update();
}

void UpdateView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_highlighted = false;
    update();
}

void UpdateView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncHighlight();
}

void UpdateView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) syncHighlight();
}

void UpdateView::syncHighlight() {
    // A hidden badge counts as outside, so a highlight left from before it was hidden or moved is
    // cleared.
    const bool inside = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (inside != m_highlighted) {
        m_highlighted = inside;
        update();
    }
}

// An ignored press would go on to the parent tile; accepting it keeps the press here, and the
// matching release follows it.
void UpdateView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void UpdateView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, so that one is let through. With Ctrl,
    // Shift or Alt held the key goes to the base class.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        // A key held down is still consumed but gives one click, not one for each repeat.
        if (!event->isAutoRepeat()) emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the badge cancels the click, and other buttons are swallowed without
    // effect.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

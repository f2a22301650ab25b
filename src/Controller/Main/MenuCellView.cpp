#include "Controller/Main/MenuCellView.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ViewAccessibility.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>

MenuCellView::MenuCellView(int row, QWidget* parent) : QWidget(parent), m_row(row) {
    setObjectName(QStringLiteral("MenuCellView"));
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    KeyboardFocusRing::markDrawsOwnRing(this);
    // A screen reader meets the sidebar as a list whose selected row is the page shown.
    ViewAccessibility::setRole(this, QAccessible::ListItem);
    ViewAccessibility::setSelected(this, false);
    m_selectedView = new QFrame(this);
    m_selectedView->setObjectName(QStringLiteral("selectedView"));
    m_iconView = new QLabel(this);
    m_iconView->setFixedSize(kIconSize, kIconSize);
    // The row's title names the page; its icon only draws it.
    ViewAccessibility::setDecorative(m_iconView);
    m_textLabel = new QLabel(this);
    m_textLabel->setFont(NSFont::systemFont(kTitlePixelSize));
    QPalette pal = m_textLabel->palette();
    pal.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    m_textLabel->setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeftMargin, 0, kRightMargin, 0);
    layout->setSpacing(kIconGap);
    layout->addWidget(m_iconView);
    layout->addWidget(m_textLabel, 1);
    // The row is named by its title: the title is not read again on its own.
    ViewAccessibility::setDecorative(m_textLabel);
    paintHighlight(Qt::transparent);
}

void MenuCellView::setTitlePixelSize(int pixelSize) {
    QFont font = m_textLabel->font();
    if (font.pixelSize() == pixelSize) return;
    font.setPixelSize(pixelSize);
    m_textLabel->setFont(font);
}

int MenuCellView::widthFor(int pixelSize) const {
    QFont font = m_textLabel->font();
    font.setPixelSize(pixelSize);
    const int title = QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 16, 1 << 10), Qt::AlignLeft, m_textLabel->text()).width();
    return kLeftMargin + kIconSize + kIconGap + title + kRightMargin;
}

void MenuCellView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring shows for the keyboard, not for a click; coming back with its window, the row shows
    // what it showed when the window was left.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) m_ringShown = reason != Qt::MouseFocusReason;
    paintHighlight(m_highlight);
}

void MenuCellView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    paintHighlight(m_highlight);
}

void MenuCellView::setSelected(bool selected) {
    m_selected = selected;
    ViewAccessibility::setSelected(this, selected);
    paintHighlight(selected ? NSColor::_4A4A4A() : QColor(Qt::transparent));
}

void MenuCellView::prepareForReuse() { setSelected(false); }

void MenuCellView::paintHighlight(const QColor& colour) {
    m_highlight = colour;
    m_selectedView->setGeometry(rect().adjusted(kHighlightInset, 4, -kHighlightInset, -4));
    // The keyboard's ring is the highlight's own edge.
    const QString ring = hasFocus() && m_ringShown ? QStringLiteral("border: 2px solid %1;").arg(ButtonLook::focusRing().name(QColor::HexArgb)) : QString();
    m_selectedView->setStyleSheet(QStringLiteral("QFrame#selectedView { border-radius: 2px; background: %1; %2 }")
                                      .arg(colour.alpha() == 0 ? QStringLiteral("transparent") : colour.name(QColor::HexArgb), ring));
    m_selectedView->lower();
}

void MenuCellView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    paintHighlight(m_selected ? NSColor::_4A4A4A() : NSColor::withAlpha(NSColor::_4A4A4A(), 0.5));
}

void MenuCellView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    paintHighlight(m_selected ? NSColor::_4A4A4A() : QColor(Qt::transparent));
}

void MenuCellView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A click on another row takes the focus before the page it leaves is hidden: otherwise
        // the control that had it on that page would hand it on as a Tab would, ringing the row.
        if (!m_selected) setFocus(Qt::MouseFocusReason);
        emit clicked(m_row);
    }
    QWidget::mousePressEvent(event);
}

void MenuCellView::keyPressEvent(QKeyEvent* event) {
    // A key on the row shows where the keyboard is, also on a row a click gave it to.
    if (!m_ringShown && hasFocus() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_ringShown = true;
        paintHighlight(m_highlight);
    }
    switch (event->key()) {
    case Qt::Key_Up: emit stepRequested(m_row, -1); break;
    case Qt::Key_Down: emit stepRequested(m_row, 1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: emit clicked(m_row); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void MenuCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_selectedView->setGeometry(rect().adjusted(kHighlightInset, 4, -kHighlightInset, -4));
}

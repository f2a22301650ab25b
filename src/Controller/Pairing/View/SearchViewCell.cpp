#include "Controller/Pairing/View/SearchViewCell.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ActivityIndicator.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/LocalizedKey.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

SearchViewCell::SearchViewCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SearchViewCell"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::TabFocus);
    // The ring goes inside the row: the list is as wide as its rows.
    KeyboardFocusRing::markDrawsOwnRing(this);
    // One device of the list found: read as a list's row, the one the keyboard is on selected, and
    // paired when pressed.
    ViewAccessibility::setRole(this, QAccessible::ListItem);
    ViewAccessibility::setSelected(this, false);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setFont(NSFont::systemFont(12));
    m_nameLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_F1F1F1().name()));
    // The row is read by the device's name: the name is not read again on its own.
    ViewAccessibility::setDecorative(m_nameLabel);
    m_pairLab = new QLabel(this);
    QFont underlined = NSFont::systemFont(12);
    underlined.setUnderline(true);
    m_pairLab->setFont(underlined);
    m_pairLab->setText(localizable(QStringLiteral("Pair")));
    m_pairLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pairLab->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_BABABA().name()));
    m_pairLab->hide();
    m_arrowImage = new QLabel(this);
    m_arrowImage->setPixmap(ImageAssets::image(QStringLiteral("area_arrow"), QSize(12, 12)));
    m_arrowImage->hide();
    ViewAccessibility::setDecorative(m_arrowImage);
    m_loadingView = new ActivityIndicator(this);
    m_loadingView->hide();
    LocalizedKey::setAccessibleNameLocalizedKey(m_loadingView, QStringLiteral("Connecting"));
    m_connectedLabel = new QLabel(localizable(QStringLiteral("Connected")), this);
    m_connectedLabel->setFont(NSFont::systemFont(11));
    m_connectedLabel->setStyleSheet(QStringLiteral("color: %1;").arg(NSColor::_BABABA().name()));
    m_connectedTipView = new QWidget(this);
    m_connectedTipView->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(NSColor::hex(QStringLiteral("#3AC561")).name()));
    m_connectedTipView->setAttribute(Qt::WA_StyledBackground);
    updateUIOnState();
    layoutParts();
}

void SearchViewCell::setState(PairState state) {
    m_state = state;
    updateUIOnState();
}

void SearchViewCell::setModel(const std::optional<SearchListModel>& model) {
    m_model = model;
    if (!model) return;
    m_nameLabel->setText(model->deviceName);
    setAccessibleName(model->deviceName);
    setState(model->state);
}

void SearchViewCell::setIsPairing(bool pairing) {
    m_isPairing = pairing;
    updateUIOnState();
}

void SearchViewCell::updateUIOnState() {
    const bool pairing = m_state == PairState::pairing;
    m_loadingView->setVisible(pairing);
    if (pairing) {
        m_loadingView->startAnimation();
        m_pairLab->hide();
        m_arrowImage->hide();
    } else {
        m_loadingView->stopAnimation();
    }
    if (m_isPairing) m_hovered = false;
    if (m_state != PairState::unpaired || m_isPairing) {
        m_pairLab->hide();
        m_arrowImage->hide();
    }
    m_connectedLabel->setVisible(m_state == PairState::paired);
    m_connectedTipView->setVisible(m_state == PairState::paired);
    update();
}

void SearchViewCell::mouseEntered() {
    m_hovered = !m_isPairing;
    if (!m_isPairing && m_state == PairState::unpaired) {
        m_pairLab->show();
        m_arrowImage->show();
    }
    update();
}

void SearchViewCell::mouseExited() {
    m_hovered = false;
    if (!m_isPairing && m_state == PairState::unpaired) {
        m_pairLab->hide();
        m_arrowImage->hide();
    }
    update();
}

void SearchViewCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    mouseEntered();
}

void SearchViewCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The row the keyboard is on stays lit.
    if (!hasFocus()) mouseExited();
}

void SearchViewCell::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    ViewAccessibility::setSelected(this, true);
    mouseEntered();
}

void SearchViewCell::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    ViewAccessibility::setSelected(this, false);
    if (!underMouse()) mouseExited();
    update();
}

void SearchViewCell::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & ~Qt::KeypadModifier) break;
        event->accept();
        press();
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void SearchViewCell::mousePressEvent(QMouseEvent* event) {
    event->accept();
    press();
}

void SearchViewCell::press() {
    if (m_isPairing || m_state == PairState::pairing) return;
    setState(PairState::pairing);
    // The sheet hands every row a new action while it handles this one.
    const auto action = pairAction;
    if (action) action();
}

void SearchViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_hovered) painter.fillRect(rect(), NSColor::_4A4A4A());
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ButtonLook::focusRing(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
    }
}

void SearchViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void SearchViewCell::layoutParts() {
    const int w = width();
    m_nameLabel->setGeometry(24, 0, std::max(0, w - 160), kHeight);
    m_arrowImage->setGeometry(w - 24 - 12, (kHeight - 12) / 2, 12, 12);
    m_pairLab->setGeometry(w - 24 - 12 - 4 - 80, 0, 80, kHeight);
    m_loadingView->setGeometry(w - 24 - 16, (kHeight - 16) / 2, 16, 16);
    const int markWidth = m_connectedLabel->sizeHint().width();
    m_connectedLabel->setGeometry(w - 24 - markWidth, 0, markWidth, kHeight);
    m_connectedTipView->setGeometry(w - 24 - markWidth - 6 - 10, (kHeight - 10) / 2, 10, 10);
}

/*
 * Builds a dialog of an icon, two text rows and up to two buttons, and sees that it is answered
 * only once. showAlert picks the width, updateUI turns the content into texts, visibility and
 * offsets, and relayout stacks the rows from those offsets and fixes the size. The buttons and
 * reject lead to cancelAction or confirmAction, which share the m_answered flag. When Confirm
 * waits for a reply, the alert stays up until finish closes it or puts the error in the tips row,
 * unless it is cancelled first.
 */
#include "common/ViewController/CustomAlertViewController.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TAHelper.h"
#include "Extensions/TextMeasure.h"
#include "Extensions/ViewAccessibility.h"
#include "common/View/NoticeKeys.h"
#include "common/ViewController/WindowSheet.h"

#include <QApplication>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace {
constexpr int kWidth = 238;
constexpr int kIconSize = 40;
constexpr int kEmptyRowHeight = 15;  // an empty row; a top of -15 collapses it exactly
constexpr int kButtonHeight = 32;

void styleButton(QPushButton* button, const QColor& text) {
    button->setFont(NSFont::pingFangeScBold(12).value_or(NSFont::systemFont(12)));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(kButtonHeight);
    button->setStyleSheet(ButtonLook::styleSheet(NSColor::_4A4A4A(), text, 3));
    ButtonLook::takeFocusFromKeyboardOnly(button);
}
}

// The cancel title is set from the start, so an alert with Confirm alone needs cancelBtnTitle
// reset to none.
CustomAlertViewController::Content::Content()
    : iconName(QStringLiteral("update_exclamation")), cancelBtnTitle(localizable(QStringLiteral("Close"))) {}

CustomAlertViewController::CustomAlertViewController()
    : QDialog(nullptr), m_icon(new QLabel(this)), m_titleLabel(new QLabel(this)), m_tipsLabel(new QLabel(this)),
      m_cancelBtn(new QPushButton(this)), m_confirmBtn(new QPushButton(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_titleLabel->setFont(NSFont::pingFangeScBold(14).value_or(NSFont::systemFont(14)));
    m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_titleLabel->setWordWrap(true);
    m_tipsLabel->setFont(NSFont::pingFangeScRegular(12).value_or(NSFont::systemFont(12)));
    m_tipsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_tipsLabel->setWordWrap(true);
    QPalette title = m_titleLabel->palette();
    title.setColor(QPalette::WindowText, NSColor::_F1F1F1());
    m_titleLabel->setPalette(title);
    QPalette tips = m_tipsLabel->palette();
    tips.setColor(QPalette::WindowText, NSColor::_BABABA());
    m_tipsLabel->setPalette(tips);
    m_icon->setAlignment(Qt::AlignCenter);
    styleButton(m_cancelBtn, NSColor::_F1F1F1());
    styleButton(m_confirmBtn, NSColor::_FF7A3D());
    connect(m_cancelBtn, &QPushButton::clicked, this, &CustomAlertViewController::cancelAction);
    connect(m_confirmBtn, &QPushButton::clicked, this, &CustomAlertViewController::confirmAction);
}

CustomAlertViewController* CustomAlertViewController::show(QWidget* presentVC, const Content& content) {
    QPointer<CustomAlertViewController> alert = new CustomAlertViewController();
    alert->showAlert(presentVC, content);
    // The QPointer turns null if the alert is deleted while being presented. Without a screen it
    // still exists here, awaiting its deferred deletion, and isVisible() filters it out.
    return alert && alert->isVisible() ? alert.data() : nullptr;
}

void CustomAlertViewController::showAlert(QWidget* presentVC, const Content& content) {
    m_content = content;
    if (!presentVC) presentVC = TAHelper::getCurrentVC();
    if (!presentVC) {
        // An alert that was never shown gets no close to delete it. The deletion is deferred
        // because the caller may still use the pointer.
        deleteLater();
        return;
    }
    // Over a sheet the alert is at least as wide as that sheet: nothing of the sheet shows beside it.
    QWidget* over = presentVC->window();
    // Over a sheet 300 wide the alert is 300 wide; over one of 200 it stays at 238.
    const int width = over && over->windowType() == Qt::Sheet ? std::max(kWidth, over->width()) : kWidth;
    if (!m_loaded || width != m_width) {
        m_loaded = true;
        m_width = width;
        updateUI();
    }
    NoticeKeys::setNotice(this, m_content.notice);
    WindowSheet::present(this, presentVC);
}

void CustomAlertViewController::updateUI() {
    if (m_content.iconName) {
        m_icon->setPixmap(ImageAssets::image(*m_content.iconName, QSize(kIconSize, kIconSize)));
        m_icon->show();
        m_iconTop = 20;
    } else {
        m_icon->hide();
        m_iconTop = -30;
    }
    // None and an empty string differ. With the icon ending at 60, none gives a top of -15 and a
    // row of 15, so the row ends at 60 again; an empty string keeps the top of 12 and the row ends
    // at 87.
    if (m_content.title) m_titleLabel->setText(*m_content.title);
    else m_titleLabelTop = -15;
    if (m_content.tips && m_content.tipsTellAnError && m_content.title) ViewAccessibility::showAlertText(m_tipsLabel, *m_content.tips);
    else if (m_content.tips) m_tipsLabel->setText(*m_content.tips);
    else m_tipsLabelTop = -15;
    // A row without text keeps its place on the alert, but is no empty text for a screen reader.
    for (QLabel* row : {m_titleLabel, m_tipsLabel}) {
        if (row->text().isEmpty()) ViewAccessibility::setDecorative(row);
    }
    // Both are hidden explicitly first: relayout and reject ask isVisibleTo(this), which counts a
    // child as visible unless it was hidden, even before the alert itself shows.
    m_cancelBtn->hide();
    m_confirmBtn->hide();
    const bool cancel = m_content.cancelBtnTitle.has_value();
    const bool confirm = m_content.conformBtnTitle.has_value();
    if (cancel) {
        m_cancelBtn->setText(*m_content.cancelBtnTitle);
        m_cancelBtn->show();
        m_cancelBtnWidth = confirm ? 100 : m_width - 32;
    }
    if (confirm) {
        m_confirmBtn->setText(*m_content.conformBtnTitle);
        m_confirmBtn->show();
        m_confirmBtnWidth = cancel ? 100 : m_width - 32;
    }
    // Return confirms; an alert with one button has it as its default. A destructive question has
    // Cancel as its default, which also takes the keyboard as the alert opens.
    const bool keeps = !confirm || (cancel && m_content.destructive);
    m_confirmBtn->setDefault(!keeps);
    m_cancelBtn->setDefault(keeps);
    relayout();
}

int CustomAlertViewController::balancedWidth(const QString& text, int widest, const QFont& font) {
    const qreal height = TextMeasure::height(text, widest, font);
    // One line: nothing to share.
    if (height < 2 * QFontMetricsF(font).lineSpacing() - 1) return widest;
    // Binary search that relies on the text never getting taller as it gets wider. `wide` always
    // fits, starting with `widest` itself, and `narrow` only passes widths that failed. From 206
    // the first try is 103: if it fits, the range becomes 1 to 103, otherwise 104 to 206.
    int narrow = 1;
    int wide = widest;
    while (narrow < wide) {
        const int middle = (narrow + wide) / 2;
        if (TextMeasure::height(text, middle, font) <= height) {
            wide = middle;
        } else {
            narrow = middle + 1;
        }
    }
    return wide;
}

void CustomAlertViewController::relayout() {
    const int textWidth = m_width - 32;
    // With the icon, a title 20 high and tips 17 high, the title starts at 20 + 40 + 12 = 72, the
    // tips at 100 and the buttons at 137, and the alert is 189 high. Without the icon the top of
    // -30 still has the icon's 40 added, so the title starts at 22.
    int y = m_iconTop;
    m_icon->setGeometry((m_width - kIconSize) / 2, y, kIconSize, kIconSize);
    y += kIconSize + m_titleLabelTop;
    const int titleHeight = m_titleLabel->text().isEmpty()
                                ? kEmptyRowHeight
                                : static_cast<int>(TextMeasure::height(m_titleLabel->text(), textWidth, m_titleLabel->font()));
    m_titleLabel->setGeometry(16, y, textWidth, titleHeight);
    y += titleHeight + m_tipsLabelTop;
    const int tipsHeight = m_tipsLabel->text().isEmpty()
                               ? kEmptyRowHeight
                               : static_cast<int>(TextMeasure::height(m_tipsLabel->text(), textWidth, m_tipsLabel->font()));
    // Centred in the alert at the narrowest width that keeps its number of lines: its lines share the
    // text evenly, and the last is never a word or two left alone.
    const int tipsWidth = m_tipsLabel->text().isEmpty() ? textWidth : balancedWidth(m_tipsLabel->text(), textWidth, m_tipsLabel->font());
    // Half of the width given up goes to each side: tips 150 wide in 206 start at 16 + 28 = 44.
    m_tipsLabel->setGeometry(16 + (textWidth - tipsWidth) / 2, y, tipsWidth, tipsHeight);
    y += tipsHeight + 20;
    if (m_cancelBtn->isVisibleTo(this) && m_confirmBtn->isVisibleTo(this)) {
        m_cancelBtn->setGeometry(16, y, m_cancelBtnWidth, kButtonHeight);
        // Placed from the right edge: at 238 wide, Cancel covers 16 to 116 and Confirm 122 to 222.
        // On a wider alert only the gap grows.
        m_confirmBtn->setGeometry(m_width - 16 - m_confirmBtnWidth, y, m_confirmBtnWidth, kButtonHeight);
    } else {
        m_cancelBtn->setGeometry(16, y, m_cancelBtnWidth, kButtonHeight);
        m_confirmBtn->setGeometry(16, y, m_confirmBtnWidth, kButtonHeight);
    }
    const bool anyButton = m_cancelBtn->isVisibleTo(this) || m_confirmBtn->isVisibleTo(this);
    setFixedSize(m_width, y + (anyButton ? kButtonHeight : 0) + 20);
}

// Closes through the actions, not through QDialog::reject(), so the callback runs and the answer
// is recorded. While a lone Confirm is waiting, confirmAction returns at once and the alert stays
// open.
void CustomAlertViewController::reject() {
    if (m_confirmBtn->isVisibleTo(this) && !m_cancelBtn->isVisibleTo(this)) confirmAction();
    else cancelAction();
}

void CustomAlertViewController::cancelAction() {
    if (m_answered) return;
    // Set before done(), so a reject() arriving while the dialog closes finds it answered and does
    // not run a second action.
    m_answered = true;
    // Copied out first, so running it does not depend on the alert's members after done().
    std::function<void()> action = m_content.cancelBtnCallback;
    done(QDialog::Rejected);  // the alert is gone before the action runs
    if (action) action();
}

void CustomAlertViewController::confirmAction() {
    if (m_answered || isWaiting()) return;
    std::function<void()> action = m_content.conformBtnCallback;
    if (m_content.waitsForAnswer) {
        // Set before the action runs: an action that calls finish() straight away then clears it,
        // where the reverse order would leave Confirm waiting for good.
        RefusingButton::setRefusing(m_confirmBtn, true);
        if (action) action();
        return;
    }
    m_answered = true;
    done(QDialog::Accepted);
    if (action) action();
}

// The waiting state is kept only on the button, so the alert and its Confirm cannot disagree.
bool CustomAlertViewController::isWaiting() const { return RefusingButton::isRefusing(m_confirmBtn); }

void CustomAlertViewController::finish(const std::optional<QString>& error) {
    RefusingButton::setRefusing(m_confirmBtn, false);
    // Cancel still works during the wait, so a reply can come after the alert was answered; it
    // then changes nothing more.
    if (m_answered) return;
    if (!error) {
        m_answered = true;
        done(QDialog::Accepted);
        return;
    }
    // The tips row becomes the alert's error line.
    QPalette tips = m_tipsLabel->palette();
    tips.setColor(QPalette::WindowText, NSColor::_FF3D3D());
    m_tipsLabel->setPalette(tips);
    m_tipsLabel->setText(*error);
    // An alert opened without tips has -15 here, which would pull the error up into the row above.
    // relayout then makes the alert taller to fit the text.
    m_tipsLabelTop = 8;
    relayout();
    // updateUI marks a tips row that opens empty as decorative; now that it carries the error it
    // must be read out.
    ViewAccessibility::setLeftOut(m_tipsLabel, false);
    ViewAccessibility::showAlertText(m_tipsLabel, *error, true);
}

void CustomAlertViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 1 wide and centred on the path, so an inset of 0.5 keeps the whole stroke inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillRect(rect(), NSColor::_2F2F2F());
    painter.setPen(QPen(NSColor::_4A4A4A(), 1));
    painter.drawPath(path);
}

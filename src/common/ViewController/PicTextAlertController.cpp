/*
 * Builds a small modal alert once, in its constructor, and reports a single answer per showing.
 * The constructor stores the picture, texts and button titles, then viewDidLoad measures the
 * texts, places everything at fixed coordinates and derives the dialog's height from the result.
 * Both buttons and reject() go through buttonAction, where m_answered lets the first answer
 * through and drops later ones until showEvent clears it.
 */
#include "common/ViewController/PicTextAlertController.h"

#include "AppStyle/ButtonLook.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Extensions/TextMeasure.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>

namespace {
void styleLabel(QLabel* label, const QColor& colour, const QFont& font) {
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void styleButton(QPushButton* button, const QString& title, const QColor& colour, const QFont& font) {
    button->setText(title);
    button->setFont(font);
    button->setFixedSize(100, 32);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(ButtonLook::styleSheet(NSColor::_4A4A4A(), colour, 3));
    ButtonLook::takeFocusFromKeyboardOnly(button);
}
}

PicTextAlertController::PicTextAlertController(const std::optional<QPixmap>& image, const QString& textTitle,
                                               const std::optional<QString>& textContent, const std::optional<QString>& OKText,
                                               const std::optional<QString>& CancelText, QWidget* parent)
    : QDialog(parent), m_imageView(new QLabel(this)), m_titleTextLabel(new QLabel(this)), m_contentLabel(new QLabel(this)),
      m_cancelBtn(new QPushButton(this)), m_deleteButton(new QPushButton(this)) {
    // Explicitly hidden children stay hidden when the dialog is shown; viewDidLoad shows these two
    // again only when there is a picture.
    m_imageView->hide();
    m_contentLabel->hide();
    if (image && !image->isNull()) {
        m_imageView->setPixmap(*image);
        m_hasImage = true;
    }
    m_titleTextLabel->setText(textTitle);
    m_contentLabel->setText(textContent.value_or(QString()));
    if (OKText && !OKText->isEmpty()) m_okBtnTitle = *OKText;
    if (CancelText && !CancelText->isEmpty()) m_cancelBtnTitle = *CancelText;
    setWindowTitle(QString());
    setWindowModality(Qt::WindowModal);
    // Has to come last, since the layout reads the label texts, the button titles and m_hasImage.
    viewDidLoad();
}

void PicTextAlertController::viewDidLoad() {
    const int textWidth = kWidth - 32;
    const QFont contentFont = NSFont::pingFangeScRegular(10).value_or(NSFont::systemFont(12));
    const QFont titleFont = NSFont::pingFangeScBold(12).value_or(NSFont::systemFont(12));
    m_contentHeight = static_cast<int>(TextMeasure::height(m_contentLabel->text(), textWidth, contentFont));
    styleLabel(m_titleTextLabel, NSColor::_F1F1F1(), titleFont);
    int height = 0;
    if (m_hasImage) {
        m_imageView->show();
        // Size in layout units, not pixels: a picture 120 pixels wide at device pixel ratio 2
        // counts as 60.
        const QSize picture = m_imageView->pixmap().deviceIndependentSize().toSize();
        m_imageView->setGeometry((kWidth - picture.width()) / 2, 24, picture.width(), picture.height());
        const int measured = static_cast<int>(TextMeasure::height(m_titleTextLabel->text(), textWidth, titleFont));
        // One line gets 15 points, or the font's line height where that is taller (the CJK face
        // stands higher than 15 at this size and would lose its descenders).
        const int oneLine = std::max(15, static_cast<int>(std::ceil(QFontMetricsF(titleFont).height())));
        m_titleHeight = measured > 18 ? measured : oneLine;
        m_titleTextLabel->setGeometry(16, 24 + picture.height() + 12, textWidth, m_titleHeight);
        // Without content, the 12 is the gap above the title; with content, the 18 is that gap
        // plus the 6 above the content. The final 72 holds the button row. A 60-high picture and a
        // 15-high title make the alert 183 high, and a 30-high content makes it 219.
        height = m_contentLabel->text().isEmpty() ? m_titleHeight + picture.height() + 24 + 12 + 72
                                                  : 18 + m_titleHeight + picture.height() + 24 + m_contentHeight + 72;
        styleLabel(m_contentLabel, NSColor::_BABABA(), contentFont);
        m_contentLabel->show();
        // bottom() is top + height - 1, hence the 1; the 6 is the gap. The label is 96 taller than
        // its text and reaches into the button row, so the buttons have to lie above it; top
        // alignment keeps the text in place.
        m_contentLabel->setGeometry(16, m_titleTextLabel->geometry().bottom() + 1 + 6, textWidth, m_contentHeight + 96);
    } else {
        m_titleHeight = static_cast<int>(TextMeasure::height(m_titleTextLabel->text(), textWidth, titleFont));
        m_titleTextLabel->setGeometry(16, 24, textWidth, m_titleHeight);
        height = m_titleHeight + 24 + 72;
    }
    setFixedSize(kWidth, height);
    const QFont buttonFont = NSFont::pingFangeScBold(11).value_or(NSFont::systemFont(13));
    styleButton(m_cancelBtn, m_cancelBtnTitle, NSColor::_F1F1F1(), buttonFont);
    styleButton(m_deleteButton, m_okBtnTitle, NSColor::hex(QStringLiteral("E31A1A"), 1), buttonFont);
    m_cancelBtn->move(16, height - 16 - 32);
    // At a width of 238, Cancel spans x 16 to 116 and this button starts at 122, leaving a gap of
    // 6.
    m_deleteButton->move(kWidth - 16 - 100, height - 16 - 32);
    m_cancelBtn->raise();
    m_deleteButton->raise();
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { buttonAction(false); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { buttonAction(true); });
    m_deleteButton->setDefault(true);
}

void PicTextAlertController::reject() { buttonAction(false); }

void PicTextAlertController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_answered = false;
}

void PicTextAlertController::buttonAction(bool ok) {
    if (m_answered) return;
    // Set before the callback, so that a callback closing the alert does not report a second
    // answer. done() still runs on the alert afterwards, so the callback must not delete it
    // directly.
    m_answered = true;
    if (buttonCallBack) buttonCallBack(ok);
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void PicTextAlertController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NSColor::_2F2F2F());
}

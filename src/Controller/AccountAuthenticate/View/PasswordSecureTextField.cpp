/*
 * Replaces the line edit's own painting with a row of bullets. The field passes its rectangle,
 * text and alignment to the cell at each paint; the cell turns the text into a count and draws
 * that many bullets, keeping nothing of the value.
 */
#include "Controller/AccountAuthenticate/View/PasswordSecureTextField.h"

#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"

#include <QFontMetricsF>
#include <QPainter>

SecureTextFieldCell::SecureTextFieldCell()
    : bulletCharacter(QString(QChar(0x2022))), bulletColor(NSColor::_F1F1F1()), bulletFont(NSFont::systemFont(18)) {}

// Counts graphemes, not the UTF-16 units of QString::size(), so a letter with a combining accent
// gets one bullet rather than two.
int SecureTextFieldCell::bulletCount(const QString& value) {
    return value.isEmpty() ? 0 : static_cast<int>(TextInputView::graphemes(value).size());
}

void SecureTextFieldCell::drawInterior(QPainter& painter, const QRect& frame, const QString& value, Qt::Alignment alignment) const {
    const int n = bulletCount(value);
    if (n == 0) return;
    const QString bullets = bulletCharacter.repeated(n);
    const QFontMetricsF metrics(bulletFont);
    const qreal h = metrics.height();
    // The platform's descender is negative; Qt's is positive, hence the sign.
    const qreal descender = -metrics.descent();
    // Centres the line, then moves it down by half the descent and up by 3. With a frame 40 high
    // at y 0, a line height of 22 and a descent of 4, this is 9 + 2 - 3 = 8.
    const qreal y = frame.y() + (frame.height() - h) * 0.5 - descender * 0.5 - 3;
    painter.save();
    painter.setFont(bulletFont);
    painter.setPen(bulletColor);
    // Only the horizontal part of the field's alignment is kept; the vertical place is already
    // settled by y.
    painter.drawText(QRectF(frame.x(), y, frame.width(), h), static_cast<int>(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, bullets);
    painter.restore();
}

PasswordSecureTextField::PasswordSecureTextField(QWidget* parent) : QLineEdit(parent) { setEchoMode(QLineEdit::Password); }

void PasswordSecureTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_cell.drawInterior(painter, rect(), text(), alignment());
}

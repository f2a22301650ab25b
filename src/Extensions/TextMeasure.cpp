/*
 * Sizes texts from font metrics, and adds or strips the invisible hints that let a line break
 * inside a word.
 */
#include "Extensions/TextMeasure.h"

#include "Controller/AccountAuthenticate/View/TextInputView.h"

#include <QFontMetricsF>
#include <cmath>
#include <limits>

namespace {
const QChar kBreakHint(0x200B);
} // namespace

qreal TextMeasure::height(const QString& text, qreal constrainedWidth, const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal unlimited = 1.0e7;
    const QRectF rect = metrics.boundingRect(QRectF(0, 0, std::max<qreal>(0, constrainedWidth), unlimited),
                                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return std::ceil(rect.height());
}

qreal TextMeasure::containerHeight(const QString& text, qreal containerWidth, const QFont& font) {
    // A container 100 wide wraps at 90; one under 10 gives a negative width, which height() takes
    // as 0.
    return height(text, containerWidth - 2 * kLineFragmentPadding, font);
}

qreal TextMeasure::width(const QString& text, qreal constrainedHeight, const QFont& font) {
    Q_UNUSED(constrainedHeight)
    const QFontMetricsF metrics(font);
    // Without the word-wrap flag only line breaks in the text itself start a new line, so this is
    // the widest line.
    const QRectF rect = metrics.boundingRect(QRectF(0, 0, 1.0e7, 1.0e7), Qt::AlignLeft | Qt::AlignTop, text);
    return std::ceil(rect.width());
}

QString TextMeasure::breakableAnywhere(const QString& text) {
    QString out;
    for (const QString& character : TextInputView::graphemes(text)) {
        if (!out.isEmpty()) out.append(kBreakHint);
        out.append(character);
    }
    return out;
}

QString TextMeasure::withoutBreakHints(const QString& text) {
    QString out = text;
    // Hints the text had of its own go as well.
    return out.remove(kBreakHint);
}

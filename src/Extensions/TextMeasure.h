#pragma once
#include <QFont>
#include <QString>

// Text measuring: the bounding rectangle of a text laid out in one dimension, the other unlimited;
// each result is rounded up to the next whole point.
struct TextMeasure {
    static qreal height(const QString& text, qreal constrainedWidth, const QFont& font);
    static qreal width(const QString& text, qreal constrainedHeight, const QFont& font);

    // A text container keeps this much free at each end of every line.
    static constexpr qreal kLineFragmentPadding = 5;
    // The height of a text laid out in a text container `containerWidth` wide: the text wraps at
    // containerWidth - 2 * kLineFragmentPadding. Rounded up to the next whole point.
    static qreal containerHeight(const QString& text, qreal containerWidth, const QFont& font);

    // `text` with a zero-width break hint between any two characters: a label that wraps it breaks
    // its lines between any two characters (wrapping by character), not only between words. A
    // screen reader is given the text without the hints (`withoutBreakHints`).
    static QString breakableAnywhere(const QString& text);
    static QString withoutBreakHints(const QString& text);
};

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
};

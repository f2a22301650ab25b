#pragma once
#include <QFont>
#include <QString>

// Text measuring: the bounding rectangle of a text laid out in one dimension, the other unlimited;
// each result is rounded up to the next whole point.
struct TextMeasure {
    static qreal height(const QString& text, qreal constrainedWidth, const QFont& font);
    static qreal width(const QString& text, qreal constrainedHeight, const QFont& font);
};

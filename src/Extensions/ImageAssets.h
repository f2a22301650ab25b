#pragma once
#include <QPixmap>
#include <QString>

// The application's named pictures (resources/images/<name>.svg, compiled in). A name the assets do
// not hold gives a null pixmap.
struct ImageAssets {
    // At the picture's own size in points, rendered for `devicePixelRatio`.
    static QPixmap image(const QString& name, qreal devicePixelRatio = 2.0);
    // Rendered to `size` points.
    static QPixmap image(const QString& name, QSize size, qreal devicePixelRatio = 2.0);
    static bool contains(const QString& name);
    static QString path(const QString& name);
};

#pragma once
#include <QPixmap>
#include <QString>

// The application's named pictures (resources/images/<name>.svg, compiled in). A name the assets do
// not hold gives a null pixmap. A device pixel ratio of 0 stands for the screens' (`screenRatio`).
struct ImageAssets {
    // At the picture's own size in points, rendered for `devicePixelRatio`.
    static QPixmap image(const QString& name, qreal devicePixelRatio = 0);
    // Rendered to `size` points.
    static QPixmap image(const QString& name, QSize size, qreal devicePixelRatio = 0);
    // The highest device pixel ratio of the screens (1 without any): pictures drawn for it are sharp
    // on every screen and hold no more pixels than the sharpest screen shows.
    static qreal screenRatio();
    // Lets go of the rendered pictures that nothing but the cache holds any more (those of a screen
    // that is gone); they are rendered again when asked for.
    static void releaseUnused();
    static bool contains(const QString& name);
    static QString path(const QString& name);
};

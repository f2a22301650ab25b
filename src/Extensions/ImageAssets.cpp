#include "Extensions/ImageAssets.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QString ImageAssets::path(const QString& name) { return QStringLiteral(":/images/%1.svg").arg(name); }

bool ImageAssets::contains(const QString& name) { return !name.isEmpty() && QFile::exists(path(name)); }

QPixmap ImageAssets::image(const QString& name, qreal devicePixelRatio) {
    if (!contains(name)) return {};
    QSvgRenderer renderer(path(name));
    return image(name, renderer.defaultSize(), devicePixelRatio);
}

QPixmap ImageAssets::image(const QString& name, QSize size, qreal devicePixelRatio) {
    if (!contains(name) || size.isEmpty()) return {};
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid()) return {};
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

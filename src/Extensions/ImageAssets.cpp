#include "Extensions/ImageAssets.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace {
// Every picture is rendered from its SVG once per name, size and device pixel ratio and then
// shared (pixmaps share their pixels), so showing a page again renders nothing. Bounded by the
// pixels held; the assets are a fixed set, so in practice everything asked for stays.
struct PictureKey {
    QString name;
    QSize size;
    qreal ratio;
    bool operator==(const PictureKey& o) const { return name == o.name && size == o.size && ratio == o.ratio; }
};
size_t qHash(const PictureKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.name, k.size.width(), k.size.height(), k.ratio);
}

constexpr qsizetype kMaxCachedBytes = 24 * 1024 * 1024;

QCache<PictureKey, QPixmap>& pictures() {
    static QCache<PictureKey, QPixmap> cache(kMaxCachedBytes);
    return cache;
}

// Whether the assets hold a name, and the picture's own size (empty when it holds none).
struct AssetInfo {
    bool exists = false;
    QSize defaultSize;
};
AssetInfo& info(const QString& name) {
    static QHash<QString, AssetInfo> known;
    auto it = known.find(name);
    if (it == known.end()) {
        AssetInfo i;
        i.exists = !name.isEmpty() && QFile::exists(ImageAssets::path(name));
        it = known.insert(name, i);
    }
    return *it;
}
} // namespace

QString ImageAssets::path(const QString& name) { return QStringLiteral(":/images/%1.svg").arg(name); }

qreal ImageAssets::screenRatio() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? std::max<qreal>(1.0, app->devicePixelRatio()) : 1.0;
}

void ImageAssets::releaseUnused() {
    QCache<PictureKey, QPixmap>& cache = pictures();
    const QList<PictureKey> keys = cache.keys();
    for (const PictureKey& key : keys) {
        const QPixmap* pixmap = cache.object(key);
        if (pixmap && pixmap->isDetached()) cache.remove(key);
    }
}

bool ImageAssets::contains(const QString& name) { return info(name).exists; }

QPixmap ImageAssets::image(const QString& name, qreal devicePixelRatio) {
    AssetInfo& i = info(name);
    if (!i.exists) return {};
    if (!i.defaultSize.isValid()) i.defaultSize = QSvgRenderer(path(name)).defaultSize();
    return image(name, i.defaultSize, devicePixelRatio);
}

QPixmap ImageAssets::image(const QString& name, QSize size, qreal devicePixelRatio) {
    if (size.isEmpty() || !contains(name)) return {};
    if (devicePixelRatio <= 0) devicePixelRatio = screenRatio();
    const PictureKey key{name, size, devicePixelRatio};
    if (const QPixmap* cached = pictures().object(key)) return *cached;
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid()) return {};
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    const qsizetype bytes = qsizetype(pixmap.width()) * pixmap.height() * 4;
    if (bytes <= kMaxCachedBytes) pictures().insert(key, new QPixmap(pixmap), bytes);
    return pixmap;
}

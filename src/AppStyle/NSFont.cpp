#include "AppStyle/NSFont.h"

#include <QFontDatabase>
#include <QHash>
#include <mutex>
#include <cmath>

namespace {
// Asked once: the installed families do not change while the application runs.
bool installed(const QString& family) {
    static std::mutex mutex;
    static QHash<QString, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(family);
    if (it == known.end()) it = known.insert(family, QFontDatabase::hasFamily(family));
    return *it;
}

QFont makeFont(const QString& family, double size, QFont::Weight weight) {
    QFont f(family);
    // Latin text in the Latin face, everything else (Chinese, Japanese, Korean) in the CJK face:
    // the CJK face draws Latin punctuation such as the typographic apostrophe full-width.
    if (family == NSFont::cjkFamily() && installed(NSFont::latinFamily())) f.setFamilies({NSFont::latinFamily(), family});
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}
}

QString NSFont::cjkFamily() { return QStringLiteral("Noto Sans CJK SC"); }
QString NSFont::latinFamily() { return QStringLiteral("Open Sans"); }

std::optional<QFont> NSFont::font(const QString& fontName, double size) {
    struct Face { const char* name; QFont::Weight weight; };
    static const Face faces[] = {{"PingFangSC-Regular", QFont::Normal}, {"PingFangSC-Semibold", QFont::DemiBold},
                                 {"PingFangSC-Light", QFont::Light}, {"PingFangSC-Medium", QFont::Medium}};
    for (const Face& face : faces) {
        if (fontName == QLatin1String(face.name)) {
            if (!installed(cjkFamily())) return std::nullopt;
            return makeFont(cjkFamily(), size, face.weight);
        }
    }
    // Any other name: a family of that name (its part before "-"), when installed.
    const QString family = fontName.section(QLatin1Char('-'), 0, 0);
    if (family.isEmpty() || !installed(family)) return std::nullopt;
    const bool bold = fontName.endsWith(QLatin1String("-Bold"));
    return makeFont(family, size, bold ? QFont::Bold : QFont::Normal);
}

std::optional<QFont> NSFont::pingFangeScRegular(double size) { return font(QStringLiteral("PingFangSC-Regular"), size); }
std::optional<QFont> NSFont::pingFangeScBold(double size) { return font(QStringLiteral("PingFangSC-Semibold"), size); }
std::optional<QFont> NSFont::pingFangeScLight(double size) { return font(QStringLiteral("PingFangSC-Light"), size); }
std::optional<QFont> NSFont::pingFangeScMedium(double size) { return font(QStringLiteral("PingFangSC-Medium"), size); }
std::optional<QFont> NSFont::displayLargeRegular(double size) { return font(QStringLiteral("DisplayLarge-Regular"), size); }
std::optional<QFont> NSFont::displayLargeBold(double size) { return font(QStringLiteral("DisplayLarge-Bold"), size); }

QFont NSFont::systemFont(double size, QFont::Weight weight) {
    const QString family = installed(cjkFamily()) ? cjkFamily()
                                                                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return makeFont(family, size, weight);
}

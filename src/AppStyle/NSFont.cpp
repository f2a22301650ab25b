#include "AppStyle/NSFont.h"

#include <QFontDatabase>
#include <cmath>

namespace {
QFont makeFont(const QString& family, double size, QFont::Weight weight) {
    QFont f(family);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}
}

QString NSFont::cjkFamily() { return QStringLiteral("Noto Sans CJK SC"); }

std::optional<QFont> NSFont::font(const QString& fontName, double size) {
    struct Face { const char* name; QFont::Weight weight; };
    static const Face faces[] = {{"PingFangSC-Regular", QFont::Normal}, {"PingFangSC-Semibold", QFont::DemiBold},
                                 {"PingFangSC-Light", QFont::Light}, {"PingFangSC-Medium", QFont::Medium}};
    for (const Face& face : faces) {
        if (fontName == QLatin1String(face.name)) {
            if (!QFontDatabase::hasFamily(cjkFamily())) return std::nullopt;
            return makeFont(cjkFamily(), size, face.weight);
        }
    }
    // Any other name: a family of that name (its part before "-"), when installed.
    const QString family = fontName.section(QLatin1Char('-'), 0, 0);
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) return std::nullopt;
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
    const QString family = QFontDatabase::hasFamily(cjkFamily()) ? cjkFamily()
                                                                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return makeFont(family, size, weight);
}

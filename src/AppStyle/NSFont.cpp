#include "AppStyle/NSFont.h"

#include "Platform/UserDefaults.h"
#include "common/LanguageType.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>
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

const QString kCjkPrefix = QStringLiteral("Noto Sans CJK ");

// The face's regional variants, the preferred first: the same character takes the forms its
// language writes (Japanese, Korean, Simplified or Traditional Chinese).
QStringList cjkVariants(const LanguageType& language) {
    if (language == LanguageType::ja) return {QStringLiteral("JP")};
    if (language == LanguageType::ko) return {QStringLiteral("KR")};
    if (language == LanguageType::HK) return {QStringLiteral("HK"), QStringLiteral("TC")};
    return {QStringLiteral("SC")};
}

// The families of a font standing in for PingFang SC: Latin text in the Latin face, everything else
// (Chinese, Japanese, Korean) in the CJK face of `cjk`; the CJK face draws Latin punctuation such as
// the typographic apostrophe full-width.
QStringList cjkFamilies(const QString& cjk) {
    if (installed(NSFont::latinFamily())) return {NSFont::latinFamily(), cjk};
    return {cjk};
}

// The application's default font takes the system font's families at its own size.
void setApplicationFamilies(const QString& cjk) {
    if (!installed(cjk)) return;
    QFont base = QApplication::font();
    const QStringList families = cjkFamilies(cjk);
    if (base.families() == families) return;
    base.setFamilies(families);
    QApplication::setFont(base);
}

QFont makeFont(const QString& family, double size, QFont::Weight weight) {
    QFont f(family);
    if (family == NSFont::cjkFamily()) f.setFamilies(cjkFamilies(family));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}
}

QString NSFont::cjkFamily() {
    // Fonts are made while screens are built: asking for the current language must not store and
    // announce a default one then.
    if (!Platform::UserDefaults::standard().contains(QStringLiteral("langeuageKey"))) return kCjkPrefix + QStringLiteral("SC");
    return cjkFamily(LanguageType::currentLanguage());
}

QString NSFont::cjkFamily(const LanguageType& language) {
    for (const QString& variant : cjkVariants(language)) {
        if (installed(kCjkPrefix + variant)) return kCjkPrefix + variant;
    }
    return kCjkPrefix + QStringLiteral("SC");
}

void NSFont::useForApplication() { setApplicationFamilies(cjkFamily()); }

void NSFont::followLanguage(const LanguageType& language) {
    const QString cjk = cjkFamily(language);
    setApplicationFamilies(cjk);
    // Qt keeps the face it fell back to for a family at a size for the whole run, whatever later
    // fonts name after it: the Latin face would go on drawing CJK text in the old variant. A font
    // added and removed again makes Qt choose its faces afresh.
    static const QString latinFile =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("fonts/truetype/open-sans/OpenSans-Regular.ttf"));
    if (const int added = latinFile.isEmpty() ? -1 : QFontDatabase::addApplicationFont(latinFile); added >= 0) {
        QFontDatabase::removeApplicationFont(added);
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        // Only fonts set on the widget itself: the others follow their parent's.
        if (!widget->testAttribute(Qt::WA_SetFont)) continue;
        QFont font = widget->font();
        const QStringList families = font.families();
        static const QRegularExpression cjkFace(QStringLiteral("^Noto Sans CJK [A-Z]{2}$"));
        const qsizetype at = families.indexOf(cjkFace);
        if (at < 0 || families.at(at) == cjk) continue;
        QStringList changed = families;
        changed[at] = cjk;
        font.setFamilies(changed);
        widget->setFont(font);
    }
}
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

namespace {
// The system font at a fixed size, made on first use and kept for the whole run.
template <int Size, QFont::Weight Weight = QFont::Normal>
const QFont& keptSystemFont() {
    static const QFont* font = new QFont(NSFont::systemFont(Size, Weight));
    return *font;
}
}

const QFont& NSFont::ta_regular_10() { return keptSystemFont<10>(); }
const QFont& NSFont::ta_regular_11() { return keptSystemFont<11>(); }
const QFont& NSFont::ta_regular_12() { return keptSystemFont<12>(); }
const QFont& NSFont::ta_regular_13() { return keptSystemFont<13>(); }
const QFont& NSFont::ta_regular_26() { return keptSystemFont<26>(); }
const QFont& NSFont::ta_bold_15() { return keptSystemFont<15, QFont::Bold>(); }

#pragma once
#include <QFont>
#include <QString>
#include <optional>

struct LanguageType;

// The style's fonts. The PingFang SC faces and the system font are drawn with Open Sans for Latin
// text and Noto Sans CJK for Chinese, Japanese and Korean, in the regional variant of the
// application's language, at the same pixel size and weight; a face the system cannot provide gives
// nothing, and callers choose their fallback.
struct NSFont {
    static std::optional<QFont> pingFangeScRegular(double size);
    static std::optional<QFont> pingFangeScBold(double size);  // the semibold face
    static std::optional<QFont> pingFangeScLight(double size);
    static std::optional<QFont> pingFangeScMedium(double size);
    static std::optional<QFont> displayLargeRegular(double size);
    static std::optional<QFont> displayLargeBold(double size);
    static std::optional<QFont> font(const QString& fontName, double size);
    // The platform's plain text font at a pixel size (the controls' "system font").
    static QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
    // The family standing in for PingFang SC: the Noto Sans CJK variant of the application's language
    // (JP, KR, HK or else TC for Hong Kong, SC otherwise) when installed, else Noto Sans CJK SC.
    static QString cjkFamily();
    static QString cjkFamily(const LanguageType& language);
    // Widgets whose own font draws CJK text in another variant take the language's. Run on the main
    // thread when the application's language changes.
    static void followLanguage(const LanguageType& language);
    // Text whose widget sets no font of its own (labels styled by size alone, fields, menus) is drawn
    // in the system font's families too, not in the desktop's default face. Run once at start-up;
    // followLanguage() keeps it in the language's CJK variant.
    static void useForApplication();
    // The family drawing Latin, Greek and Cyrillic text before the CJK family.
    static QString latinFamily();

    // The system font at fixed sizes, each made once, on first use.
    static const QFont& ta_regular_10();
    static const QFont& ta_regular_11();
    static const QFont& ta_regular_12();
    static const QFont& ta_regular_13();
    static const QFont& ta_regular_26();
    static const QFont& ta_bold_15();
};

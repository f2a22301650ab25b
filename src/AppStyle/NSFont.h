#pragma once
#include <QFont>
#include <QString>
#include <optional>

// The style's fonts. The PingFang SC faces and the system font are drawn with Open Sans for Latin
// text and Noto Sans CJK SC for Chinese, Japanese and Korean, at the same pixel size and weight; a
// face the system cannot provide gives nothing, and callers choose their fallback.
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
    // The family standing in for PingFang SC.
    static QString cjkFamily();
    // The family drawing Latin, Greek and Cyrillic text before the CJK family.
    static QString latinFamily();
};

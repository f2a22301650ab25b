/*
 * Joins texts with punctuation by the rules of the language current at each call; captioned()
 * builds on withSign() and then decides only whether a space follows the colon.
 */
#include "Extensions/Typography.h"

#include "common/LanguageType.h"

namespace {
// A key that begins with "zh" counts, whatever follows, while "ja" must match whole.
bool isChineseOrJapanese(const QString& fileKey) {
    return fileKey.startsWith(QLatin1String("zh")) || fileKey == QLatin1String("ja");
}
}  // namespace

QString withSign(const QString& text, QChar sign) {
    static const QChar noBreakSpace(0x00A0);
    const QString fileKey = LanguageType::currentLanguage().fileKey;
    if (fileKey == QLatin1String("fr") && QStringLiteral(":%?!;").contains(sign)) return text + noBreakSpace + sign;
    if ((fileKey == QLatin1String("de") || fileKey == QLatin1String("es")) && sign == QLatin1Char('%')) return text + noBreakSpace + sign;
    if (isChineseOrJapanese(fileKey)) {
        // The full-width forms of the colon, the question and the exclamation mark.
        if (sign == QLatin1Char(':')) return text + QChar(0xFF1A);
        if (sign == QLatin1Char('?')) return text + QChar(0xFF1F);
        if (sign == QLatin1Char('!')) return text + QChar(0xFF01);
    }
    // Signs without a rule above end up here, such as "%" in Chinese: "80" gives "80%".
    return text + sign;
}

QString captioned(const QString& caption, const QString& value) {
    // The full-width colon carries its own space.
    const QString colon = withSign(caption, QLatin1Char(':'));
    return isChineseOrJapanese(LanguageType::currentLanguage().fileKey) ? colon + value : colon + QLatin1Char(' ') + value;
}

/*
 * Turns a region's calling code, or a server language code, into a FAQ code string by fixed
 * tables, with a fallback in both so that a caller gets a non-empty code for unknown input too.
 */
#include "common/OVRegionModel.h"

#include "common/GlobalVar.h"

namespace {
// Leading decimal digits as a number; text that does not start with a digit reads as 0.
long long leadingNumber(const QString& text) {
    long long n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        n = n * 10 + (c.unicode() - '0');
        // Stops long digit runs before they can overflow: n is at most 1,000,000,000 before a
        // step, so it never exceeds 10,000,000,009.
        if (n > 1'000'000'000LL) break;
    }
    return n;
}
} // namespace

QString OVRegionModel::FAQCode() const {
    const long long code = leadingNumber(value);
    switch (code) {
    case 1: {
        // Canada has its own FAQ among the regions dialled with 1.
        const auto selected = GlobalVar::shareInstance().selectedRegion();
        // The country comes from the global selection, not from this object's own countryCode;
        // with no region selected the answer is "0".
        return selected && selected->countryCode == QLatin1String("CA") ? QStringLiteral("1") : QStringLiteral("0");
    }
    case 7: case 31: case 33: case 34: case 39: case 49: case 81: case 82: case 420:
        // Built from the parsed number, not the text, so "049" gives "49".
        return QString::number(code);
    case 27: case 36: case 40: case 41: case 44: case 45: case 46: case 47: case 48: case 90:
    case 353: case 354: case 358: case 370: case 371: case 372: case 421:
        return QStringLiteral("-1");
    case 32: case 352:
        return QStringLiteral("31");
    case 43:
        return QStringLiteral("49");
    case 60: case 62: case 63: case 65: case 66: case 84: case 673:
        return QStringLiteral("-2");
    case 61: case 64:
        return QStringLiteral("61");
    case 86: case 852: case 853: case 886:
        return QStringLiteral("86");
    default:
        return QStringLiteral("0");
    }
}

// Matching is exact, case and underscore included: "en-US" falls through to "49".
QString OVRegionModel::parseRegionbyLang(const QString& lang) {
    if (lang == QLatin1String("en_US")) return QStringLiteral("1");
    if (lang == QLatin1String("zh_CN")) return QStringLiteral("86");
    if (lang == QLatin1String("zh_TW") || lang == QLatin1String("ja_JP") || lang == QLatin1String("ko_KR"))
        return QStringLiteral("65");
    return QStringLiteral("49");
}

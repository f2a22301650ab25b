#include "common/OVRegionModel.h"

QString OVRegionModel::FAQCode() const { return value; }

QString OVRegionModel::parseRegionbyLang(const QString& lang) {
    if (lang == QLatin1String("en_US")) return QStringLiteral("1");
    if (lang == QLatin1String("zh_CN")) return QStringLiteral("86");
    if (lang == QLatin1String("zh_TW") || lang == QLatin1String("ja_JP") || lang == QLatin1String("ko_KR"))
        return QStringLiteral("65");
    return QStringLiteral("49");
}

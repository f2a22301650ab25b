#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"

#include "Extensions/StringLocalizable.h"

namespace SettingLists {
namespace {
QStringList localised(const QStringList& keys) {
    QStringList out;
    out.reserve(keys.size());
    for (const QString& k : keys) out.append(localizable(k));
    return out;
}
} // namespace

QStringList dialonHeadsetLanaguages() {
    return {QStringLiteral("English"), QStringLiteral("中文"), QStringLiteral("日本語"), QStringLiteral("한국인"),
            QStringLiteral("Français"), QStringLiteral("Deutsch"), QStringLiteral("español")};
}
QStringList parlon2HeadsetLanaguages() {
    return {QStringLiteral("English"), QStringLiteral("中文"), QStringLiteral("日本語"), QStringLiteral("한국인")};
}
QStringList parlon3HeadsetLanaguages() { return parlon2HeadsetLanaguages(); }
QStringList sleepTimes() {
    return {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
            QStringLiteral("240"), QStringLiteral("360"), QStringLiteral("480"), QStringLiteral("0")};
}
QStringList sleepTimeTitles() {
    return localised({QStringLiteral("15 min"), QStringLiteral("30 min"), QStringLiteral("1 h"), QStringLiteral("2 h"),
                      QStringLiteral("4 h"), QStringLiteral("6 h"), QStringLiteral("8 h"), QStringLiteral("Never")});
}
QStringList voices() { return localised({QStringLiteral("Voice"), QStringLiteral("Tone"), QStringLiteral("Off")}); }
QStringList prompts() { return localised({QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")}); }
} // namespace SettingLists

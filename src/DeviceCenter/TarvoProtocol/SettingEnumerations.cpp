/*
 * Builds the option texts of the settings panels; several lists line up by position with an
 * enumeration or a sister list, so their entries must move together.
 */
#include "DeviceCenter/TarvoProtocol/SettingEnumerations.h"

#include "Extensions/StringLocalizable.h"
#include "common/LanguageType.h"

namespace SettingLists {
namespace {
QStringList localised(const QStringList& keys) {
    QStringList out;
    out.reserve(keys.size());
    for (const QString& k : keys) out.append(localizable(k));
    return out;
}
} // namespace

// The headsets' prompt languages are named as the application's own languages name themselves;
// Chinese, one prompt language, is "中文".
QStringList dialonHeadsetLanaguages() {
    // The order is that of `LanguageCode`: French, at index 4, is code 4.
    return {LanguageType::en.description(), QStringLiteral("中文"), LanguageType::ja.description(),
            LanguageType::ko.description(), LanguageType::fr.description(), LanguageType::de.description(),
            LanguageType::es.description()};
}
// The first four names are English, Chinese, Japanese and Korean, `LanguageCode` 0 to 3.
QStringList parlon2HeadsetLanaguages() { return dialonHeadsetLanaguages().mid(0, 4); }
QStringList parlon3HeadsetLanaguages() { return parlon2HeadsetLanaguages(); }
QStringList sleepTimes() {
    // Minutes, in the order of `sleepTimeTitles`: "120" at index 3 goes with "2 h", and the
    // closing "0" with "Never".
    return {QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
            QStringLiteral("240"), QStringLiteral("360"), QStringLiteral("480"), QStringLiteral("0")};
}
QStringList sleepTimeTitles() {
    return localised({QStringLiteral("15 min"), QStringLiteral("30 min"), QStringLiteral("1 h"), QStringLiteral("2 h"),
                      QStringLiteral("4 h"), QStringLiteral("6 h"), QStringLiteral("8 h"), QStringLiteral("Never")});
}
QStringList voices() { return localised({QStringLiteral("Voice"), QStringLiteral("Tone"), QStringLiteral("Off")}); }
// The order is not that of the `PromptSoundVolume` values: High is at index 0 here but has raw
// value 1.
QStringList prompts() { return localised({QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")}); }
} // namespace SettingLists

/*
 * Keeps the user's language as a small JSON value in the user defaults and turns its key into a
 * backend code, display name and locale through one static table. Reading the current language
 * decodes the stored value and checks it against that table. When nothing usable is stored, the
 * language is guessed from the environment's locale variables, stored and announced like an
 * explicit choice. So a read can write the defaults and post a notification.
 */
#include "common/LanguageType.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The spelling is part of the saved data: under a changed key an earlier choice is no longer
// found, and currentLanguage() falls back to the default.
const QString kStoreKey = QStringLiteral("langeuageKey");

struct Row {
    const char* fileKey;
    const char* value;
    const char* description;
    const char* locale;  // a BCP 47 tag
};
// A further language needs a row here, a constant below, and an entry in both supportTypes() and
// the list in matchPreferredLanguage(). Without the row, currentLanguage() discards the stored
// choice.
const Row kRows[] = {
    {"en", "en_US", "English", "en-US"},      {"zh-Hans", "zh_CN", "简体中文", "zh-Hans-CN"}, {"zh-HK", "zh_TW", "繁體中文", "zh-Hant-HK"},
    {"fr", "fr_FR", "Français", "fr-FR"},     {"de", "de_DE", "Deutsch", "de-DE"},            {"es", "sp_SA", "español", "es-ES"},
    {"ja", "ja_JP", "日本語", "ja-JP"},        {"ko", "ko_KR", "한국어", "ko-KR"},
};
// Exact, case-sensitive match; null for an unknown key, which the callers must handle. The row is
// static, so the pointer stays valid.
const Row* rowFor(const QString& fileKey) {
    for (const Row& r : kRows) {
        if (fileKey == QLatin1String(r.fileKey)) return &r;
    }
    return nullptr;
}

// A POSIX locale name ("zh_CN.UTF-8@euro") as the language tag the desktop would list for it:
// Chinese gets its script ("zh-Hans-CN", "zh-Hant-TW"), except Hong Kong, listed as "zh-HK".
QString tagFromLocale(QString name) {
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) name.truncate(at);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Tested after the cuts, so that "C.UTF-8" counts as "C" too.
    if (name == QLatin1String("C") || name == QLatin1String("POSIX")) return {};
    const QStringList parts = name.split(QLatin1Char('-'));
    if (parts.size() == 2 && parts[0] == QLatin1String("zh")) {
        const QString region = parts[1].toUpper();
        if (region == QLatin1String("CN") || region == QLatin1String("SG")) return QStringLiteral("zh-Hans-") + region;
        if (region == QLatin1String("TW") || region == QLatin1String("MO")) return QStringLiteral("zh-Hant-") + region;
        return QStringLiteral("zh-") + region;
    }
    return name;
}
} // namespace

const LanguageType LanguageType::en{QStringLiteral("en")};
const LanguageType LanguageType::zh{QStringLiteral("zh-Hans")};
const LanguageType LanguageType::HK{QStringLiteral("zh-HK")};
const LanguageType LanguageType::fr{QStringLiteral("fr")};
const LanguageType LanguageType::de{QStringLiteral("de")};
const LanguageType LanguageType::es{QStringLiteral("es")};
const LanguageType LanguageType::ja{QStringLiteral("ja")};
const LanguageType LanguageType::ko{QStringLiteral("ko")};

// One shared, modifiable list: a caller's change is seen by later callers, but not by
// matchPreferredLanguage(), which goes through its own list.
QList<LanguageType>& LanguageType::supportTypes() {
    static QList<LanguageType> types{en, zh, HK, fr, de, es, ja, ko};
    return types;
}

// An unknown key gives the English code; locale() and description() fall back the same way.
QString LanguageType::value() const {
    const Row* r = rowFor(fileKey);
    return QString::fromUtf8(r ? r->value : "en_US");
}

QLocale LanguageType::locale() const {
    const Row* r = rowFor(fileKey);
    return QLocale(QString::fromLatin1(r ? r->locale : "en-US"));
}

QString LanguageType::description() const {
    const Row* r = rowFor(fileKey);
    return QString::fromUtf8(r ? r->description : "English");
}

QByteArray LanguageType::toJson() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("fileKey"), fileKey}}).toJson(QJsonDocument::Compact);
}

// Checks only the JSON's shape: an unknown language key still decodes, and currentLanguage()
// rejects it against the table. `error` may be null and is written only on failure.
std::optional<LanguageType> LanguageType::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = QStringLiteral("dataCorrupted: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("typeMismatch: expected a dictionary");
        return std::nullopt;
    }
    const QJsonValue key = doc.object().value(QStringLiteral("fileKey"));
    if (key.isUndefined()) {
        if (error) *error = QStringLiteral("keyNotFound: \"fileKey\"");
        return std::nullopt;
    }
    if (!key.isString()) {
        if (error) *error = QStringLiteral("typeMismatch: \"fileKey\" is not a string");
        return std::nullopt;
    }
    return LanguageType(key.toString());
}

LanguageType LanguageType::currentLanguage() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    if (!defaults.contains(kStoreKey)) return defaultType();
    QString error;
    const auto decoded = fromJson(defaults.data(kStoreKey), &error);
    if (!decoded) {
        Logger::error(QStringLiteral("Failed to decode MyCustomStruct: ") + error.left(200));
        return defaultType();
    }
    if (!rowFor(decoded->fileKey)) {
        // A stored language that this build does not ship reads as none: it is replaced by the
        // default here, so it is logged once and not on every text looked up afterwards.
        const QString& key = decoded->fileKey;
        // Bounds the log line: a key of 100 characters is logged as its first 40 and "…(100
        // characters)".
        Logger::error(QStringLiteral("stored language is not one of the application's: ") + key.left(40) +
                      (key.size() > 40 ? QStringLiteral("…(%1 characters)").arg(key.size()) : QString()));
        return defaultType();
    }
    return *decoded;
}

void LanguageType::setCurrentLanguage(const LanguageType& language) {
    // Stored before the post, so an observer that calls currentLanguage() reads the new language.
    Platform::UserDefaults::standard().setValue(kStoreKey, language.toJson());
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLanguageStateChange), language);
}

QString LanguageType::systemPreferredLanguage() {
    // LANGUAGE is a priority list ("fr_CA:fr:en"); the others hold one locale name.
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(var);
        if (value.isEmpty()) continue;
        const QString first = value.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
        // A value of separators alone, such as ":", has no first entry, so the next variable is
        // tried.
        if (first.isEmpty()) continue;
        // The first variable with an entry decides, even when it yields no tag: with LANGUAGE
        // unset, LC_ALL=C and LANG=fr_FR the result is empty, and the match then gives English.
        return tagFromLocale(first);
    }
    return {};
}

LanguageType LanguageType::matchPreferredLanguage(const QString& tag) {
    for (const LanguageType& t : {en, zh, HK, fr, de, es, ja, ko}) {
        // "fr-CA" begins with "fr" and gives French. No key in this list is a prefix of another,
        // so the order does not affect the result.
        if (tag.startsWith(t.fileKey)) return t;
    }
    return en;
}

LanguageType LanguageType::defaultType() {
    const LanguageType chosen = matchPreferredLanguage(systemPreferredLanguage());
    // Stores and announces the guess, so later reads find it and do not consult the environment
    // again.
    setCurrentLanguage(chosen);
    // Read back as stored; what was just written decodes, but never recurse if it did not.
    const auto stored = fromJson(Platform::UserDefaults::standard().data(kStoreKey));
    return stored.value_or(chosen);
}

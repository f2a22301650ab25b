#include "common/LanguageType.h"

#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {
const QString kStoreKey = QStringLiteral("langeuageKey");

struct Row {
    const char* fileKey;
    const char* value;
    const char* description;
};
const Row kRows[] = {
    {"en", "en_US", "English"},  {"zh-Hans", "zh_CN", "简体中文"}, {"zh-HK", "zh_TW", "繁體中文"},
    {"fr", "fr_FR", "Français"}, {"de", "de_DE", "Deutsch"},        {"es", "sp_SA", "español"},
    {"ja", "ja_JP", "日本語"},   {"ko", "ko_KR", "한국인"},
};
const Row* rowFor(const QString& fileKey) {
    for (const Row& r : kRows) {
        if (fileKey == QLatin1String(r.fileKey)) return &r;
    }
    return nullptr;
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

QList<LanguageType>& LanguageType::supportTypes() {
    static QList<LanguageType> types{en, zh, HK, fr, de, es, ja, ko};
    return types;
}

QString LanguageType::value() const {
    const Row* r = rowFor(fileKey);
    return QString::fromUtf8(r ? r->value : "en_US");
}

QString LanguageType::description() const {
    const Row* r = rowFor(fileKey);
    return QString::fromUtf8(r ? r->description : "English");
}

QByteArray LanguageType::toJson() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("fileKey"), fileKey}}).toJson(QJsonDocument::Compact);
}

std::optional<LanguageType> LanguageType::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue key = doc.object().value(QStringLiteral("fileKey"));
    if (!key.isString()) return std::nullopt;
    return LanguageType(key.toString());
}

LanguageType LanguageType::currentLanguage() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    if (!defaults.contains(kStoreKey)) return defaultType();
    const auto decoded = fromJson(defaults.data(kStoreKey));
    if (!decoded) {
        Logger::error(QStringLiteral("Failed to decode MyCustomStruct: ") + QStringLiteral("not a language record"));
        return defaultType();
    }
    return *decoded;
}

void LanguageType::setCurrentLanguage(const LanguageType& language) {
    Platform::UserDefaults::standard().setValue(kStoreKey, language.toJson());
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kLanguageStateChange), language);
}

LanguageType LanguageType::defaultType() {
    // The system's first preferred language (LANGUAGE, then the locale's UI languages).
    const QStringList preferred = QLocale::system().uiLanguages();
    const QString first = preferred.isEmpty() ? QString() : preferred.first();
    LanguageType chosen = en;
    for (const LanguageType& t : {en, zh, HK, fr, de, es, ja, ko}) {
        if (first.startsWith(t.fileKey)) {
            chosen = t;
            break;
        }
    }
    setCurrentLanguage(chosen);
    const auto stored = fromJson(Platform::UserDefaults::standard().data(kStoreKey));
    return stored.value_or(chosen);
}

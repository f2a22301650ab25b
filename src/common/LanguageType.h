#pragma once
#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

// The application's own language, independent of the system's. Stored under "langeuageKey" as the
// JSON {"fileKey": ...}; a change posts "languageState.languageStateChange" with the new value.
struct LanguageType {
    QString fileKey = QStringLiteral("en");

    LanguageType() = default;
    explicit LanguageType(QString key) : fileKey(std::move(key)) {}
    bool operator==(const LanguageType& other) const { return fileKey == other.fileKey; }

    static const LanguageType en, zh, HK, fr, de, es, ja, ko;
    static QList<LanguageType>& supportTypes();

    QString value() const;        // the backend's code: "en_US", "zh_CN", ...
    QString description() const;  // the language's own name
    // The locale whose month and day names, week and digits the language's texts go with. The
    // backend's codes are no locale names ("sp_SA" for Spanish): this is the language's own.
    QLocale locale() const;

    static LanguageType currentLanguage();
    static void setCurrentLanguage(const LanguageType& language);
    static LanguageType defaultType();

    QByteArray toJson() const;
    static std::optional<LanguageType> fromJson(const QByteArray& json, QString* error = nullptr);

    // The first of the system's preferred languages as a language tag ("fr-CA", "zh-Hans-CN"),
    // from LANGUAGE, LC_ALL, LC_MESSAGES or LANG (the first set); empty for none or "C"/"POSIX".
    static QString systemPreferredLanguage();
    // The first language of the table whose fileKey the tag begins with; English when none does.
    static LanguageType matchPreferredLanguage(const QString& tag);
};

inline const char* const kLanguageStateChange = "languageState.languageStateChange";

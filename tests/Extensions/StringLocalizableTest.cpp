#include "Extensions/StringLocalizable.h"
#include "Components/StringsFileParser.h"
#include "Stability/Logger.h"
#include "common/LanguageType.h"
#include "Extensions/Typography.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {
struct ErrorCapture {
    QStringList lines;
    ErrorCapture() {
        Logger::share().setStoreClosure([this](const LogEntity& e) {
            if (e.level == LogLevel::error) lines.append(e.content);
        });
    }
    ~ErrorCapture() { Logger::share().setStoreClosure(nullptr); }
};
} // namespace

TEST(StringLocalizable, TranslatesInTheCurrentLanguage) {
    LanguageType::setCurrentLanguage(LanguageType::zh);
    EXPECT_EQ(localizable(QStringLiteral("Low battery")), QStringLiteral("电量低"));
    LanguageType::setCurrentLanguage(LanguageType::en);
    EXPECT_EQ(localizable(QStringLiteral("Low battery")), QStringLiteral("Low battery"));
}

TEST(StringLocalizable, MissingKeyGivesTheKeyWithoutALogLine) {
    LanguageType::setCurrentLanguage(LanguageType::de);
    ErrorCapture capture;
    EXPECT_EQ(localizable(QStringLiteral("No table holds this key")), QStringLiteral("No table holds this key"));
    EXPECT_TRUE(capture.lines.isEmpty());
    LanguageType::setCurrentLanguage(LanguageType::en);
}

// A stored language without a folder among the resources reads as none: the texts come in the
// default language, and one line says so, not one per text.
TEST(StringLocalizable, LanguageWithoutAFolderIsLoggedOnceAndTheDefaultServes) {
    const QByteArray saved = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "en_GB");
    LanguageType::setCurrentLanguage(LanguageType(QStringLiteral("pt-BR")));
    ErrorCapture capture;
    EXPECT_EQ(localizable(QStringLiteral("Version %@"), QStringLiteral("x")), QStringLiteral("Version x"));
    EXPECT_EQ(localizable(QStringLiteral("Version %@"), QStringLiteral("y")), QStringLiteral("Version y"));
    ASSERT_EQ(capture.lines.size(), 1);
    EXPECT_TRUE(capture.lines[0].contains(QStringLiteral("pt-BR")));
    LanguageType::setCurrentLanguage(LanguageType::en);
    if (saved.isEmpty()) qunsetenv("LANGUAGE");
    else qputenv("LANGUAGE", saved);
}

TEST(StringLocalizable, FormatPutsTheArgumentInPlace) {
    LanguageType::setCurrentLanguage(LanguageType::en);
    EXPECT_EQ(localizable(QStringLiteral("Version %@"), QStringLiteral("1.2")), QStringLiteral("Version 1.2"));
    EXPECT_EQ(localizable(QStringLiteral("100%% of %@"), QStringLiteral("it")), QStringLiteral("100% of it"));
    EXPECT_EQ(localizable(QStringLiteral("No placeholder"), QStringLiteral("x")), QStringLiteral("No placeholder"));
}

// Every shipped table parses cleanly, and each language has the same keys as simplified Chinese.
TEST(StringLocalizable, ShippedTablesParseAndAgree) {
    QFile zh(QStringLiteral(":/i18n/zh-Hans.lproj/Localizable.strings"));
    ASSERT_TRUE(zh.open(QIODevice::ReadOnly));
    int skipped = 0;
    const auto reference = StringsFileParser::parse(zh.readAll(), &skipped);
    EXPECT_EQ(skipped, 0);
    EXPECT_FALSE(reference.isEmpty());
    for (const LanguageType& language : LanguageType::supportTypes()) {
        QFile f(QStringLiteral(":/i18n/") + language.fileKey + QStringLiteral(".lproj/Localizable.strings"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << language.fileKey.toStdString();
        const auto table = StringsFileParser::parse(f.readAll(), &skipped);
        EXPECT_EQ(skipped, 0) << language.fileKey.toStdString();
        if (language == LanguageType::en) continue; // keys are the English texts
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            EXPECT_TRUE(table.contains(it.key())) << language.fileKey.toStdString() << ": " << it.key().toStdString();
            // A placeholder in the key must survive the translation.
            if (it.key().contains(QStringLiteral("%@"))) {
                EXPECT_TRUE(table.value(it.key()).contains(QStringLiteral("%@"))) << it.key().toStdString();
            }
        }
    }
}

// The marks the code sets after a text come as every shipped language sets them in its own
// sentences: a caption with its value as in "Current version: %@", a percentage as in "above 50%".
TEST(StringLocalizable, JoinedMarksFollowEachLanguagesTables) {
    for (const LanguageType& language : LanguageType::supportTypes()) {
        LanguageType::setCurrentLanguage(language);
        SCOPED_TRACE(language.fileKey.toStdString());
        for (const char* caption : {"Current version", "Latest version"}) {
            const QString key = QString::fromLatin1(caption);
            EXPECT_EQ(captioned(localizable(key), QStringLiteral("%@")), localizable(key + QStringLiteral(": %@")));
        }
        const QString sentence = localizable(QStringLiteral("Please ensure that the headset battery is above 50%."));
        EXPECT_TRUE(sentence.contains(withSign(QStringLiteral("50"), QLatin1Char('%')))) << sentence.toStdString();
    }
    LanguageType::setCurrentLanguage(LanguageType::en);
}

/*
 * Keeps at most one of Qt's translation catalogues installed in the application. The constructor
 * and each language change call install(), which looks the language up in a table and takes the
 * first catalogue that loads; remove() undoes it.
 */
#include "Components/QtTranslations.h"

#include "Stability/Logger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
struct Catalogue {
    const char* fileKey;
    const char* names; // tried in order, separated by spaces
};
// Traditional Chinese as written in Hong Kong takes Taiwan's catalogue where Qt ships no
// Hong Kong one.
const Catalogue kCatalogues[] = {
    {"zh-Hans", "qtbase_zh_CN"},
    {"zh-HK", "qtbase_zh_HK qtbase_zh_TW"},
    {"fr", "qtbase_fr"},
    {"de", "qtbase_de"},
    {"es", "qtbase_es"},
    {"ja", "qtbase_ja"},
    {"ko", "qtbase_ko"},
};
} // namespace

QtTranslations::QtTranslations(const LanguageType& language, QObject* parent) : QObject(parent) {
    addLanguageChangeHandler(this);
    install(language);
}

QtTranslations::~QtTranslations() { remove(); }

void QtTranslations::languageChanged(const LanguageType& type) { install(type); }

QStringList QtTranslations::catalogues(const LanguageType& language) {
    for (const Catalogue& c : kCatalogues) {
        // The key has to match exactly; a language not in the table gets an empty list, which
        // install() takes as nothing to load.
        if (language.fileKey == QLatin1String(c.fileKey)) return QString::fromLatin1(c.names).split(QLatin1Char(' '));
    }
    return {};
}

QString QtTranslations::folder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

void QtTranslations::install(const LanguageType& language) {
    const QStringList names = catalogues(language);
    // A catalogue in use is kept when it is any of the candidates, not just the first.
    if (!names.isEmpty() && names.contains(m_installed)) return;
    // Taken out before the search, so when nothing loads no catalogue of the previous language
    // remains.
    remove();
    for (const QString& name : names) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(name, folder())) continue;
        if (!QCoreApplication::installTranslator(translator.get())) continue;
        m_translator = std::move(translator);
        m_installed = name;
        return;
    }
    if (!names.isEmpty())
        Logger::error(QStringLiteral("no Qt translation %1 in %2: Qt's own texts stay in English").arg(names.join(QLatin1Char('/')), folder()));
}

void QtTranslations::remove() {
    // The application lets go of the translator before it is destroyed.
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
    m_translator.reset();
    m_installed.clear();
}

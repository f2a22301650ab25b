#pragma once
#include "Components/Languageable.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QTranslator;

// Qt's own texts (the file chooser, the text fields' context menus, the standard buttons) in the
// application's language: Qt's translation catalogue for that language is installed while this
// object lives and replaced whenever the language changes. A language Qt ships no catalogue for
// leaves Qt's texts in English. Main thread only.
class QtTranslations : public QObject, public Languageable {
    Q_OBJECT
public:
    // Follows the application's language from now on, starting with `language`.
    explicit QtTranslations(const LanguageType& language, QObject* parent = nullptr);
    ~QtTranslations() override;

    void languageChanged(const LanguageType& type) override;

    // The catalogue names tried for a language, the preferred first ("qtbase_zh_TW" for Traditional
    // Chinese); none for English, which is Qt's own language.
    static QStringList catalogues(const LanguageType& language);
    // The folder Qt's catalogues are installed in.
    static QString folder();
    // The catalogue in use ("qtbase_de"); empty while Qt speaks English.
    QString installed() const { return m_installed; }

private:
    void install(const LanguageType& language);
    void remove();

    std::unique_ptr<QTranslator> m_translator;
    QString m_installed;
};

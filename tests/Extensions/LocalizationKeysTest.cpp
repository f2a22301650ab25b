// Every localisation key the sources look up must have a text in every language, or the screen shows
// the bare key. The walk reads the sources as written, so a new look-up is checked the day it lands,
// and the tables are the ones compiled into the application (every .strings file of a language
// folder, merged the way the loader merges them).
#include "Components/StringsFileParser.h"
#include "common/LanguageType.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#ifndef TARVO_SOURCE_DIR
#define TARVO_SOURCE_DIR "src"
#endif

namespace {
// How a look-up takes its key: the first argument, the last one, or every text in the list.
enum class KeyArgument { first, last, all };

struct LookupForm {
    const char* name;
    KeyArgument key;
};

// `localizable(key)` and `localizable(key, argument)`; the keys hung on views for re-translation
// (`LocalizedKey::setLocalizedKey(view, key)`, the placeholder keys, the names read to screen
// readers, TextInputView's own setters);
// the device settings' `localised({...})` lists of titles.
const LookupForm kLookupForms[] = {
    {"localizable", KeyArgument::first},
    {"setLocalizedKey", KeyArgument::last},
    {"setPlaceholderStringLocalizedKey", KeyArgument::last},
    {"setTextLocalizedKey", KeyArgument::last},
    {"setAccessibleNameLocalizedKey", KeyArgument::last},
    {"localised", KeyArgument::all},
};

// The source with comments blanked out (string and character literals kept intact).
QString withoutComments(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == QLatin1Char('\\')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < out.size() && out[i + 1] == QLatin1Char('/')) {
            while (i < out.size() && out[i] != QLatin1Char('\n')) out[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < out.size() && out[i + 1] == QLatin1Char('*')) {
            while (i < out.size() && !(out[i] == QLatin1Char('*') && i + 1 < out.size() && out[i + 1] == QLatin1Char('/'))) {
                if (out[i] != QLatin1Char('\n')) out[i] = QLatin1Char(' ');
                ++i;
            }
            if (i + 1 < out.size()) out[i] = out[i + 1] = QLatin1Char(' ');
            ++i;
        }
    }
    return out;
}

// The text of a C++ string literal's body (the escapes the sources use).
QString unescape(const QString& body) {
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != QLatin1Char('\\') || i + 1 >= body.size()) {
            out += body[i];
            continue;
        }
        const QChar e = body[++i];
        if (e == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (e == QLatin1Char('t')) out += QLatin1Char('\t');
        else out += e;
    }
    return out;
}

// The keys of one argument: each run of adjacent string literals is one key ("a" "b" is "ab"), so a
// ternary gives both of its texts; an argument without a literal (a variable) gives none.
QStringList keysOfArgument(const QString& argument) {
    QStringList keys;
    QString current;
    bool inRun = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument[i];
        if (c == QLatin1Char('"')) {
            const qsizetype start = i + 1;
            for (++i; i < argument.size() && argument[i] != QLatin1Char('"'); ++i)
                if (argument[i] == QLatin1Char('\\')) ++i;
            current += unescape(argument.mid(start, i - start));
            inRun = true;
        } else if (c == QLatin1Char('\'')) {
            for (++i; i < argument.size() && argument[i] != QLatin1Char('\''); ++i)
                if (argument[i] == QLatin1Char('\\')) ++i;
        } else if (!c.isSpace() && inRun && c != QLatin1Char(')')) {
            keys << current;
            current.clear();
            inRun = false;
        }
    }
    if (inRun) keys << current;
    return keys;
}

// The top-level arguments of the call whose "(" is at `open`, or none when the parentheses never close.
std::optional<QStringList> argumentsAt(const QString& text, qsizetype open) {
    QStringList arguments;
    QString current;
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype start = i;
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == QLatin1Char('\\')) ++i;
            current += text.mid(start, i - start + 1);
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
            if (depth++ == 0) continue;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (--depth == 0) {
                arguments << current;
                return arguments;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            arguments << current;
            current.clear();
            continue;
        }
        current += c;
    }
    return std::nullopt;
}

// Every key looked up in one source text.
QSet<QString> keysInSource(const QString& source) {
    const QString text = withoutComments(source);
    QSet<QString> keys;
    for (const LookupForm& form : kLookupForms) {
        const QRegularExpression call(QStringLiteral("\\b%1\\s*\\(").arg(QLatin1String(form.name)));
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const auto arguments = argumentsAt(text, match.capturedEnd() - 1);
            if (!arguments || arguments->isEmpty()) continue;
            QStringList chosen;
            if (form.key == KeyArgument::first) chosen << arguments->first();
            else if (form.key == KeyArgument::last) chosen << arguments->last();
            else chosen = *arguments;
            for (const QString& argument : chosen)
                for (const QString& key : keysOfArgument(argument)) keys.insert(key);
        }
    }
    return keys;
}

// Key -> the source files that look it up, over every C++ file below the source folder.
QMap<QString, QStringList> keysInSources() {
    QMap<QString, QStringList> keys;
    const QDir root(QStringLiteral(TARVO_SOURCE_DIR));
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QString& key : keysInSource(QString::fromUtf8(file.readAll()))) keys[key] << root.relativeFilePath(path);
    }
    return keys;
}

// The merged table of one language folder as compiled in.
QHash<QString, QString> compiledTable(const QString& fileKey) {
    QHash<QString, QString> table;
    const QDir folder(QStringLiteral(":/i18n/%1.lproj").arg(fileKey));
    for (const QString& name : folder.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const auto part = StringsFileParser::parse(file.readAll());
        for (auto entry = part.cbegin(); entry != part.cend(); ++entry)
            if (!table.contains(entry.key())) table.insert(entry.key(), entry.value());
    }
    return table;
}

// English needs no entry for a key that is itself the English text; a key written as an identifier
// ("DeviceManager", "select_title") is no text anybody should read, so it needs one.
bool looksLikeIdentifier(const QString& key) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_.]+$"));
    static const QRegularExpression innerCapital(QStringLiteral("[a-z][A-Z]"));
    if (!identifier.match(key).hasMatch()) return false;
    return key.contains(QLatin1Char('_')) || key.contains(QLatin1Char('.')) || innerCapital.match(key).hasMatch();
}
} // namespace

TEST(LocalizationKeys, WalkFindsEveryLookupForm) {
    struct Case {
        const char* source;
        QSet<QString> keys;
    };
    const Case cases[] = {
        {R"~(label->setText(localizable(QStringLiteral("Select image")));)~", {QStringLiteral("Select image")}},
        {R"~(setText(localizable(m_isOn ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));)~",
         {QStringLiteral("Disconnect"), QStringLiteral("Connect")}},
        {"return localizable(QStringLiteral(\n    \"A long text \"\n    \"over two lines.\"));", {QStringLiteral("A long text over two lines.")}},
        {R"~(text = localizable(QStringLiteral("Rebooting%@…"), QStringLiteral(" (2/3)"));)~", {QStringLiteral("Rebooting%@…")}},
        {R"~(LocalizedKey::setLocalizedKey(m_label, QStringLiteral("Network unavailable"));)~", {QStringLiteral("Network unavailable")}},
        {R"~(LocalizedKey::setPlaceholderStringLocalizedKey(field, QStringLiteral("Email"));)~", {QStringLiteral("Email")}},
        {R"~(input->setTextLocalizedKey(QStringLiteral("Nickname"));)~", {QStringLiteral("Nickname")}},
        {R"~(LocalizedKey::setAccessibleNameLocalizedKey(m_backButton, QStringLiteral("Back"));)~", {QStringLiteral("Back")}},
        {R"~(return localised({QStringLiteral("High"), QStringLiteral("Low")});)~", {QStringLiteral("High"), QStringLiteral("Low")}},
        {R"~(const QString t = localizable(key); // localizable(QStringLiteral("Commented out"))
/* localizable(QStringLiteral("Also commented out")) */)~",
         {}},
        {R"~(QString localizable(const QString& key, const QString& argument);)~", {}},
        {R"~(x = localizable(QStringLiteral("Quote \"inside\" (and a paren)"));)~", {QStringLiteral("Quote \"inside\" (and a paren)")}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysInSource(QString::fromUtf8(c.source)), c.keys) << c.source;
}

TEST(LocalizationKeys, EnglishNeedsEntriesOnlyForIdentifierKeys) {
    const std::pair<const char*, bool> cases[] = {
        {"Network unavailable", false}, {"OK", false}, {"No-binary", false}, {"Rebooting%@…", false},
        {"DeviceManager", true},        {"select_title", true}, {"Login.Title", true}, {"Headset", false},
    };
    for (auto [key, needs] : cases) EXPECT_EQ(looksLikeIdentifier(QString::fromUtf8(key)), needs) << key;
}

TEST(LocalizationKeys, EveryKeyLookedUpInTheSourcesHasATextInEveryLanguage) {
    const QMap<QString, QStringList> keys = keysInSources();
    // The walk must see the sources at all: a moved source folder would otherwise pass vacuously.
    ASSERT_TRUE(keys.contains(QStringLiteral("Disconnect"))) << TARVO_SOURCE_DIR;
    ASSERT_TRUE(keys.contains(QStringLiteral("Network unavailable")));
    for (const LanguageType& language : LanguageType::supportTypes()) {
        const QHash<QString, QString> table = compiledTable(language.fileKey);
        ASSERT_FALSE(table.isEmpty()) << language.fileKey.toStdString();
        const bool english = language == LanguageType::en;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (english && !looksLikeIdentifier(it.key())) continue;
            const QString text = table.value(it.key());
            EXPECT_FALSE(text.trimmed().isEmpty()) << language.fileKey.toStdString() << " has no text for \""
                                                   << it.key().toStdString() << "\" (looked up in "
                                                   << it.value().join(QStringLiteral(", ")).toStdString() << ")";
        }
    }
}

TEST(LocalizationKeys, EveryTableEntryIsTranslatedWithTheSameArguments) {
    // A text that takes an argument ("%@") must take it in every language, or the value is lost.
    const QHash<QString, QString> english = compiledTable(QStringLiteral("en"));
    for (const LanguageType& language : LanguageType::supportTypes()) {
        const QHash<QString, QString> table = compiledTable(language.fileKey);
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const QString source = english.value(it.key(), it.key());
            EXPECT_EQ(it.value().count(QStringLiteral("%@")), source.count(QStringLiteral("%@")))
                << language.fileKey.toStdString() << ": " << it.key().toStdString();
        }
    }
}

TEST(LocalizationKeys, FrenchMarksStayOnTheLineOfTheWordBeforeThem) {
    // French sets a space before "?", "!", ":", ";" and "%" (not before an argument's "%@"): a
    // no-break space, so a line never begins with the mark alone.
    static const QRegularExpression broken(QStringLiteral("[ \\t\\n](?:[?!:;»]|%(?!@))|«[ \\t\\n]"));
    for (const LanguageType& language : LanguageType::supportTypes()) {
        if (!language.fileKey.startsWith(QLatin1String("fr"))) continue;
        const QHash<QString, QString> table = compiledTable(language.fileKey);
        ASSERT_FALSE(table.isEmpty());
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            EXPECT_FALSE(broken.match(it.value()).hasMatch()) << language.fileKey.toStdString() << ": " << it.value().toStdString();
        }
    }
}

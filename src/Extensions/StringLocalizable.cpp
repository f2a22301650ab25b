#include "Extensions/StringLocalizable.h"

#include "Components/StringsFileParser.h"
#include "Stability/Logger.h"
#include "common/LanguageType.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <mutex>
#include <optional>

namespace {
// The language folders are compiled-in resources: read-only, so a parsed table stays valid.
QString resourceRoot() { return QStringLiteral(":/i18n"); }

struct Tables {
    std::mutex mutex;
    QHash<QString, QHash<QString, QString>> byFolder;
};
Tables& tables() {
    static Tables t;
    return t;
}

// The translation of `key`, or none when the language folder or its table is unusable (logged).
std::optional<QString> translate(const QString& key) {
    const QString fileKey = LanguageType::currentLanguage().fileKey;
    const QString folder = resourceRoot() + QLatin1Char('/') + fileKey + QStringLiteral(".lproj");
    if (fileKey.isEmpty() || fileKey.contains(QLatin1Char('/')) || !QDir(folder).exists()) {
        Logger::error(QStringLiteral("error path for file key: ") + fileKey.left(40));
        return std::nullopt;
    }
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.byFolder.find(folder);
    if (it == t.byFolder.end()) {
        // "Localizable.strings" is the language's table; each area of the application may add its
        // texts in a table file of its own beside it ("Pairing.strings", ...), read after it in name
        // order. A key given twice keeps its first text.
        QFile file(folder + QStringLiteral("/Localizable.strings"));
        if (!file.open(QIODevice::ReadOnly)) {
            Logger::error(QStringLiteral("error Bundle for file key: ") + fileKey);
            return std::nullopt;
        }
        QHash<QString, QString> table = StringsFileParser::parse(file.readAll());
        const QStringList parts = QDir(folder).entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
        for (const QString& name : parts) {
            if (name == QLatin1String("Localizable.strings")) continue;
            QFile part(folder + QLatin1Char('/') + name);
            if (!part.open(QIODevice::ReadOnly)) {
                Logger::error(QStringLiteral("error table ") + name + QStringLiteral(" for file key: ") + fileKey);
                continue;
            }
            const QHash<QString, QString> more = StringsFileParser::parse(part.readAll());
            for (auto entry = more.cbegin(); entry != more.cend(); ++entry) {
                if (!table.contains(entry.key())) table.insert(entry.key(), entry.value());
            }
        }
        it = t.byFolder.insert(folder, std::move(table));
    }
    return it->value(key, key);
}

// The translation used as a format with one text argument: "%@" (or "%1$@") takes the argument,
// "%%" is a percent sign; anything else stays as written.
QString format(const QString& pattern, const QString& argument) {
    QString out;
    out.reserve(pattern.size() + argument.size());
    bool used = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        if (pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if (pattern[i + 1] == QLatin1Char('@') && !used) {
            out += argument;
            used = true;
            ++i;
        } else if (pattern.mid(i + 1, 3) == QLatin1String("1$@")) {
            out += argument;
            used = true;
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

QString localizable(const QString& key) { return translate(key).value_or(key); }

QString localizable(const QString& key, const QString& argument) {
    const auto text = translate(key);
    if (!text) return key;
    return format(*text, argument);
}

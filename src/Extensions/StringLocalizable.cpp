#include "Extensions/StringLocalizable.h"

// Placeholder until the string tables are loaded: the key is the English text.
QString localizable(const QString& key) { return key; }

QString localizable(const QString& key, const QString& argument) {
    QString text = localizable(key);
    text.replace(QStringLiteral("%@"), argument);
    return text;
}

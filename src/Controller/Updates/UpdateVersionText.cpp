#include "Controller/Updates/UpdateVersionText.h"

#include "Extensions/StringLocalizable.h"

#include <QStringList>

QString removeAllPrefixes(const QString& text) {
    const QStringList pieces = text.split(u'_', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return text;
    return pieces.mid(1).join(u'_');
}

QString versionLine(const QString& current, const QString& latest) {
    return localizable(QStringLiteral("Current version")) + QStringLiteral(": ") + removeAllPrefixes(current) +
           QStringLiteral(" | ") + localizable(QStringLiteral("Latest version")) + QStringLiteral(": ") +
           removeAllPrefixes(latest);
}

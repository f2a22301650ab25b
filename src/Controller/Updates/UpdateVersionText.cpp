/*
 * Strips the prefix from version strings and joins the current and latest ones into a line whose
 * shown and spoken forms differ just in their separator.
 */
#include "Controller/Updates/UpdateVersionText.h"

#include "Extensions/StringLocalizable.h"
#include "Extensions/Typography.h"

#include <QLabel>
#include <QStringList>

QString removeAllPrefixes(const QString& text) {
    // Runs of "_" collapse, since empty pieces are skipped: "x__1_2" gives x, 1, 2 and comes back
    // as "1_2". "_1.2" has one piece, so it keeps its underscore.
    const QStringList pieces = text.split(u'_', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return text;
    return pieces.mid(1).join(u'_');
}

namespace {
QString joinedVersions(const QString& current, const QString& latest, const QString& between) {
    return captioned(localizable(QStringLiteral("Current version")), removeAllPrefixes(current)) + between +
           captioned(localizable(QStringLiteral("Latest version")), removeAllPrefixes(latest));
}
} // namespace

QString versionLine(const QString& current, const QString& latest) { return joinedVersions(current, latest, QStringLiteral(" | ")); }

void showVersionLine(QLabel* label, const QString& current, const QString& latest) {
    if (!label) return;
    label->setText(versionLine(current, latest));
    label->setAccessibleName(joinedVersions(current, latest, QStringLiteral(", ")));
}

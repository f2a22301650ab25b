#pragma once
#include <QString>

class QLabel;

// The version texts of the update screens.
// Drops the first "_"-separated piece ("x_1.2.3" -> "1.2.3"); empty pieces do not count, and a text
// of fewer than two pieces comes back unchanged.
QString removeAllPrefixes(const QString& text);
// "Current version: <a> | Latest version: <b>", both cleaned, labels localised.
QString versionLine(const QString& current, const QString& latest);
// Shows the version line in `label`; a screen reader reads its two parts without the "|" between
// them: "Current version: <a>, Latest version: <b>".
void showVersionLine(QLabel* label, const QString& current, const QString& latest);

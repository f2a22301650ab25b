#pragma once
#include <QString>

// The text of a localisation key in the current application language (the key itself when the
// language's table or the entry is missing). Keys are the English texts.
QString localizable(const QString& key);
// The same, used as a format with one text argument (the table's "%@").
QString localizable(const QString& key, const QString& argument);

#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

// Reads a string table in the "Localizable.strings" format:
//     /* comment */  // comment
//     "key" = "value";
// Text is UTF-8, or UTF-16 with a byte-order mark. Quoted strings take the escapes \" \\ \n \t \r
// \0 and \uXXXX / \UXXXX (surrogate pairs joined). An entry that does not parse is skipped up to
// its ";"; the parser never reads past the input and never fails as a whole.
class StringsFileParser {
public:
    static QHash<QString, QString> parse(const QByteArray& data, int* skippedEntries = nullptr);
};

/*
 * Reverses and cuts text, strips NULs and parses hexadecimal text into bytes. `reverse` and
 * `subString` first split the text with `characters`, so they count whole grapheme clusters rather
 * than UTF-16 units. Parsing is all or nothing: one bad digit discards the bytes gathered so far.
 */
#include "DeviceCenter/Extension/StringExtension.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace StringExtension {

namespace {
// Grapheme clusters, so that a combined character stays whole.
QStringList characters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}
} // namespace

QString reverse(const QString& text) {
    QStringList chars = characters(text);
    std::reverse(chars.begin(), chars.end());
    return chars.join(QString());
}

QString removingNullCharacters(const QString& text) {
    QString out = text;
    out.remove(QChar(0));
    return out;
}

std::optional<QByteArray> hexStringToData(const QString& text) {
    QString s = text;
    // Removes just the space character; a tab or line break left between digits makes the parse
    // fail.
    s.remove(QLatin1Char(' '));
    s = s.trimmed();
    if (s.size() % 2 != 0) return std::nullopt;
    QByteArray out;
    out.reserve(s.size() / 2);
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const int hi = digit(s[i]);
        const int lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "1F" gives 1 * 16 + 15 = 31.
        out.append(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

QString subString(const QString& text, int from, int to) {
    const QStringList chars = characters(text);
    // For "abcd", the range -2 to 3 gives "abc"; a negative `to` gives empty text.
    const int start = std::max(0, from);
    const int end = std::min<int>(static_cast<int>(chars.size()), to);
    if (start >= end) return QString();
    return chars.mid(start, end - start).join(QString());
}

} // namespace StringExtension

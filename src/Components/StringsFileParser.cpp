/*
 * Turns the bytes of a string table into a hash of keys and values in one forward pass. The bytes
 * are first decoded to text, then a Reader moves a single position through it. The parse loop asks
 * it in turn for a key, a separator, a value and a semicolon, with blanks and comments skipped in
 * between. A malformed entry is counted and recovered from, so that reading can go on behind it.
 */
#include "Components/StringsFileParser.h"

#include <QStringDecoder>
#include <optional>

namespace {

// The byte-order mark picks the decoder and is cut off before decoding, two bytes for UTF-16 and
// three for UTF-8, so that it cannot end up in front of the first key. Without a mark the bytes
// are read as UTF-8.
QString decode(const QByteArray& data) {
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder(data.mid(2));
    }
    QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    return QString::fromUtf8(body);
}

// Keeps only a reference to the text, so the string given to the constructor must outlive the
// reader. The position moves forward only.
class Reader {
public:
    explicit Reader(const QString& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }

    // Skips blanks and both comment forms; false on an unterminated block comment.
    bool skipSpace() {
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0) {
                    m_pos = m_text.size();
                    return false;
                }
                m_pos = end + 2;
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                const qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_pos);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    // On a mismatch the position stays put, which lets the parse loop try ";" first and then "="
    // at the same place.
    bool take(QChar expected) {
        if (atEnd() || m_text[m_pos] != expected) return false;
        ++m_pos;
        return true;
    }

    // A quoted string, or a bare word of letters, digits and "_.-$:/".
    std::optional<QString> string() {
        if (atEnd()) return std::nullopt;
        if (m_text[m_pos] == QLatin1Char('"')) return quoted();
        const qsizetype start = m_pos;
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            // The slash counts as a word character, so a comment is recognised only where
            // skipSpace() runs, before a token: the bare word a//b is read whole.
            if (!(c.isLetterOrNumber() || QStringLiteral("_.-$:/").contains(c))) break;
            ++m_pos;
        }
        // Nothing consumed means no string at all, unlike a quoted "", which is a valid empty one.
        if (m_pos == start) return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }

    // Moves past the next ";" (or to the end) after a malformed entry.
    void recover() {
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            if (c == QLatin1Char('"')) {
                // Quoted text is stepped over as a unit, so a ";" inside it does not end the
                // skipping.
                if (!quoted()) return;
                continue;
            }
            ++m_pos;
            if (c == QLatin1Char(';')) return;
        }
    }

private:
    // Past the end this gives a null character, which matches neither "/" nor "*", so a lone slash
    // closing the text is not taken for a comment.
    QChar peek(qsizetype ahead) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar();
    }

    // The position moves only when all four digits have been read.
    std::optional<char16_t> hex4() {
        if (m_pos + 4 > m_text.size()) return std::nullopt;
        bool ok = false;
        const uint v = m_text.mid(m_pos, 4).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        m_pos += 4;
        return static_cast<char16_t>(v);
    }

    std::optional<QString> quoted() {
        ++m_pos; // opening quote
        QString out;
        while (!atEnd()) {
            const QChar c = m_text[m_pos++];
            if (c == QLatin1Char('"')) return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (atEnd()) return std::nullopt;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case '0': out += QChar(u'\0'); break;
            case 'u':
            case 'U': {
                const auto unit = hex4();
                if (!unit) return std::nullopt;
                out += QChar(*unit);
                break;
            }
            default: out += e; break; // \" \\ \' and anything else: the character itself
            }
        }
        return std::nullopt; // unterminated
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

QHash<QString, QString> StringsFileParser::parse(const QByteArray& data, int* skippedEntries) {
    const QString text = decode(data);
    QHash<QString, QString> table;
    int skipped = 0;
    Reader reader(text);
    for (;;) {
        // An unterminated comment between entries ends the parse without counting as a skipped
        // entry; what was read before it is kept.
        if (!reader.skipSpace() || reader.atEnd()) break;
        const auto key = reader.string();
        bool ok = key.has_value();
        std::optional<QString> value;
        if (ok) {
            // The result can be ignored here and below: an unterminated comment leaves the
            // position at the end, where take() and string() fail and the entry counts as skipped.
            reader.skipSpace();
            if (reader.take(QLatin1Char(';'))) {
                value = *key; // "key"; stands for "key" = "key";
            } else if (reader.take(QLatin1Char('='))) {
                reader.skipSpace();
                value = reader.string();
                reader.skipSpace();
                ok = value.has_value() && reader.take(QLatin1Char(';'));
            } else {
                ok = false;
            }
        }
        if (ok) {
            // A key that occurs twice keeps its later value.
            table.insert(*key, *value);
        } else {
            ++skipped;
            // With a missing semicolon, as in "a" = "b" "c" = "d"; the skipping runs to the only
            // ";" there is, so both pairs are lost and count as one skipped entry.
            reader.recover();
        }
    }
    if (skippedEntries) *skippedEntries = skipped;
    return table;
}

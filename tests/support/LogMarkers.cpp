/*
 * Makes recognisable fake personal data from a seed and finds it again in text, however it was
 * written. The constructor draws twelve words, a short and a long number and a backup code; the
 * builders then set them into sentences, addresses, JSON, HTML and device names, with separators,
 * scripts and invisible characters chosen by a variant number. leaks() goes the other way: it
 * undoes escapes, folds each line to plain characters and looks for the same markers. A new
 * disguise in a builder therefore needs a matching step on the reading side, or leaks() does not
 * see it.
 */
#include "support/LogMarkers.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The constructor collects its separators with this test, and the reading side drops or bridges
// them with it, so widening it changes both together. A tab is accepted when read but not
// collected, as the constructor's scan starts at U+0020.
bool isSeparator(QChar c) {
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return c == u'.' || c == u',' || c == u'\t';
    }
}

QString capitalized(QString word) {
    if (!word.isEmpty()) word[0] = word[0].toUpper();
    return word;
}

// A text with its separators left out.
QString withoutSeparators(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isSeparator(c)) out.append(c);
    }
    return out;
}

// The numbers of a text: every run of digits with at most three separators between two of its
// digits, as its digits alone.
QStringList numbersIn(const QString& text) {
    QStringList numbers;
    QString current;
    qsizetype gap = 0;
    for (QChar c : text) {
        if (c.isDigit()) {
            current.append(c);
            gap = 0;
        } else if (!current.isEmpty() && isSeparator(c) && gap < 3) {
            // A separator is counted, not stored: "12 - 34" has three and reads as 1234, while a
            // fourth in a row ends the number and gives 12 and 34.
            ++gap;
        } else {
            if (!current.isEmpty()) numbers << current;
            current.clear();
            gap = 0;
        }
    }
    if (!current.isEmpty()) numbers << current;
    return numbers;
}

// The tag characters stand for ASCII from U+E0020 to U+E007E.
constexpr char32_t kTagBase = 0xE0000;

// Each character moves up by 0xE0000, so "A" (0x41) becomes U+E0041, a surrogate pair in the
// result. The input must be ASCII, since a higher code would fall outside the range that shown()
// reads back.
QString tagged(const QString& ascii) {
    QString out;
    for (const QChar c : ascii) {
        const char32_t tag = kTagBase + c.unicode();
        out += QString::fromUcs4(&tag, 1);
    }
    return out;
}

// Unicode's default-ignorable code points: what a viewer shows as nothing (soft hyphens, joiners,
// bidirectional marks, variation selectors, fillers, tag characters). The tests' own list, read
// from the Unicode Character Database's DerivedCoreProperties, apart from the product's.
bool ignorable(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(ranges), std::end(ranges), [c](const auto& r) { return c >= r.first && c <= r.second; });
}

// `text` as a viewer shows it, in one of two readings of the tag characters (U+E0020 to U+E007E):
// as the ASCII they spell, or as nothing; the other default-ignorable code points as nothing.
QString shown(const QString& text, bool tagsAsAscii) {
    QString out;
    out.reserve(text.size());
    // Whole code points are needed, since tag characters lie above U+FFFF and a loop over QChar
    // would see only their surrogate halves.
    const QList<uint> points = text.toUcs4();
    for (const uint c : points) {
        // Tested before ignorable(), whose last range covers the tag characters too and would drop
        // them in both readings.
        if (tagsAsAscii && c >= kTagBase + 0x20 && c <= kTagBase + 0x7E) out.append(QChar(char16_t(c - kTagBase)));
        else if (!ignorable(c)) {
            const char32_t point = c;
            out += QString::fromUcs4(&point, 1);
        }
    }
    return out;
}

// `text` with JSON's "\u" escapes read back (surrogate pairs joined by the UTF-16 they make).
QString jsonEscapesRead(const QString& text) {
    static const QRegularExpression escape(QStringLiteral("\\\\u([0-9A-Fa-f]{4})"));
    QString out;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

// `text` with HTML's character references read back: numeric ones in either base and the named
// ones a text's punctuation takes.
QString htmlEntitiesRead(const QString& text) {
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]{2,8});"));
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},    {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},     {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},   {QStringLiteral("commat"), QStringLiteral("@")},
        {QStringLiteral("period"), QStringLiteral(".")}, {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("shy"), QStringLiteral("\u00AD")}, {QStringLiteral("hyphen"), QStringLiteral("-")},
        {QStringLiteral("lowbar"), QStringLiteral("_")}, {QStringLiteral("num"), QStringLiteral("#")},
    };
    QString out;
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        QString read;
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            bool ok = false;
            const uint point = (hex ? name.mid(2) : name.mid(1)).toUInt(&ok, hex ? 16 : 10);
            if (ok && point > 0 && point <= 0x10FFFF) {
                const char32_t c = point;
                read = QString::fromUcs4(&c, 1);
            }
        } else {
            read = named.value(name.toLower());
        }
        // An unknown name or a number out of range stays as it stands: `from` does not move, so
        // the next copy, or the final one, takes in the reference's own text.
        if (read.isEmpty()) continue;
        out += text.mid(from, m.capturedStart() - from) + read;
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

// The forms a marker may stand in on a line: as written, and with its escapes read back
// (percent-encoding once and twice, JSON "\u", HTML character references, and those in turn).
QStringList escapesRead(const QString& line) {
    QStringList forms{line};
    const auto add = [&forms](const QString& form) {
        if (!forms.contains(form)) forms << form;
    };
    // Two rounds undo an address encoded inside another: "%2540" reads as "%40" after the first
    // and as "@" after the second.
    const QString once = QUrl::fromPercentEncoding(line.toUtf8());
    add(once);
    add(QUrl::fromPercentEncoding(once.toUtf8()));
    // Loops over a copy, since add() appends to `forms` meanwhile. Up to three forms each give up
    // to three more, so a line has twelve at most.
    for (const QString& form : QStringList(forms)) {
        add(jsonEscapesRead(form));
        add(htmlEntitiesRead(form));
        add(htmlEntitiesRead(jsonEscapesRead(form)));
    }
    return forms;
}

} // namespace

// The draws run in a fixed order, so one seed gives the same markers again, and an extra draw
// changes those after it. The shuffles come last, so the number of separators and zeros found in
// Qt's Unicode tables affects no word, number or code.
LogMarkers::LogMarkers(quint64 seed) : m_seed(seed), m_state(seed ^ 0x6A09E667F3BCC909ull) {
    for (int i = 0; i < 12; ++i) {
        QString word;
        for (int k = 0; k < kWordLetters; ++k) word.append(QChar(u'a' + char16_t(next() % 26)));
        m_words << word;
    }
    // The first digit is 1 to 9, so the number keeps its six digits when it is written as a
    // numeric value.
    m_short.append(QChar(u'1' + char16_t(next() % 9)));
    while (m_short.size() < 6) m_short.append(QChar(u'0' + char16_t(next() % 10)));
    // At most 16 digits below 2^53, so a JSON number carries them exactly.
    m_long.append(QChar(u'1' + char16_t(next() % 8)));
    while (m_long.size() < 16) m_long.append(QChar(u'0' + char16_t(next() % 10)));
    for (int i = 0; i < 12; ++i) {
        // Groups of four alternate: i from 0 to 3 and 8 to 11 gives capitals, 4 to 7 gives digits,
        // for a code shaped like ABCD1234EFGH.
        const bool letters = (i / 4) % 2 == 0;
        m_backup.append(letters ? QChar(u'A' + char16_t(next() % 26)) : QChar(u'0' + char16_t(next() % 10)));
    }
    // The characters that may stand between groups of digits, as Unicode classes them: every space
    // and dash, the connectors, dots and commas.
    for (char32_t u = 0x20; u < 0xFFF0; ++u) {
        const QChar c(static_cast<char16_t>(u));
        if (c.isSurrogate() || c.category() == QChar::Other_NotAssigned) continue;
        if (isSeparator(c)) m_separators << c;
        // A script's zero is enough, as Unicode puts its ten decimal digits in a row and
        // otherScriptDigits() adds the digit's value. ASCII's own zero is left out, so that the
        // rewriting really changes the digits.
        if (c.category() == QChar::Number_DecimalDigit && c.digitValue() == 0 && u != u'0') m_zeros << static_cast<char16_t>(u);
    }
    // Shuffled by the seed, so each variant picks its own.
    for (qsizetype i = m_separators.size() - 1; i > 0; --i) m_separators.swapItemsAt(i, qsizetype(next() % quint64(i + 1)));
    for (qsizetype i = m_zeros.size() - 1; i > 0; --i) m_zeros.swapItemsAt(i, qsizetype(next() % quint64(i + 1)));
}

// The variable is read as a decimal number. Unset, malformed or too large for 64 bits, it gives
// the fixed fallback; 0 is a valid seed and is kept.
quint64 LogMarkers::testSeed() {
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("TARVO_MARKER_SEED").toULongLong(&ok);
    return ok ? seed : 0x5EED0070ull;
}

// Advances m_state although it is const, so the order of calls decides which value each marker
// gets.
quint64 LogMarkers::next() const {
    // splitmix64
    quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The index wraps around the twelve words, so 12 gives the same word as 0.
QString LogMarkers::word(int index) const { return m_words.value(index % m_words.size()); }

double LogMarkers::longNumberValue() const { return m_long.toDouble(); }

QString LogMarkers::fullWidth(const QString& text) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The space needs its own case: the offset would take it to U+FF00, while the wide space
        // is U+3000. Other printable ASCII moves by 0xFEE0, so "1" (0x31) becomes U+FF11; the
        // compatibility normalisation in folded() undoes both.
        if (u == u' ') out.append(QChar(u'\u3000'));
        else if (u > 0x20 && u < 0x7F) out.append(QChar(char16_t(u + 0xFEE0)));
        else out.append(c);
    }
    return out;
}

QString LogMarkers::otherScriptDigits(const QString& digits, int variant) const {
    const char16_t zero = m_zeros.value(qsizetype(variant) % m_zeros.size(), u'0');
    QString out;
    for (QChar c : digits) out.append(c.isDigit() ? QChar(char16_t(zero + c.digitValue())) : c);
    return out;
}

// The variant picks the separator and, by its remainder by three, the script. With a space as
// separator, 123456 in threes is "123 456"; remainder 1 then makes the whole text full-width, and
// remainder 2 changes the digits alone. groupSize must be above zero, or the loop would not
// advance.
QString LogMarkers::grouped(const QString& digits, int groupSize, int variant) const {
    const QChar separator = m_separators.value(qsizetype(variant) % m_separators.size(), u' ');
    QString out;
    for (qsizetype i = 0; i < digits.size(); i += groupSize) {
        if (i > 0) out.append(separator);
        out.append(digits.mid(i, groupSize));
    }
    switch (variant % 3) {
    case 1: return fullWidth(out);
    case 2: return otherScriptDigits(out, variant);
    default: return out;
    }
}

QString LogMarkers::backupCode(int variant) const {
    const QChar separator = m_separators.value(qsizetype(variant) % m_separators.size(), u'-');
    const QString code = m_backup.left(4) + separator + m_backup.mid(4, 4) + separator + m_backup.mid(8);
    // Odd variants are in lower case. leaks() compares case-folded text with a lower-case code, so
    // both spellings match.
    return variant % 2 ? code.toLower() : code;
}

QString LogMarkers::email() const { return word(0) + QLatin1Char('.') + word(1) + QStringLiteral("@mail.invalid"); }

QString LogMarkers::emailFolded(int variant) const {
    switch (variant % 3) {
    case 0: return fullWidth(email());
    case 1: return QString(email()).replace(QLatin1Char('@'), QChar(u'\uFF20')).replace(QLatin1Char('.'), QChar(u'\uFF0E'));
    default: return email().toUpper();
    }
}

QString LogMarkers::sentence(int variant) const {
    const int v = variant;
    // The offsets on `v` give the pieces of one sentence different disguises: for v = 0 the code
    // has plain digits, the card full-width ones and the phone another script's.
    const QStringList parts{
        QStringLiteral("Dear %1 %2, %3 %4 Street").arg(capitalized(word(2)), capitalized(word(3))).arg(1 + v % 98).arg(capitalized(word(4))),
        QStringLiteral("your code is %1 or %2").arg(m_short, grouped(m_short, 3, v)),
        QStringLiteral("card %1").arg(grouped(m_long, 4, v + 1)),
        QStringLiteral("phone %1").arg(grouped(m_long, v % 2 ? 2 : 3, v + 2)),
        QStringLiteral("backup codes %1").arg(backupCode(v)),
        QStringLiteral("passphrase %1 %2").arg(word(5), word(6).toUpper()),
        QStringLiteral("Authorization: Basic %1").arg(capitalized(word(7))),
        QStringLiteral("api key %1, session %2").arg(word(8), fullWidth(word(9))),
        QStringLiteral("mail %1").arg(emailFolded(v)),
        QStringLiteral("see %1").arg(markedAddress(QUrl(QStringLiteral("https://help.invalid/status/page.html")), true)),
        QStringLiteral("unseen %1 %2 %3").arg(withUnseen(word(2), v), withUnseen(m_long, v + 1), withUnseen(backupCode(v), v + 2)),
    };
    // A turn of the parts, so each variant leads with another.
    QStringList turned;
    // With eleven parts, variant 7 leads with the API key and variant 11 with the greeting again.
    // The variant must not be negative, as the index could then be too.
    for (qsizetype i = 0; i < parts.size(); ++i) turned << parts[(i + v) % parts.size()];
    return turned.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString LogMarkers::pathSegment() const { return word(10) + QStringLiteral(";jsessionid=") + word(11); }

QString LogMarkers::markedAddress(const QUrl& address, bool hostLabel) const {
    QUrl url = address;
    if (hostLabel) url.setHost(word(6) + QLatin1Char('.') + url.host());
    // Read fully encoded and set back in tolerant mode, so that percent escapes already in the
    // address are kept rather than encoded twice.
    QString path = url.path(QUrl::FullyEncoded);
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // The segment goes before the last path part: "/status/page.html" is cut at 7 and becomes
    // "/status/", the segment, then "/page.html". A path without a slash gets the segment in
    // front, with a slash on either side.
    path = cut < 0 ? QLatin1Char('/') + pathSegment() + QLatin1Char('/') + path
                   : path.left(cut + 1) + pathSegment() + path.mid(cut);
    url.setPath(path, QUrl::TolerantMode);
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += QStringLiteral("token=%1&card=%2&pin=%3").arg(word(2), m_long, m_short);
    url.setQuery(query, QUrl::TolerantMode);
    url.setFragment(word(3));
    return url.toString(QUrl::FullyEncoded);
}

QJsonObject LogMarkers::keyedByMarkers() const {
    // Markers stand as keys as well as values here, so a reader that looks at values alone misses
    // half of them.
    return {{word(4), grouped(m_short, 2, 3)}, {m_long, word(5)}, {email(), word(8)}, {capitalized(word(9)), m_long.toDouble()}};
}

QJsonObject LogMarkers::harmlessKeys() const {
    QJsonObject keys{{QStringLiteral("type"), capitalized(word(7))},
                     {QStringLiteral("version"), grouped(m_long, 4, 0)},
                     {QStringLiteral("versionName"), capitalized(word(5))},
                     {QStringLiteral("status"), QJsonArray{word(2), m_short}},
                     {QStringLiteral("size"), m_long.toDouble()}};
    // Held in a variable because begin() and end() must come from the same object; two calls of
    // shapedValues() would give iterators into different ones.
    const QJsonObject shaped = shapedValues();
    for (auto it = shaped.begin(); it != shaped.end(); ++it) keys.insert(it.key(), it.value());
    return keys;
}

QJsonObject LogMarkers::shapedValues() const {
    const QString twelve = m_long.left(12);
    // Nine letters cut 3-4-2, so "abcdefghi" becomes "abc-Defg-HI", the form of a language tag.
    // leaks() drops the dashes and folds the case, which gives back the nine letters it searches
    // for.
    const QString tag = word(1).left(3) + QLatin1Char('-') + capitalized(word(1).mid(3, 4)) + QLatin1Char('-') + word(1).mid(7, 2).toUpper();
    return {{QStringLiteral("firmwareVersion"), m_long.left(4) + QLatin1Char('.') + m_long.mid(4, 4) + QLatin1Char('.') + m_long.mid(8, 4) +
                                                   QLatin1Char('.') + m_long.mid(12)},
            {QStringLiteral("sort"), twelve.toDouble()},
            {QStringLiteral("total"), twelve.toDouble()},
            {QStringLiteral("regionId"), twelve},
            {QStringLiteral("lang"), tag},
            {QStringLiteral("productName"), QStringLiteral("Parlon3") + tagged(word(3))}};
}

QString LogMarkers::withUnseen(const QString& text, int variant) {
    // Each of these lies in a range of ignorable(), and one added here must too, or the marker
    // stays split when read. U+E0020 reads as a space in the ASCII reading, and is then dropped or
    // bridged as a separator.
    static constexpr char32_t between[] = {0x00AD, 0x200B, 0x200C, 0x200D, 0x2060, 0x034F, 0xFE0F, 0xFEFF, 0xE0020, 0x180E, 0x1D173, 0x2063};
    const char32_t c = between[size_t(variant) % std::size(between)];
    const QString mark = QString::fromUcs4(&c, 1);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // No mark goes before a low surrogate, as it would break a character of two units apart.
        if (i > 0 && !text.at(i).isLowSurrogate()) out += mark;
        out += text.at(i);
    }
    return out;
}

QByteArray LogMarkers::htmlPage(int status) const {
    // The status also picks the sentence: 404 leaves 8 by eleven, so the mail part leads. Escaping
    // turns the "&" of its address into "&amp;", which htmlEntitiesRead() reverses.
    return QStringLiteral("<html><head><title>%1 %2</title></head><body><h1>%1</h1><p>%3</p></body></html>")
        .arg(status)
        .arg(capitalized(word(4)), sentence(status).toHtmlEscaped())
        .toUtf8();
}

QStringList LogMarkers::openerLines(const QString& address) const {
    // Both values go into one arg() call, which does not search inserted text for placeholders; in
    // chained calls, a percent escape in the address could be taken for one.
    return {QStringLiteral("Opening %1 for %2 %3").arg(address, capitalized(word(2)), capitalized(word(3))), sentence(7), sentence(8),
            QStringLiteral("gio: %1: Operation not supported; %2").arg(address, sentence(9))};
}

QString LogMarkers::folded(const QString& text, bool tagsAsAscii) {
    // The test's own reading of what a viewer shows, apart from the rule the run log is written by.
    QString out = shown(text, tagsAsAscii).normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (QChar& c : out) {
        // Normalisation has already made full-width digits ASCII but leaves those of other
        // scripts, so U+0663 becomes "3" only here.
        if (c.category() == QChar::Number_DecimalDigit && c.unicode() >= 0x80) c = QChar(char16_t(u'0' + c.digitValue()));
    }
    return out;
}

QStringList LogMarkers::leaks(const QString& text) const {
    // A word is found by its first 9 letters too: a language tag holds no more.
    QStringList cores;
    for (const QString& w : m_words) cores << w.left(9);
    // Texts are compared after folding, so these must be in lower case as well; toHex() already
    // writes its letters that way.
    cores << m_backup.toLower() << m_long << hexForms();
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Read as written and with its escapes read back, under both readings of tag characters.
        QStringList hits;
        for (const QString& form : escapesRead(line)) {
            for (const bool tagsAsAscii : {true, false}) {
                const QString f = folded(form, tagsAsAscii);
                // Without separators, a word or number is found however it was grouped. Searching
                // line by line means that a marker split by a line break is not joined.
                const QString joined = withoutSeparators(f);
                for (const QString& core : cores) {
                    if (joined.contains(core) && !hits.contains(core)) hits << core;
                }
                // The short number must match a whole number: for 123456, "123 456" is a hit but
                // 91234567 is not, since six digits can easily turn up inside a longer number.
                for (const QString& number : numbersIn(f)) {
                    // The long number's first 12 digits are a status, an order or a region in shape.
                    if ((number == m_short || number.contains(m_long.left(12))) && !hits.contains(number)) hits << number;
                }
            }
        }
        if (hits.isEmpty()) continue;
        // The original line is reported, not its folded form, after the markers that were found in
        // it.
        found << QStringLiteral("[%1] %2").arg(hits.join(QLatin1Char(',')), line);
    }
    return found;
}

// The word stands first, last or between other text, beside another script, an emoji or an
// apostrophe, and in different cases, so a name cannot be recognised by one fixed pattern.
QStringList LogMarkers::deviceNames() const {
    return {capitalized(word(0)) + QStringLiteral("'s laptop"), word(1) + QStringLiteral("\u7684\u624B\u673A"),
            QStringLiteral("\U0001F3A7 ") + capitalized(word(4)), word(5).toUpper() + QStringLiteral(" Pixel 8"),
            QStringLiteral("Parlon3 by ") + capitalized(word(6))};
}

QStringList LogMarkers::hexForms() const {
    QStringList forms;
    for (const QString& w : m_words) {
        // The first letter is left out because capitalized() changes only that one, so a word and
        // its capitalised form share the rest: "ada" and "Ada" both give "da", hex 6461. The
        // upper-case copy gives 4441.
        for (QString letters : {w.mid(1), w.mid(1).toUpper()}) {
            forms << QString::fromLatin1(letters.toUtf8().toHex());
            // Reversing the letters before encoding gives the same bytes from last to first, so
            // "da" also yields 6164. With both cases, each word has four forms.
            std::reverse(letters.begin(), letters.end());
            forms << QString::fromLatin1(letters.toUtf8().toHex());
        }
    }
    return forms;
}

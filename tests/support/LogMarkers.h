#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

// Markers: made-up secrets that the fake backend and the fake link opener hand out in marker mode,
// each in many written forms, so that a test can tell whether any of them reached the run log.
// Everything is made from a seed: the letters and digits of each marker, which spaces, dashes and
// digit scripts write them (chosen among the characters Unicode classes so), where in an address
// they stand. The same seed makes the same markers in every process.
//
// A marker is found again whatever form it was written in: the text searched is read after
// compatibility folding (full-width forms, "＠"), in any case, with the digits of every script read
// as digits, without what a viewer shows as nothing (tag characters read both as nothing and as
// the ASCII they spell), with its escapes read back, and with runs of spaces, dashes, dots, commas
// and underscores between its pieces left out.
class LogMarkers {
public:
    explicit LogMarkers(quint64 seed);
    // The tests' seed: TARVO_MARKER_SEED when it is set (to try others), else a fixed one.
    static quint64 testSeed();
    quint64 seed() const { return m_seed; }

    // The marker words: letters only, `kWordLetters` each, lower case.
    static constexpr int kWordLetters = 11;
    QString word(int index) const;
    // A short number (a one-time code or PIN) and a long one (a card or phone number).
    QString shortNumber() const { return m_short; }
    QString longNumber() const { return m_long; }
    // The long number's digits as a JSON number can carry them exactly.
    double longNumberValue() const;
    // `digits` in groups of `groupSize` with one of the generated separators between them (`variant`
    // picks which, and whether the digits are full-width or of another script).
    QString grouped(const QString& digits, int groupSize, int variant) const;
    static QString fullWidth(const QString& text);
    // `digits` written in the decimal digits of another script (`variant` picks which).
    QString otherScriptDigits(const QString& digits, int variant) const;
    // A backup code of letters and digits in groups ("XXXX-0000-XXXX" in shape).
    QString backupCode(int variant) const;
    // An e-mail address made of markers, as written plainly and in compatibility forms.
    QString email() const;
    QString emailFolded(int variant) const;

    // A free text (a backend's message, a line a program prints) holding markers in many forms;
    // `variant` turns which forms and separators it uses.
    QString sentence(int variant) const;
    // `address` with markers inside: a path segment carrying ";jsessionid=", the query and the
    // fragment; `hostLabel` also a host label (not for an address the application fetches).
    QString markedAddress(const QUrl& address, bool hostLabel) const;
    // The path segment `markedAddress` inserts, which the fake backend leaves out when it serves.
    QString pathSegment() const;
    // Keys of a reply: a map keyed by markers (a word, the long number, the e-mail address), and
    // the keys that read as harmless holding markers.
    QJsonObject keyedByMarkers() const;
    QJsonObject harmlessKeys() const;
    // Values that fit the shape of a harmless key loosely yet carry markers: a version of the long
    // number's 16 digits ("4111.1111.1111.1111" in shape), a status, order, count and region of its
    // first 12 digits, a language tag made of a word's letters ("Ada-Love-QT" in shape), a product's
    // name followed by a word in invisible tag characters.
    QJsonObject shapedValues() const;
    // `text` with default-ignorable code points between its characters (soft hyphens, zero-width
    // spaces and joiners, word joiners, variation selectors, tag characters; `variant` picks which).
    static QString withUnseen(const QString& text, int variant);
    // An HTML error page holding markers.
    QByteArray htmlPage(int status) const;
    // The lines the fake link opener prints for `address`.
    QStringList openerLines(const QString& address) const;

    // Names of devices around and in pairing histories, made of the marker words: a laptop's and a
    // phone's that carry their owner's name, CJK and emoji, one written in capitals, one that
    // starts like a product's. Each fits a history record's name field (31 bytes of UTF-8).
    QStringList deviceNames() const;

    // The lines of `text` that hold a marker in any form, each with the marker it holds: read as
    // written and with its escapes read back (percent-encoding once and twice, JSON "\u", HTML
    // character references), each under both readings of tag characters (`folded`). The reading is
    // the tests' own, apart from the rule the run log is written by.
    QStringList leaks(const QString& text) const;
    // `text` as the search reads it: tag characters as the ASCII they stand for (`tagsAsAscii`) or
    // as nothing, without the other default-ignorable code points, compatibility-folded,
    // case-folded, digits of every script as ASCII digits.
    static QString folded(const QString& text, bool tagsAsAscii = true);

private:
    quint64 next() const;
    // The marker words as a hexadecimal trace writes their bytes, forwards and back to front (as
    // the dongles store names), without their first letter (which a name may capitalize).
    QStringList hexForms() const;

    quint64 m_seed;
    mutable quint64 m_state;
    QStringList m_words;
    QString m_short;
    QString m_long;
    QString m_backup;
    QList<QChar> m_separators;  // spaces, dashes and punctuation that group digits
    QList<char16_t> m_zeros;    // the zero of each decimal digit script but ASCII's
};

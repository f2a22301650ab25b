#include "Stability/LogRedaction.h"
#include "Platform/Thread.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrlQuery>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace {
// Every static object of this file is immortal: made once, on first use, and never destroyed
// (`static const auto& x = *new T(...)`, or of a type that needs no destruction, such as a
// `constexpr` table). The run log's writer thread may still mask a line while the process exits,
// after the destructors of ordinary static objects have run.

// What a log line shows of the value of a key the application reads.
enum class Shape {
    text,     // its kind and length only ("<text, 42 characters>")
    integer,  // a whole number of at most `digits` digits, or such a number written as text
    size,     // a whole number from 0, of at most `digits` digits
    version,  // at most 4 numbers joined by dots, optionally after a "v", of at most `digits`
              // digits in all ("2.4.1"); or a whole number from 0 of at most `digits` digits
    language, // a language tag: a language of 2 or 3 lower-case letters, then optionally a script
              // of Unicode's list ("Hans") and a region, in capitals ("BR") or of 3 digits
              // ("419"), each after "-" or "_"
    date,     // a date or a date and time; a number of seconds or milliseconds as the time it is
    product,  // exactly one of the maker's product names
    region,   // two letters
};

// The longest value of each number shape, in digits.
constexpr int kCodeDigits = 6;    // the envelope's code (10000, 40110)
constexpr int kKindDigits = 4;    // a status, kind, flag, order or region's calling code
constexpr int kCountDigits = 6;   // a count or a page
constexpr int kSizeDigits = 9;    // a size in bytes: less than a gigabyte
constexpr int kVersionDigits = 6; // a version: "10.12.3", a version number 100

// A key the application reads in the backend's replies or writes into its requests' parameters,
// exactly as named: what a log line shows of its value, and whether its value, when the
// application sends it, is a credential or an account identifier (masked in parameters at any
// depth, whatever the key's case, and known to every log line as a secret). A line shows these
// keys; every other key is only counted.
struct KeyRule {
    const char* key;
    Shape shape;
    int digits; // of the number and version shapes
    bool sentSecret = false;
};
constexpr KeyRule kKeyRules[] = {
    // The envelope. A request's "code" is the verification code the user typed.
    {"code", Shape::integer, kCodeDigits, true},
    {"message", Shape::text, 0},
    {"result", Shape::text, 0},
    // Statuses, kinds, flags and orders.
    {"status", Shape::integer, kKindDigits},
    {"type", Shape::integer, kKindDigits},
    {"os", Shape::integer, kKindDigits},
    {"sex", Shape::integer, kKindDigits},
    {"accountType", Shape::integer, kKindDigits},
    {"productType", Shape::integer, kKindDigits},
    {"sort", Shape::integer, kKindDigits},
    {"regionId", Shape::integer, kKindDigits},
    {"tipsFlag", Shape::integer, kKindDigits},
    {"forceFlag", Shape::integer, kKindDigits},
    {"subscribeFlag", Shape::integer, kKindDigits},
    {"currentLatest", Shape::integer, kKindDigits},
    // Versions, languages, products, countries.
    {"version", Shape::version, kVersionDigits},
    {"versionName", Shape::version, kVersionDigits},
    {"firmwareVersion", Shape::version, kVersionDigits},
    {"lang", Shape::language, 0},
    {"productName", Shape::product, 0},
    {"countryCode", Shape::region, 0},
    // Dates, sizes and counts.
    {"createTime", Shape::date, 0},
    {"updateTime", Shape::date, 0},
    {"longUpdateTime", Shape::date, 0},
    {"time", Shape::date, 0},
    {"timestamp", Shape::date, 0},
    {"fileLength", Shape::size, kSizeDigits},
    {"size", Shape::size, kSizeDigits},
    {"count", Shape::size, kCountDigits},
    {"total", Shape::size, kCountDigits},
    {"pageNum", Shape::size, kCountDigits},
    {"pageSize", Shape::size, kCountDigits},
    // Credentials and account identifiers.
    {"token", Shape::text, 0, true},
    {"password", Shape::text, 0, true},
    {"secretKey", Shape::text, 0, true},
    {"account", Shape::text, 0, true},
    {"email", Shape::text, 0, true},
    {"phone", Shape::text, 0, true},
    {"mobile", Shape::text, 0, true},
    // Read or sent, and shown by their kind and length only.
    {"id", Shape::text, 0},
    {"nickname", Shape::text, 0},
    {"avatar", Shape::text, 0},
    {"geoCode", Shape::text, 0},
    {"birthday", Shape::text, 0},
    {"serialNum", Shape::text, 0},
    {"countryId", Shape::text, 0},
    {"countryName", Shape::text, 0},
    {"provinceId", Shape::text, 0},
    {"provinceName", Shape::text, 0},
    {"cityId", Shape::text, 0},
    {"cityName", Shape::text, 0},
    {"updateDesc", Shape::text, 0},
    {"name", Shape::text, 0},
    {"remark", Shape::text, 0},
    {"url", Shape::text, 0},
    {"productColor", Shape::text, 0},
    {"bdAddr", Shape::text, 0},
    {"sn", Shape::text, 0},
    {"regionName", Shape::text, 0},
    {"country", Shape::text, 0},
    {"content", Shape::text, 0},
    {"logFileId", Shape::text, 0},
    {"screenshotFileIds", Shape::text, 0},
};

// The rule of a key the application reads; none for any other key.
const KeyRule* ruleOf(const QString& key) {
    static const auto& rules = *[] {
        auto* byKey = new QHash<QString, const KeyRule*>;
        for (const KeyRule& rule : kKeyRules) byKey->insert(QString::fromLatin1(rule.key), &rule);
        return byKey;
    }();
    return rules.value(key, nullptr);
}

// Whether a parameter's key names a credential or an account identifier, whatever its case.
bool isParameterKey(const QString& key) {
    static const auto& secret = *[] {
        auto* keys = new QSet<QString>;
        for (const KeyRule& rule : kKeyRules) {
            if (rule.sentSecret) keys->insert(QString::fromLatin1(rule.key).toLower());
        }
        return keys;
    }();
    return secret.contains(key.toLower());
}

// What any key of a reply names: a credential, an account identifier, or neither. In replies
// "code" is the envelope's status, not a secret.
enum class KeyKind { none, credential, account };

// The words that make a key name a secret. With `inside`, wherever they stand in the key read
// without case and without "-", "_", "." and blanks ("accessToken", "Authorization",
// "X-Amz-Signature", "x-api-key", "private_key", "clientSecret", "sessionId", "userEmail",
// "phoneNumber"); without, only as a whole word of the key ("pin", "userPin", "PIN_code",
// "otp-code"), so that "shipping", "ping" or "mapping" stay.
struct SecretWord {
    const char* word;
    KeyKind kind;
    bool inside;
};
constexpr SecretWord kSecretWords[] = {
    {"token", KeyKind::credential, true},     {"password", KeyKind::credential, true},  {"passwd", KeyKind::credential, true},
    {"secret", KeyKind::credential, true},    {"session", KeyKind::credential, true},   {"auth", KeyKind::credential, true},
    {"signature", KeyKind::credential, true}, {"credential", KeyKind::credential, true}, {"cookie", KeyKind::credential, true},
    {"accesskey", KeyKind::credential, true}, {"apikey", KeyKind::credential, true},    {"privatekey", KeyKind::credential, true},
    {"bearer", KeyKind::credential, true},    {"jwt", KeyKind::credential, true},       {"passphrase", KeyKind::credential, true},
    {"pincode", KeyKind::credential, true},   {"sig", KeyKind::credential, false},      {"pwd", KeyKind::credential, false},
    {"pin", KeyKind::credential, false},      {"otp", KeyKind::credential, false},      {"totp", KeyKind::credential, false},
    {"hotp", KeyKind::credential, false},     {"account", KeyKind::account, true},      {"email", KeyKind::account, true},
    {"phone", KeyKind::account, true},        {"mobile", KeyKind::account, true},       {"mail", KeyKind::account, false},
    {"tel", KeyKind::account, false},
};

// The words of a key, lower case: split at every character that is neither letter nor digit, where
// a lower-case letter meets an upper-case one ("userPin"), before the last capital of a run that a
// lower-case letter follows ("PINCode"), and where letters meet digits.
QStringList keyWords(const QString& key) {
    QStringList words;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty()) words << current.toLower();
        current.clear();
    };
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (!c.isLetterOrNumber()) {
            flush();
            continue;
        }
        if (!current.isEmpty()) {
            const QChar previous = key.at(i - 1);
            const bool lowerToUpper = previous.isLower() && c.isUpper();
            const bool endOfCapitals = previous.isUpper() && c.isUpper() && i + 1 < key.size() && key.at(i + 1).isLower();
            const bool letterDigit = previous.isLetter() != c.isLetter();
            if (lowerToUpper || endOfCapitals || letterDigit) flush();
        }
        current += c;
    }
    flush();
    return words;
}

KeyKind replyKeyKind(const QString& key) {
    QString joined;
    joined.reserve(key.size());
    for (const QChar c : key) {
        if (c.isLetterOrNumber()) joined += c.toLower();
    }
    const QStringList words = keyWords(key);
    // A credential's word wins over an account's ("accountToken").
    for (const KeyKind kind : {KeyKind::credential, KeyKind::account}) {
        for (const SecretWord& secret : kSecretWords) {
            const QLatin1StringView word(secret.word);
            if (secret.kind == kind && (secret.inside ? joined.contains(word) : words.contains(word))) return kind;
        }
    }
    return KeyKind::none;
}

// A default-ignorable code point: shown as nothing, so it may stand inside a secret, a number or
// a word unseen (the soft hyphen, zero-width spaces and joiners, direction marks, variation
// selectors, tag characters, fillers, the unassigned specials U+FFF0 to U+FFF8).
bool isDefaultIgnorable(char32_t c) {
    constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
    for (const auto& [first, last] : ranges) {
        if (c >= first && c <= last) return true;
    }
    return false;
}

// The tag characters U+E0020 to U+E007E stand for the ASCII characters U+0020 to U+007E.
constexpr char32_t kTagBase = 0xE0000;
constexpr char32_t kFirstTag = kTagBase + 0x20;
constexpr char32_t kLastTag = kTagBase + 0x7E;

// How a tag character is read. Most fonts show it as nothing, yet it reads as the ASCII character
// it stands for to anyone who copies the line: a known secret is looked for under both readings, so
// that neither a secret spelled in tag characters nor one with tag characters inserted hides.
enum class Tags { asAscii, asNothing };

// What a code point reads as: a tag character as `tags` says, any other default-ignorable code
// point as nothing (0), every other as itself.
char32_t seenAs(char32_t c, Tags tags = Tags::asAscii) {
    if (c >= kFirstTag && c <= kLastTag) return tags == Tags::asAscii ? c - kTagBase : 0;
    return isDefaultIgnorable(c) ? 0 : c;
}

// Whether `text` holds a tag character (U+E0000 to U+E03FF start with the same high surrogate).
bool holdsTags(QStringView text) {
    constexpr char16_t tagHigh = 0xDB40;
    return text.contains(QChar(tagHigh));
}

// The code point at `i` of `text` and how many units it takes.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i) {
    const char16_t u = text.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(u, text.at(i + 1).unicode()), 2};
    return {u, 1};
}

// The code point at `i` of `text` as it reads (`seenAs`: 0 when it reads as nothing) and how many
// units it takes.
std::pair<char32_t, qsizetype> seenAt(QStringView text, qsizetype i, Tags tags = Tags::asAscii) {
    const auto [c, size] = codePointAt(text, i);
    return {seenAs(c, tags), size};
}

// A text value that is an e-mail address: one "@" with something before it and a dotted domain
// after it, no blank.
bool looksLikeEmail(const QString& value) {
    const qsizetype at = value.indexOf(QLatin1Char('@'));
    if (at <= 0 || value.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
    const qsizetype dot = value.indexOf(QLatin1Char('.'), at + 2);
    if (dot < 0 || dot + 1 >= value.size()) return false;
    for (const QChar c : value) {
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

// A text value that is a phone number: 7 to 15 digits, after a "+" or in parentheses grouped by
// blanks and hyphens ("+86 138 0013 8000", "(555) 123-4567"), or digits alone. A date
// ("2024-12-16") is none.
bool looksLikePhone(const QString& value) {
    int digits = 0;
    bool separators = false;
    bool parenthesis = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.unicode() >= u'0' && c.unicode() <= u'9') ++digits;
        else if (c == QLatin1Char('+') && i == 0) continue;
        else if (c == QLatin1Char('(') || c == QLatin1Char(')')) parenthesis = true;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('-')) separators = true;
        else return false;
    }
    const bool grouped = value.startsWith(QLatin1Char('+')) || parenthesis;
    return digits >= 7 && digits <= 15 && (grouped || !separators);
}

// A value that reads as an ordinary word, a version or a small number: letters only (with "-" or
// "_"), digits and dots with at least one dot, or fewer than 7 digits. Remembered as a secret, it
// would mask the same word or number in every line.
bool readsAsOrdinary(const QString& value) {
    bool letters = true;
    bool digitsAndDots = true;
    int digits = 0;
    int dots = 0;
    for (const QChar c : value) {
        const bool letter = c.isLetter() || c == QLatin1Char('-') || c == QLatin1Char('_');
        letters = letters && letter;
        if (c.isDigit()) ++digits;
        else if (c == QLatin1Char('.')) ++dots;
        else digitsAndDots = false;
    }
    return letters || (digitsAndDots && (dots > 0 || digits < 7));
}

// Where an address's query or fragment starts: its first raw "?" or "#"; -1 without one.
qsizetype firstQueryOrFragment(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('?') || text.at(i) == QLatin1Char('#')) return i;
    }
    return -1;
}

// The schemes that name a host after them, with or without "//".
bool isHostScheme(QStringView scheme) {
    constexpr const char* schemes[] = {"http", "https", "ftp", "ws", "wss", "mailto"};
    return std::any_of(std::begin(schemes), std::end(schemes),
                       [&](const char* s) { return scheme.compare(QLatin1StringView(s), Qt::CaseInsensitive) == 0; });
}

// An address as written, read once for every rule that reads one (what a line shows of it, what
// it hands out as secrets, an address in free text, an address the backend hands out). It is read
// on the text, not on Qt's split of it: a user-info Qt does not recognise ("https:alice:pw@host",
// "alice:pw@host", a raw "/", "?" or "#" in the password) lands in what Qt takes for the host and
// port, the path, the query or the fragment ("https://alice:2024/pw@host" reads as host "alice",
// port 2024). An encoded "%40" is no "@".
struct WrittenAddress {
    QString text;
    // Where the user-info or the host starts: after the scheme and the slashes that follow it;
    // 0 when a scheme without "//" names no host, for it may be the user name itself ("alice:pw@host"
    // reads as the scheme "alice").
    qsizetype hostStart = 0;
    qsizetype tail = -1;   // the first raw "?" or "#" (Qt writes them "%3F" and "%23" anywhere else)
    qsizetype lastAt = -1; // the last "@", wherever it stands

    // An "@" after the query's or fragment's start is either their own text, or it ends a user-info
    // whose password holds that "?" or "#": neither reading can be ruled out.
    bool ambiguous() const { return tail >= 0 && lastAt > tail; }
    // Up to the last "@" before the query or fragment.
    QString userInfo() const {
        const qsizetype at = tail < 0 ? lastAt : text.lastIndexOf(QLatin1Char('@'), tail);
        return at > hostStart ? text.mid(hostStart, at - hostStart) : QString();
    }
    // The address without its user-info, query and fragment; only the scheme and the mask when
    // it is `ambiguous`.
    QString shown() const {
        QString out = text;
        if (lastAt >= 0) {
            if (ambiguous()) return text.left(hostStart) + LogRedaction::mask;
            out = text.left(hostStart) + text.mid(lastAt + 1);
        }
        const qsizetype end = firstQueryOrFragment(out);
        if (end >= 0) out.truncate(end);
        return out;
    }
};

WrittenAddress readAddress(const QString& text) {
    WrittenAddress address{text};
    address.tail = firstQueryOrFragment(text);
    address.lastAt = text.lastIndexOf(QLatin1Char('@'));
    static const auto& schemeForm = *new QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QRegularExpressionMatch scheme = schemeForm.match(text);
    const qsizetype schemeEnd = scheme.hasMatch() ? scheme.capturedLength() : 0;
    qsizetype start = schemeEnd;
    while (start < text.size() && text.at(start) == QLatin1Char('/')) ++start;
    const bool namesHost = schemeEnd == 0 || start - schemeEnd >= 2 || isHostScheme(QStringView(text).left(schemeEnd - 1));
    address.hostStart = namesHost ? start : 0;
    return address;
}

constexpr qsizetype kMinSecretChars = LogRedaction::kMinSecretChars;

// A number as the logged body writes it.
QString numberText(const QJsonValue& number) {
    const QByteArray json = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A secret written as a decimal integer, as a JSON number of the same value is written: without a
// "+" and without leading zeros ("0482913" sent as text comes back as 482913).
QString asJsonInteger(const QString& secret) {
    static const auto& integer = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)0*([0-9]+)")));
    const QRegularExpressionMatch m = integer.match(secret);
    if (!m.hasMatch()) return secret;
    const QString sign = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    return sign + m.captured(2);
}

// A number is the echo of a secret when it is that secret's value, not when its digits merely hold
// the secret's: 4829130 is another number than 482913. Short numbers are never masked, as short
// secrets are not (the envelope's "code":0, counts, flags).
bool isSecretNumber(const QJsonValue& number, const QStringList& secrets) {
    const QString text = numberText(number);
    if (text.size() < kMinSecretChars) return false;
    for (const QString& secret : secrets) {
        if (secret.size() < kMinSecretChars) continue;
        if (text == secret || text == asJsonInteger(secret)) return true;
    }
    return false;
}

void collectSecrets(const QJsonValue& value, QStringList& out) {
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!isParameterKey(it.key())) {
                collectSecrets(it.value(), out);
                continue;
            }
            if (it.value().isString()) out << it.value().toString();
            else if (it.value().isDouble()) out << QString::number(it.value().toDouble(), 'g', 17);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) collectSecrets(v, out);
    }
}
} // namespace

QStringList LogRedaction::secretValues(const QJsonValue& parameters) {
    QStringList out;
    collectSecrets(parameters, out);
    out.removeDuplicates();
    return out;
}

QString LogRedaction::seenText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, size] = seenAt(text, i);
        if (c == 0) {
            // Read as nothing.
        } else if (size == 2 && c < 0x80) {
            out += QChar(char16_t(c));
        } else {
            out += text.mid(i, size);
        }
        i += size;
    }
    return out;
}

namespace {
// The emoji that a tag sequence makes a flag of a region ("🏴" and the tags "gbeng" and cancel: the
// flag of England).
constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr char32_t kCancelTag = 0xE007F;
// The longest region a flag's tag sequence names: a country and a subdivision ("gbeng", "usca").
constexpr qsizetype kMaxFlagTags = 7;

// The units of the emoji tag sequence that starts at `i` of `text` (the black flag, lower-case
// letters and digits in tag characters, cancel tag); 0 when none starts there.
qsizetype flagSequenceAt(QStringView text, qsizetype i) {
    if (codePointAt(text, i).first != kBlackFlag) return 0;
    qsizetype j = i + 2;
    qsizetype tags = 0;
    for (; j < text.size() && tags <= kMaxFlagTags; j += 2, ++tags) {
        const char32_t c = codePointAt(text, j).first;
        if (c == kCancelTag) return tags >= 2 ? j + 2 - i : 0;
        const char32_t ascii = c - kTagBase;
        if (c < kTagBase || !((ascii >= U'a' && ascii <= U'z') || (ascii >= U'0' && ascii <= U'9'))) return 0;
    }
    return 0;
}
} // namespace

QString LogRedaction::writtenAsRead(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (const qsizetype flag = flagSequenceAt(text, i)) {
            out += seenText(text.mid(done, i - done));
            out += text.mid(i, flag);
            i += flag;
            done = i;
            continue;
        }
        i += codePointAt(text, i).second;
    }
    if (done == 0) return seenText(text);
    out += seenText(text.mid(done));
    return out;
}

qsizetype LogRedaction::characters(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i += codePointAt(text, i).second) ++count;
    return count;
}

QString LogRedaction::addressForLog(const QUrl& url) { return excerpt(readAddress(url.toString(QUrl::FullyEncoded)).shown()); }



QString LogRedaction::excerpt(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    const qsizetype all = characters(text);
    if (all <= maxChars) return text;
    // Cut after `maxChars` characters, never inside one.
    qsizetype cut = 0;
    for (qsizetype n = 0; n < maxChars; ++n) cut += codePointAt(text, cut).second;
    return text.left(cut) + QStringLiteral("…(%1 characters)").arg(all);
}

namespace {
// What may stand between the groups of a number or a code: a space or a dash of any script, a dot,
// a comma or an underscore (their full-width forms are folded to these first).
bool isGroupSeparator(char32_t c) {
    if (c == U'.' || c == U',' || c == U'_' || c == U'-' || c == U' ' || c == 0x2212) return true;
    if (c < 0x80) return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Punctuation_Dash;
}

// Where the groups of a number or a code may be split apart, at most so many separators.
constexpr qsizetype kMaxGroupSeparators = 3;

// A text as known secrets are compared in it: every default-ignorable code point left out, every
// character folded for compatibility (NFKC: full-width forms, "＠", ligatures) and for case, a
// digit of any script as its ASCII digit, and a
// run of up to three spaces, dashes, dots, commas or underscores between two letters or digits left
// out, so that "731 204" reads as "731204". Each unit knows where its character stands in the text,
// and where in `folded`, the text folded with every separator kept.
struct Comparable {
    QString text;
    std::vector<qsizetype> start; // of each unit, in the text compared
    std::vector<qsizetype> end;
    QString folded;
    std::vector<qsizetype> at;    // of each unit, in `folded`
};

Comparable comparable(QStringView text, Tags tags = Tags::asAscii) {
    struct Piece {
        qsizetype from, to;      // in `text`
        qsizetype at, size;      // in `folded`
    };
    QString folded;
    folded.reserve(text.size());
    std::vector<Piece> pieces;
    pieces.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        // Unseen, it may stand anywhere inside a secret: it is read as nothing, or as the ASCII
        // character a tag character stands for.
        const auto [c, size] = seenAt(text, i, tags);
        if (c == 0) {
            i += size;
            continue;
        }
        const qsizetype at = folded.size();
        if (c < 0x80) {
            folded += QChar(char16_t((c >= U'A' && c <= U'Z') ? c + 32 : c));
        } else if (QChar::category(c) == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0) {
            folded += QChar(char16_t(u'0' + QChar::digitValue(c)));
        } else {
            const QString one = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toCaseFolded();
            for (const QChar f : one) {
                const int digit = f.category() == QChar::Number_DecimalDigit ? f.digitValue() : -1;
                folded += digit >= 0 ? QChar(char16_t(u'0' + digit)) : f;
            }
        }
        pieces.push_back({i, i + size, at, folded.size() - at});
        i += size;
    }
    const auto separator = [&](const Piece& p) { return p.size == 1 && isGroupSeparator(folded.at(p.at).unicode()); };
    Comparable out;
    out.text.reserve(folded.size());
    out.start.reserve(size_t(folded.size()));
    out.end.reserve(size_t(folded.size()));
    out.at.reserve(size_t(folded.size()));
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (separator(pieces[k]) && !out.text.isEmpty() && out.text.back().isLetterOrNumber()) {
            size_t next = k;
            while (next < pieces.size() && separator(pieces[next])) ++next;
            const Piece* after = next < pieces.size() ? &pieces[next] : nullptr;
            if (next - k <= size_t(kMaxGroupSeparators) && after && after->size > 0 && folded.at(after->at).isLetterOrNumber()) {
                k = next - 1;
                continue;
            }
        }
        const Piece& p = pieces[k];
        for (qsizetype u = 0; u < p.size; ++u) {
            out.text += folded.at(p.at + u);
            out.start.push_back(p.from);
            out.end.push_back(p.to);
            out.at.push_back(p.at + u);
        }
    }
    out.folded = std::move(folded);
    return out;
}

// The kind of a group separator as `comparable` folds it (a space, a dash, ".", ",", "_"); 0 for
// any other unit. Separators of one kind are the same however they are typeset.
int separatorKind(QChar c) {
    const char16_t u = c.unicode();
    if (!isGroupSeparator(u)) return 0;
    if (u == u'.') return 1;
    if (u == u',') return 2;
    if (u == u'_') return 3;
    return c.category() == QChar::Separator_Space ? 4 : 5;
}

// A form of a known secret as it is searched for: its comparable text (`comparable`) split at the
// spaces, dashes, dots, commas and underscores at its ends. A line's comparable text leaves such
// separators out wherever a letter or digit stands next to them within a few separators ("pw
// Qsixteen-Pw16. refused" reads "pwqsixteenpw16refused", "tok_ x" reads "tokx"), so what stands at
// a secret's edges cannot be searched for there; its `core` can. A core long enough to be a secret
// of its own stands for the whole form, whatever stands next to it; a shorter one is found only
// with separators of the kinds of `lead` and `trail` next to it in the line, where they stand
// whether or not its comparable text left them out. A form whose core would be shorter than a pair
// of units is searched whole, as written.
struct Form {
    QString core;
    QString lead;
    QString trail;
    bool operator==(const Form&) const = default;
};

Form splitForm(const QString& form) {
    qsizetype from = 0;
    qsizetype to = form.size();
    while (from < to && separatorKind(form.at(from))) ++from;
    while (to > from && separatorKind(form.at(to - 1))) --to;
    if (to - from < 2) return {form, {}, {}};
    if (to - from >= kMinSecretChars) return {form.mid(from, to - from), {}, {}};
    return {form.mid(from, to - from), form.left(from), form.mid(to)};
}

// Whether the separators `edge` stand in `folded` from `at` on, each of the same kind.
bool separatorsStand(const QString& folded, qsizetype at, const QString& edge) {
    if (at < 0 || at + edge.size() > folded.size()) return false;
    for (qsizetype k = 0; k < edge.size(); ++k) {
        if (separatorKind(folded.at(at + k)) != separatorKind(edge.at(k))) return false;
    }
    return true;
}

// Whether the ends of `form`, whose core stands at unit `at` of `c`, stand next to it.
bool edgesStand(const Comparable& c, qsizetype at, const Form& form) {
    if (!form.lead.isEmpty() && !separatorsStand(c.folded, c.at[size_t(at)] - form.lead.size(), form.lead)) return false;
    return form.trail.isEmpty() || separatorsStand(c.folded, c.at[size_t(at + form.core.size() - 1)] + 1, form.trail);
}

} // namespace

QString LogRedaction::withoutSecrets(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // Found whatever stands at its edges, as every known secret is (`Form`).
        const Form form = splitForm(secret);
        const QString& searched = form.lead.isEmpty() && form.trail.isEmpty() ? form.core : secret;
        if (searched.size() >= kMinSecretChars) text.replace(searched, mask, Qt::CaseInsensitive);
    }
    return text;
}

namespace {
// The ways a secret may be printed: as given; percent-decoded (also with "+" read as a blank);
// percent-encoded as a whole, or as Qt writes a query (the separators "!$&'()*+,;=:@/?" kept), each
// with "%20" or "+" for a blank; and JSON-escaped, "/" as given or as "\/", other characters than
// ASCII as given or as "\uXXXX"; an e-mail address also without its "+tag". Hex digits match in
// either case, as every form does. Other spellings (twice encoded, entities, "\u" for any
// character) are read back to one of these before they are compared (`decodedVariants`).
QString jsonEscaped(const QString& text, bool escapeSlash, bool asciiOnly) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'/':
            out += escapeSlash ? QLatin1String("\\/") : QLatin1String("/");
            break;
        default:
            if (u < 0x20 || (asciiOnly && u >= 0x80)) out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return out;
}

// An e-mail address without its "+tag" ("ann+shop@host" is delivered to "ann@host").
QString withoutPlusTag(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0) return address;
    const qsizetype plus = address.left(at).indexOf(QLatin1Char('+'));
    return plus <= 0 ? address : address.left(plus) + address.mid(at);
}

// A secret's encodings that a value of an id's or a token's shape may carry: its UTF-8 bytes in
// hexadecimal, in base64 and in base64url (each with and without padding), and its characters
// back to front. Hexadecimal digits and letters match in either case, as every form does.
QStringList encodedForms(const QString& secret) {
    const QByteArray bytes = secret.toUtf8();
    QStringList forms{QString::fromLatin1(bytes.toHex())};
    for (const auto encoding : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        forms << QString::fromLatin1(bytes.toBase64(encoding));
        forms << QString::fromLatin1(bytes.toBase64(encoding | QByteArray::OmitTrailingEquals));
    }
    QList<uint> ucs4 = secret.toUcs4();
    std::reverse(ucs4.begin(), ucs4.end());
    forms << QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), ucs4.size());
    return forms;
}

// With `encoded`, the secret's encodings too (`encodedForms`).
std::vector<Form> printedForms(const QString& secret, bool encoded) {
    QStringList bases{secret};
    if (secret.contains(QLatin1Char('%'))) bases << QUrl::fromPercentEncoding(secret.toUtf8());
    if (secret.contains(QLatin1Char('+'))) bases << QUrl::fromPercentEncoding(secret.toUtf8().replace('+', ' '));
    if (looksLikeEmail(secret.trimmed())) bases << withoutPlusTag(secret.trimmed());
    QStringList forms;
    for (const QString& base : bases) {
        forms << base;
        forms << QString::fromLatin1(QUrl::toPercentEncoding(base));
        forms << QString::fromLatin1(QUrl::toPercentEncoding(base, "!$&'()*+,;=:@/?"));
        if (base.contains(QLatin1Char(' '))) {
            forms << QString::fromLatin1(QUrl::toPercentEncoding(base, " ").replace(' ', '+'));
            forms << QString::fromLatin1(QUrl::toPercentEncoding(base, "!$&'()*,;=:@/? ").replace(' ', '+'));
        }
        for (const bool slash : {false, true}) {
            for (const bool ascii : {false, true}) forms << jsonEscaped(base, slash, ascii);
        }
    }
    if (encoded) forms << encodedForms(secret);
    std::vector<Form> out;
    for (const QString& form : std::as_const(forms)) {
        // A secret itself spelled with tag characters is known under both readings.
        for (const Tags tags : {Tags::asAscii, Tags::asNothing}) {
            const QString f = comparable(form, tags).text;
            if (f.size() >= kMinSecretChars) {
                Form split = splitForm(f);
                if (std::find(out.begin(), out.end(), split) == out.end()) out.push_back(std::move(split));
            }
            if (!holdsTags(form)) break;
        }
    }
    return out;
}

// A phone number's digits as compared: without a leading "+" or "0"s. Written with or without its
// country code (1 to 3 digits) and with or without the national leading 0, a number is the same.
constexpr qsizetype kMinPhoneDigits = 7;
constexpr qsizetype kMaxCountryCodeDigits = 3;
// No phone number is written with more digits: 15 and a trunk prefix.
constexpr qsizetype kMaxPhoneRunDigits = 17;
QString phoneDigits(QStringView text, Tags tags = Tags::asAscii) {
    QString digits;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, size] = seenAt(text, i, tags);
        if (c != 0 && QChar::category(c) == QChar::Number_DecimalDigit) digits += QChar(char16_t(u'0' + QChar::digitValue(c)));
        i += size;
    }
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0')) ++zeros;
    return digits.mid(zeros);
}

// Two folded units, as the filter sees where a form may start.
inline quint16 pairKey(char16_t a, char16_t b) { return quint16(a * 31u + b); }

// Every form of some known secrets, ready to be searched for: a bit per pair of first units of a
// form's core says whether any core starts so, and the forms starting so, longest core first.
// Phone numbers by their digits: as remembered, and without the first 1 to 3 (a country code).
struct KnownIndex {
    std::vector<Form> forms;
    std::vector<quint64> filter = std::vector<quint64>(65536 / 64, 0);
    QHash<quint16, std::vector<int>> byPair;
    QSet<QString> phones;
    QSet<QString> nationalPhones;
};

struct Secret {
    std::vector<Form> forms;
    QString phone; // the digits when the secret is a phone number
};

// The known secrets are searched in two indexes: the large one of everything known when it was
// last built, built on a worker of its own, and a small one of what was remembered since, built by
// whoever remembers it. Remembering one more secret costs its caller as much as the small index
// holds, never a rebuild of everything.
struct Published {
    std::shared_ptr<const KnownIndex> settled;
    std::shared_ptr<const KnownIndex> recent;
};

struct Registry {
    std::mutex changing;                   // one writer at a time; guards all below but `published`
    QHash<QString, std::shared_ptr<const Secret>> known; // each secret with its forms
    QSet<QString> held;                    // known for the whole session: typed, the account's
    QSet<QString> renewed;                 // of those, the values another replaces (a cookie's)
    std::deque<QString> fromReplies;       // the others, remembered from replies, oldest first
    std::deque<std::pair<quint64, QString>> recent; // remembered after the settled index's snapshot
    quint64 sequence = 0;                  // counts remembered secrets
    std::shared_ptr<const KnownIndex> settled;
    bool rebuildWanted = false;
    bool building = false;
    bool workerStarted = false;
    std::condition_variable wake;
    std::condition_variable settledChanged;
    std::mutex publishing;                 // guards `published` and `released`
    std::shared_ptr<const Published> published;
    // Indexes a logging thread let go of, freed by the worker rather than on that thread.
    std::vector<std::shared_ptr<const Published>> released;
    std::atomic<quint64> generation{0};    // 0 while nothing is known
};

Registry& registry() {
    static auto& r = *new Registry;
    return r;
}

template <typename Secrets>
std::shared_ptr<const KnownIndex> buildIndex(const Secrets& secrets) {
    auto index = std::make_shared<KnownIndex>();
    for (const Secret* secret : secrets) {
        for (const Form& form : secret->forms) index->forms.push_back(form);
        if (secret->phone.isEmpty()) continue;
        index->phones.insert(secret->phone);
        for (qsizetype k = 1; k <= kMaxCountryCodeDigits && secret->phone.size() - k >= kMinPhoneDigits; ++k) {
            index->nationalPhones.insert(secret->phone.mid(k));
        }
    }
    std::sort(index->forms.begin(), index->forms.end(), [](const Form& a, const Form& b) {
        if (a.core.size() != b.core.size()) return a.core.size() > b.core.size();
        return std::tie(a.core, a.lead, a.trail) < std::tie(b.core, b.lead, b.trail);
    });
    index->forms.erase(std::unique(index->forms.begin(), index->forms.end()), index->forms.end());
    for (int i = 0; i < int(index->forms.size()); ++i) {
        const QString& core = index->forms[size_t(i)].core;
        const quint16 key = pairKey(core.at(0).unicode(), core.at(1).unicode());
        index->filter[key >> 6] |= quint64(1) << (key & 63);
        index->byPair[key].push_back(i);
    }
    return index;
}

// The small index of what was remembered since the settled one, published with it. `r.changing`
// held. Returns what was published before, to be let go of once the lock is released.
std::shared_ptr<const Published> publishRecent(Registry& r) {
    std::vector<const Secret*> recent;
    for (const auto& [sequence, secret] : r.recent) {
        const auto it = r.known.constFind(secret);
        if (it != r.known.constEnd()) recent.push_back(it->get());
    }
    std::shared_ptr<const Published> published =
        std::make_shared<Published>(Published{r.settled, recent.empty() ? nullptr : buildIndex(recent)});
    std::lock_guard publish(r.publishing);
    std::swap(r.published, published);
    r.generation.fetch_add(1, std::memory_order_acq_rel);
    return published;
}

// The worker that builds the settled index from everything known, whenever more became known.
void settleLoop(Registry& r) {
    std::unique_lock lock(r.changing);
    for (;;) {
        r.wake.wait(lock, [&r] { return r.rebuildWanted; });
        r.rebuildWanted = false;
        r.building = true;
        // Copied, not shared: a shared table would be copied whole by the next caller that remembers.
        std::vector<std::shared_ptr<const Secret>> snapshot;
        snapshot.reserve(size_t(r.known.size()));
        for (const auto& secret : std::as_const(r.known)) snapshot.push_back(secret);
        const quint64 upTo = r.sequence;
        lock.unlock();
        std::vector<const Secret*> all;
        all.reserve(snapshot.size());
        for (const auto& secret : snapshot) all.push_back(secret.get());
        std::shared_ptr<const KnownIndex> settled = buildIndex(all);
        lock.lock();
        std::swap(r.settled, settled);
        while (!r.recent.empty() && r.recent.front().first <= upTo) r.recent.pop_front();
        std::shared_ptr<const Published> before = publishRecent(r);
        r.building = false;
        lock.unlock();
        r.settledChanged.notify_all();
        // Freeing the index replaced (tens of thousands of forms) holds nobody up.
        std::vector<std::shared_ptr<const Published>> released;
        {
            std::lock_guard publish(r.publishing);
            released.swap(r.released);
        }
        released.clear();
        before.reset();
        settled.reset();
        all.clear();
        snapshot.clear();
        lock.lock();
    }
}

// This thread's view of the known secrets, renewed when they changed.
const Published* currentIndexes(quint64 generation) {
    thread_local quint64 seen = 0;
    thread_local std::shared_ptr<const Published> published;
    if (seen != generation) {
        Registry& r = registry();
        std::lock_guard lock(r.publishing);
        // The last holder of an index the worker replaced hands it to the worker to free.
        if (published && published.use_count() == 1) r.released.push_back(std::move(published));
        published = r.published;
        seen = r.generation.load(std::memory_order_acquire);
    }
    return published.get();
}

// Whether `core` stands at `at` in `text`, both as `comparable` writes them.
bool standsAt(const char16_t* text, qsizetype size, qsizetype at, const QString& core) {
    if (at + core.size() > size) return false;
    const char16_t* f = reinterpret_cast<const char16_t*>(core.utf16());
    for (qsizetype j = 0; j < core.size(); ++j) {
        if (text[at + j] != f[j]) return false;
    }
    return true;
}

// The length of the longest core of a form of `index` standing at `at` of `c`, its ends next to
// it; 0 when none does.
qsizetype formAt(const KnownIndex* index, const Comparable& c, qsizetype at, quint16 key) {
    if (!index || !(index->filter[key >> 6] & (quint64(1) << (key & 63)))) return 0;
    const auto candidates = index->byPair.constFind(key);
    if (candidates == index->byPair.constEnd()) return 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(c.text.utf16());
    for (const int f : *candidates) {
        const Form& form = index->forms[size_t(f)];
        if (standsAt(p, c.text.size(), at, form.core) && edgesStand(c, at, form)) return form.core.size();
    }
    return 0;
}

bool isKnownPhone(const Published& known, const QString& digits) {
    for (const KnownIndex* index : {known.settled.get(), known.recent.get()}) {
        if (!index || index->phones.isEmpty()) continue;
        if (index->phones.contains(digits) || index->nationalPhones.contains(digits)) return true;
        for (qsizetype k = 1; k <= kMaxCountryCodeDigits && digits.size() - k >= kMinPhoneDigits; ++k) {
            if (index->phones.contains(digits.mid(k))) return true;
        }
    }
    return false;
}

bool knowsPhones(const Published& known) {
    return (known.settled && !known.settled->phones.isEmpty()) || (known.recent && !known.recent->phones.isEmpty());
}

// What ends a word: blanks, quotes, angle brackets and backticks. A mask covers the whole word a
// match falls in, so that it does not show where inside a word the secret stood: a password
// "success" typed by the user masks "successfully" whole, never "******fully".
bool isWordBreak(QChar c) {
    return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
           c == QLatin1Char('`');
}

// Where a secret was found in a text: [from, to) in its units, in the order found.
using Spans = std::vector<std::pair<qsizetype, qsizetype>>;

// `text` with each word that one of `spans` falls in replaced by a mask: one for the words and
// blanks a secret spans, one for each of two words next to each other.
QString wordsMasked(const QString& text, const Spans& spans) {
    if (spans.empty()) return text;
    std::vector<bool> hit(size_t(text.size()), false);
    qsizetype covered = 0; // the spans come in order: a word is widened once
    for (auto [from, to] : spans) {
        if (from >= covered) {
            while (from > 0 && !isWordBreak(text.at(from - 1))) --from;
        }
        while (to < text.size() && !isWordBreak(text.at(to))) ++to;
        for (qsizetype k = from; k < to && k < text.size(); ++k) hit[size_t(k)] = true;
        covered = std::max(covered, to);
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!hit[size_t(i)]) {
            out += text.at(i++);
            continue;
        }
        out += LogRedaction::mask;
        while (i < text.size() && hit[size_t(i)]) ++i;
    }
    return out;
}

// Where a form of a known secret stands in `text`, compared as `comparable` writes both, with tag
// characters read as `tags` says. With `firstOnly`, the first only.
Spans formsFound(const Published& known, const QString& text, Tags tags, bool firstOnly) {
    const Comparable c = comparable(text, tags);
    const char16_t* p = reinterpret_cast<const char16_t*>(c.text.utf16());
    const qsizetype size = c.text.size();
    Spans spans;
    // A core may be shorter than a secret (its ends checked on their own).
    for (qsizetype i = 0; i + 2 <= size;) {
        const quint16 key = pairKey(p[i], p[i + 1]);
        const qsizetype matched = std::max(formAt(known.settled.get(), c, i, key), formAt(known.recent.get(), c, i, key));
        if (matched == 0) {
            ++i;
            continue;
        }
        spans.emplace_back(c.start[size_t(i)], c.end[size_t(i + matched - 1)]);
        if (firstOnly) break;
        i += matched;
    }
    return spans;
}

// `text` with every word holding a form of a known secret masked whole (`wordsMasked`), under both
// readings of tag characters. With `found`, only whether one stands there (and `text` as it is).
QString formsMasked(const Published& known, const QString& text, bool* found = nullptr) {
    QString out = text;
    for (const Tags tags : {Tags::asAscii, Tags::asNothing}) {
        if (tags == Tags::asNothing && !holdsTags(out)) break;
        const Spans spans = formsFound(known, out, tags, found != nullptr);
        if (found && !spans.empty()) {
            *found = true;
            return text;
        }
        out = wordsMasked(out, spans);
    }
    return out;
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
// A digit of any script ("٣", "３").
bool anyDigit(char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; }
bool separatesGroups(char32_t c) {
    // The full-width dot, comma and underscore; the full-width hyphen is a dash already.
    return isGroupSeparator(c) || c == 0xFF0E || c == 0xFF0C || c == 0xFF3F || c == 0x3000;
}

// Where the run of digits that starts at `start` ends: digits of any script, with up to three
// spaces, dashes, dots, commas, underscores or parentheses between them ("+44 (0)20 7946-0958",
// "06.12.34.56.78", "4111_1111"), each code point as it reads (`seenAs`: tag digits as digits,
// other default-ignorable code points as nothing, which count as no separator).
qsizetype digitRunEnd(const QString& text, qsizetype start, qsizetype* digits, bool parentheses = true, Tags tags = Tags::asAscii) {
    qsizetype end = start;
    *digits = 0;
    for (qsizetype i = start; i < text.size();) {
        const auto [c, size] = seenAt(text, i, tags);
        if (anyDigit(c)) {
            ++*digits;
            i += size;
            end = i;
            continue;
        }
        qsizetype j = i;
        qsizetype separators = 0;
        while (j < text.size()) {
            const auto [s, sSize] = seenAt(text, j, tags);
            if (s == 0) {
                j += sSize;
            } else if (separators < kMaxGroupSeparators && (separatesGroups(s) || (parentheses && (s == U'(' || s == U')')))) {
                j += sSize;
                ++separators;
            } else {
                break;
            }
        }
        if (j == i || j >= text.size() || !anyDigit(seenAt(text, j, tags).first)) break;
        i = j;
    }
    return end;
}

// Where a run of digits starting somewhere in a text ends, and whether it is masked.
struct DigitRun {
    qsizetype end;
    bool masked;
};

// Where the runs of digits that `judge` (given where the run starts) masks stand in `text`.
template <typename Judge>
Spans digitRunsFound(const QString& text, Judge judge, Tags tags = Tags::asAscii) {
    Spans spans;
    bool afterDigit = false;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, size] = seenAt(text, i, tags);
        if (!anyDigit(c) || afterDigit) {
            afterDigit = anyDigit(c);
            i += size;
            continue;
        }
        const DigitRun run = judge(i);
        if (run.masked) spans.emplace_back(i, run.end);
        // A run ends on a digit.
        afterDigit = true;
        i = std::max(run.end, i + size);
    }
    return spans;
}

// `text` with each run of digits that `judge` masks replaced by the mask.
template <typename Judge>
QString digitRunsMasked(const QString& text, Judge judge) {
    const Spans spans = digitRunsFound(text, judge);
    if (spans.empty()) return text;
    QString out;
    qsizetype done = 0;
    for (const auto& [from, to] : spans) {
        out += QStringView(text).mid(done, from - done);
        out += LogRedaction::mask;
        done = to;
    }
    out += QStringView(text).mid(done);
    return out;
}

// `text` with every word holding a run of digits that is a known phone number, however grouped,
// masked whole, under both readings of tag characters.
QString phonesMasked(const Published& known, const QString& text) {
    QString out = text;
    for (const Tags tags : {Tags::asAscii, Tags::asNothing}) {
        if (tags == Tags::asNothing && !holdsTags(out)) break;
        const QString& in = out;
        out = wordsMasked(in, digitRunsFound(
                                  in,
                                  [&](qsizetype i) {
                                      qsizetype digits = 0;
                                      const qsizetype end = digitRunEnd(in, i, &digits, true, tags);
                                      return DigitRun{end, digits >= kMinPhoneDigits && digits <= kMaxPhoneRunDigits &&
                                                               isKnownPhone(known, phoneDigits(QStringView(in).mid(i, end - i), tags))};
                                  },
                                  tags));
    }
    return out;
}

// What an HTML entity stands for: named (the few that build addresses, keys and codes) or numeric.
std::optional<char32_t> entityValue(QStringView name) {
    if (name.startsWith(u'#')) {
        const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
        bool ok = false;
        const uint value = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || value > 0x10FFFF) return std::nullopt;
        return char32_t(value);
    }
    static const auto& named = *new QHash<QString, char32_t>{
        {QStringLiteral("amp"), U'&'},    {QStringLiteral("lt"), U'<'},     {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'},   {QStringLiteral("apos"), U'\''},  {QStringLiteral("sol"), U'/'},
        {QStringLiteral("bsol"), U'\\'},  {QStringLiteral("plus"), U'+'},   {QStringLiteral("equals"), U'='},
        {QStringLiteral("commat"), U'@'}, {QStringLiteral("colon"), U':'},  {QStringLiteral("percnt"), U'%'},
        {QStringLiteral("num"), U'#'},    {QStringLiteral("quest"), U'?'},  {QStringLiteral("period"), U'.'},
        {QStringLiteral("lowbar"), U'_'}, {QStringLiteral("hyphen"), U'-'}, {QStringLiteral("dash"), U'-'},
        {QStringLiteral("nbsp"), U' '},   {QStringLiteral("semi"), U';'},   {QStringLiteral("excl"), U'!'}};
    const auto it = named.constFind(name.toString().toLower());
    if (it == named.constEnd()) return std::nullopt;
    return *it;
}

// One round of reading a word's escapes back: HTML entities, JSON "\uXXXX" and "\/", then percent.
QString decodedOnce(const QString& word) {
    QString out;
    out.reserve(word.size());
    for (qsizetype i = 0; i < word.size();) {
        const QChar c = word.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype semi = word.indexOf(QLatin1Char(';'), i + 1);
            if (semi > i + 1 && semi - i <= 10) {
                if (const auto value = entityValue(QStringView(word).mid(i + 1, semi - i - 1))) {
                    out += QString::fromUcs4(&*value, 1);
                    i = semi + 1;
                    continue;
                }
            }
        } else if (c == QLatin1Char('\\') && i + 1 < word.size()) {
            const QChar next = word.at(i + 1);
            if ((next == QLatin1Char('u') || next == QLatin1Char('U')) && i + 6 <= word.size()) {
                bool ok = false;
                const uint value = QStringView(word).mid(i + 2, 4).toUInt(&ok, 16);
                if (ok) {
                    out += QChar(char16_t(value));
                    i += 6;
                    continue;
                }
            } else if (next == QLatin1Char('/') || next == QLatin1Char('\\') || next == QLatin1Char('"')) {
                out += next;
                i += 2;
                continue;
            }
        }
        out += c;
        ++i;
    }
    if (out.contains(QLatin1Char('%'))) out = QUrl::fromPercentEncoding(out.toUtf8());
    return out;
}

// A word as it may read once its escapes are read back, as many times as it was escaped (up to a
// few rounds: "%252F" is "/" twice encoded), and an e-mail address without its "+tag".
QStringList decodedVariants(const QString& word) {
    QStringList variants;
    QString current = word;
    for (int round = 0; round < 4; ++round) {
        const QString next = decodedOnce(current);
        if (next == current) break;
        variants << next;
        current = next;
    }
    const QStringList read = QStringList(variants) << word;
    for (const QString& variant : read) {
        if (variant.contains(QLatin1Char('@')) && variant.contains(QLatin1Char('+'))) {
            for (const QString& part : variant.split(QRegularExpression(QStringLiteral("[\\s\"'<>,;:()\\[\\]{}]+")), Qt::SkipEmptyParts)) {
                const QString untagged = withoutPlusTag(part);
                if (untagged != part) variants << untagged;
            }
        }
    }
    return variants;
}

bool mayBeEscaped(QStringView word) {
    const char16_t* p = word.utf16();
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = p[i];
        if (c == u'%' || c == u'\\' || c == u'&' || c == u'+') return true;
    }
    return false;
}

// `text` with every word that, its escapes read back, holds a known secret masked whole.
QString escapedMasked(const Published& known, const QString& text) {
    if (!mayBeEscaped(text)) return text;
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (isWordBreak(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && !isWordBreak(text.at(i))) ++i;
        const QStringView word = QStringView(text).mid(start, i - start);
        if (word.size() < kMinSecretChars || !mayBeEscaped(word)) continue;
        bool found = false;
        for (const QString& variant : decodedVariants(word.toString())) {
            formsMasked(known, variant, &found);
            if (!found && knowsPhones(known) && phonesMasked(known, variant) != variant) found = true;
            if (found) break;
        }
        if (!found) continue;
        out += QStringView(text).mid(done, start - done);
        out += LogRedaction::mask;
        done = i;
    }
    if (done == 0) return text;
    out += QStringView(text).mid(done);
    return out;
}
} // namespace

namespace {
// Remembers `secrets`: `held` for the whole session, else among those from replies, of which the
// oldest are forgotten beyond their bound. A held secret is never forgotten, also when a reply
// handed it out first.
void remember(const QStringList& secrets, bool held) {
    Registry& r = registry();
    std::lock_guard lock(r.changing);
    bool changed = false;
    for (const QString& secret : secrets) {
        if (secret.size() < kMinSecretChars) continue;
        if (r.known.contains(secret)) {
            if (held && !r.held.contains(secret)) {
                r.held.insert(secret);
                const auto it = std::find(r.fromReplies.begin(), r.fromReplies.end(), secret);
                if (it != r.fromReplies.end()) r.fromReplies.erase(it);
                // Held, it is known in its encodings too.
                r.known.insert(secret, std::make_shared<Secret>(Secret{printedForms(secret, true), r.known.value(secret)->phone}));
                r.recent.emplace_back(++r.sequence, secret);
                changed = true;
            }
            continue;
        }
        auto entry = std::make_shared<Secret>(Secret{printedForms(secret, held), {}});
        const QString trimmed = secret.trimmed();
        const QString digits = phoneDigits(trimmed);
        if (digits.size() >= kMinPhoneDigits && (looksLikePhone(trimmed) || asJsonInteger(trimmed) == digits)) entry->phone = digits;
        if (entry->forms.empty()) continue;
        r.known.insert(secret, std::move(entry));
        if (held) r.held.insert(secret);
        else r.fromReplies.push_back(secret);
        r.recent.emplace_back(++r.sequence, secret);
        changed = true;
    }
    if (!changed) return;
    // The settled index still masks the forgotten ones until its next build: more, never less.
    while (qsizetype(r.fromReplies.size()) > LogRedaction::kMaxSecretsFromReplies) {
        r.known.remove(r.fromReplies.front());
        r.fromReplies.pop_front();
    }
    // What was published before holds the same settled index: letting it go frees only a small one.
    (void)publishRecent(r);
    r.rebuildWanted = true;
    if (!r.workerStarted) {
        r.workerStarted = true;
        Platform::startThread(QStringLiteral("log secrets"), [&r] { settleLoop(r); }).detach();
    }
    r.wake.notify_one();
}
} // namespace

void LogRedaction::rememberSecret(const QString& secret) { remember({secret}, true); }

void LogRedaction::rememberSecrets(const QStringList& secrets) { remember(secrets, true); }

void LogRedaction::rememberInstead(const QString& replaced, const QString& secret) {
    {
        Registry& r = registry();
        std::lock_guard lock(r.changing);
        // Only a value remembered so goes, never what the user typed: the index built next leaves
        // it out, and until then it is still masked (more, never less).
        if (replaced != secret && r.renewed.remove(replaced)) {
            r.held.remove(replaced);
            r.known.remove(replaced);
        }
        if (!r.held.contains(secret)) r.renewed.insert(secret);
    }
    remember({secret}, true);
}

void LogRedaction::settleKnownSecrets() {
    Registry& r = registry();
    std::unique_lock lock(r.changing);
    r.settledChanged.wait(lock, [&r] { return !r.rebuildWanted && !r.building; });
}

QString LogRedaction::withoutKnownSecrets(const QString& text) {
    const quint64 generation = registry().generation.load(std::memory_order_acquire);
    if (generation == 0 || text.size() < kMinSecretChars) return text;
    const Published* known = currentIndexes(generation);
    if (!known) return text;
    QString out = formsMasked(*known, text);
    if (knowsPhones(*known)) out = phonesMasked(*known, out);
    return escapedMasked(*known, out);
}

namespace {
bool isSchemeChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// Where the address inside a word starts; -1 when the word holds none.
qsizetype addressStart(const QString& word) {
    const qsizetype separator = word.indexOf(QLatin1String("://"));
    if (separator > 0) {
        qsizetype start = separator;
        while (start > 0 && isSchemeChar(word.at(start - 1))) --start;
        // A scheme starts with a letter.
        while (start < separator && !word.at(start).isLetter()) ++start;
        return start;
    }
    if (separator == 0) return 0;
    // Scheme-relative ("//host/path"), at the word's start or as a value ("url=//host/path").
    const qsizetype relative = word.indexOf(QLatin1String("//"));
    if (relative >= 0 && relative + 2 < word.size() && word.at(relative + 2) != QLatin1Char('/') &&
        (relative == 0 || QStringView(u"=([,").contains(word.at(relative - 1)))) {
        return relative;
    }
    return -1;
}

// A piece of a word between its separators, of letters and digits only, reads as ordinary when it is
// letters alone, digits alone, letters then at most 4 digits (a model, "Kivo480", "Qt6") or at most 4
// digits then at most 3 letters (a measure or an ordinal, "10s", "64kB", "3rd"). Letters and digits
// mixed any other way ("a9f3", "x7Kq2") make a token.
bool isOrdinaryPiece(QStringView piece) {
    qsizetype i = 0;
    const auto run = [&](bool digits) {
        const qsizetype from = i;
        while (i < piece.size() && (isDigit(piece.at(i)) == digits) && (digits || piece.at(i).isLetterOrNumber() || piece.at(i).isMark())) ++i;
        return i - from;
    };
    if (piece.isEmpty()) return true;
    if (isDigit(piece.at(0))) {
        const qsizetype digits = run(true);
        if (i == piece.size()) return true;
        const qsizetype letters = run(false);
        return i == piece.size() && digits <= 4 && letters <= 3;
    }
    run(false);
    if (i == piece.size()) return true;
    const qsizetype digits = run(true);
    return i == piece.size() && digits <= 4;
}

// Whether a word (without the punctuation around it) reads as an ordinary word: pieces that
// `isOrdinaryPiece` accepts, joined by "-", "_", ".", ",", "'", "!", parentheses, "::" or a
// punctuation mark of another script than Latin. Any other character of ASCII — those that build
// addresses, keys, codes and escapes ("%", "&", "=", "@", "/", "\", "+", ":", "#", "?", ";", "$",
// "*", "~", "|", "^", braces, brackets) — makes the word no ordinary word.
bool isOrdinaryWord(QStringView word) {
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i <= word.size(); ++i) {
        if (i < word.size()) {
            const QChar c = word.at(i);
            if (c.isLetterOrNumber() || c.isMark()) continue;
            if (c == QLatin1Char(':')) {
                if (i + 1 >= word.size() || word.at(i + 1) != QLatin1Char(':')) return false;
            } else if (c.unicode() < 0x80 && !QStringView(u"-_.,'!()").contains(c)) {
                return false;
            }
        }
        if (!isOrdinaryPiece(word.mid(pieceStart, i - pieceStart))) return false;
        if (i < word.size() && word.at(i) == QLatin1Char(':')) ++i;
        pieceStart = i + 1;
    }
    return true;
}

// A date as written in logs and replies ("2024-12-16"), and a time of day ("08:30", "08:30:05.120").
const QRegularExpression& datePattern() {
    static const auto& date = *new QRegularExpression(QStringLiteral("^(19|20)[0-9]{2}-[01][0-9]-[0-3][0-9]"));
    return date;
}
bool isTimeOfDay(const QString& word) {
    static const auto& time = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-2]?[0-9]:[0-5][0-9](:[0-5][0-9](\\.[0-9]{1,6})?)?")));
    return time.match(word).hasMatch();
}

// `text` with every run of 7 or more digits, with or without single blanks and "-" between its
// groups, masked: phone numbers, account numbers, card numbers, however grouped. A date is no such run.
QString longNumbersMasked(const QString& text) {
    return digitRunsMasked(text, [&](qsizetype i) {
        if (datePattern().match(QStringView(text).mid(i, 10)).hasMatch() && (i + 10 >= text.size() || !isDigit(text.at(i + 10))))
            return DigitRun{i + 10, false};
        qsizetype digits = 0;
        const qsizetype end = digitRunEnd(text, i, &digits, false);
        return DigitRun{end, digits >= kMinPhoneDigits};
    });
}

// Each piece of `text` between `separators` that is no ordinary word, masked.
QString piecesShown(const QString& text, QStringView separators) {
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separators.contains(text.at(i))) continue;
        const QStringView piece = QStringView(text).mid(start, i - start);
        out += isOrdinaryWord(piece) ? piece.toString() : LogRedaction::mask;
        if (i < text.size()) out += text.at(i);
        start = i + 1;
    }
    return out;
}

// An address in free text as the address rule shows it (`LogRedaction::addressForLog`), each label
// of its host and each segment of its path that is no ordinary word masked.
QString addressShown(const QString& address) {
    const QString logged = LogRedaction::addressForLog(QUrl(address));
    if (logged.isEmpty()) return LogRedaction::mask;
    // What stands before the host: the scheme and "//", "//" alone, or a scheme without "//" ("mailto:").
    const qsizetype rest = readAddress(logged).hostStart;
    return logged.left(rest) + piecesShown(logged.mid(rest), u"/.:");
}

// What this process names of its own: a path in the home folder (written "~/") or a device node,
// each piece an ordinary word; the protocol "HTTP/1.1"; a host and its port; an X display's name.
// None for other words.
std::optional<QString> ownNameShown(const QString& word) {
    static const auto& protocol = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("HTTP/[0-9](\\.[0-9])?")));
    if (protocol.match(word).hasMatch()) return word;
    static const auto& hostPort = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+:[0-9]{1,5}")));
    if (hostPort.match(word).hasMatch()) return piecesShown(word, u".:");
    // An X display's name as Xlib writes it (":99", ":0.0", "unix:1"): a number of the session's.
    static const auto& display = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("(unix|localhost)?:[0-9]{1,5}(\\.[0-9]{1,3})?")));
    if (display.match(word).hasMatch()) return word;
    for (const QLatin1StringView prefix : {QLatin1StringView("~/"), QLatin1StringView("/dev/")}) {
        if (!word.startsWith(prefix) || word.contains(QLatin1String("//"))) continue;
        return prefix + piecesShown(word.mid(prefix.size()), u"/");
    }
    return std::nullopt;
}

// One word of free text, as the rule shows it.
QString wordShown(const QString& word) {
    // The punctuation around a word is the sentence's.
    qsizetype begin = 0;
    qsizetype end = word.size();
    while (begin < end && QStringView(u"([{").contains(word.at(begin))) ++begin;
    while (end > begin && QStringView(u".,;:!?)]}").contains(word.at(end - 1))) --end;
    QString core = word.mid(begin, end - begin);
    // Unseen characters join nothing: "a\u200B9f3" is the token "a9f3". A tag character reads as
    // the ASCII character it stands for, and is judged and written so.
    const QString seen = LogRedaction::seenText(core);
    if (core.isEmpty() || (!seen.isEmpty() && (isOrdinaryWord(seen) || isTimeOfDay(seen)))) return LogRedaction::writtenAsRead(word);
    if (const auto own = ownNameShown(core)) return word.left(begin) + *own + word.mid(end);
    // An address inside JSON text may have every "/" written "\/".
    const bool escaped = core.contains(QLatin1String("\\/"));
    if (escaped) core.replace(QLatin1String("\\/"), QLatin1String("/"));
    const qsizetype start = addressStart(core);
    QString shown;
    if (start < 0) {
        shown = LogRedaction::mask;
    } else {
        // What leads up to the address: a name and "=", or an opening bracket ("url=https://…").
        const QString before = core.left(start);
        QStringView name(before);
        while (!name.isEmpty() && QStringView(u"=([,").contains(name.back())) name.chop(1);
        shown = (isOrdinaryWord(name) ? before : LogRedaction::mask) + addressShown(core.mid(start));
        if (escaped) shown.replace(QLatin1String("/"), QLatin1String("\\/"));
    }
    return word.left(begin) + shown + word.mid(end);
}

// The free-text rule over a text whose known secrets are already masked.
QString freeTextShown(const QString& text) {
    const QString numbersMasked = longNumbersMasked(text);
    QString out;
    out.reserve(numbersMasked.size());
    for (qsizetype i = 0; i < numbersMasked.size();) {
        if (isWordBreak(numbersMasked.at(i))) {
            out += numbersMasked.at(i++);
            continue;
        }
        const qsizetype start = i;
        while (i < numbersMasked.size() && !isWordBreak(numbersMasked.at(i))) ++i;
        out += wordShown(numbersMasked.mid(start, i - start));
    }
    return out;
}
} // namespace

QString LogRedaction::scrubText(const QString& text) { return freeTextShown(withoutKnownSecrets(text)); }

namespace {
// The products the maker sells, as the backend names them.
// An array's items are shown up to this many.
constexpr qsizetype kMaxShownItems = 20;

QString described(QLatin1StringView kind, qsizetype length, QLatin1StringView unit = QLatin1StringView("character")) {
    return QStringLiteral("<%1, %2 %3%4>").arg(kind).arg(length).arg(unit).arg(length == 1 ? QString() : QStringLiteral("s"));
}

// A value as its kind and length. A flag or an absent value tells nothing more than its kind.
QJsonValue kindAndLength(const QJsonValue& value) {
    if (value.isString()) return described(QLatin1StringView("text"), LogRedaction::characters(value.toString()));
    if (value.isDouble()) return described(QLatin1StringView("number"), numberText(value).size());
    if (value.isArray()) return described(QLatin1StringView("array"), value.toArray().size(), QLatin1StringView("item"));
    if (value.isObject()) return described(QLatin1StringView("object"), value.toObject().size(), QLatin1StringView("key"));
    return value;
}

// A whole number of at most `digits` digits, as JSON gives it.
bool isWholeNumber(const QJsonValue& value, int digits) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < std::pow(10.0, digits);
}

bool matches(const QRegularExpression& pattern, const QString& text) { return pattern.match(text).hasMatch(); }

// A version: at most 4 numbers joined by dots, optionally after a "v", of at most `digits` digits in all.
bool isVersion(const QString& text, int digits) {
    static const auto& form = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[vV]?[0-9]+(\\.[0-9]+){0,3}")));
    if (!matches(form, text)) return false;
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) <= digits;
}

// A language tag of a real tag's form: a language, then optionally a script that Unicode lists
// and a region that exists, each in its own case ("en", "zh-Hans", "pt_BR", "es-419", "zh_CN").
bool isLanguageTag(const QString& text) {
    static const auto& form = *new QRegularExpression(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z]{2,3}(?:[-_]([A-Z][a-z]{3}))?(?:[-_]([A-Z]{2}|[0-9]{3}))?")));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return false;
    if (m.hasCaptured(1) && QLocale::codeToScript(m.capturedView(1)) == QLocale::AnyScript) return false;
    if (m.hasCaptured(2) && QLocale::codeToTerritory(m.capturedView(2)) == QLocale::AnyTerritory) return false;
    return true;
}

bool isDate(const QString& text) {
    static const auto& form = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral(
        "(19|20)[0-9]{2}-[01][0-9]-[0-3][0-9]([ T][0-2][0-9]:[0-5][0-9](:[0-5][0-9](\\.[0-9]{1,6})?)?(Z|[+-][0-9]{2}:?[0-9]{2})?)?")));
    return matches(form, text);
}

// A value of `rule`'s shape, as a log line shows it; none when the value has another shape.
std::optional<QJsonValue> inShape(const QJsonValue& value, const KeyRule& rule) {
    if (value.isBool() || value.isNull() || value.isUndefined()) return value;
    const QString text = value.toString();
    const auto digitsOnly = [&](bool sign) {
        static const auto& number = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+")));
        return value.isString() && matches(number, text) && (sign || !text.startsWith(QLatin1Char('-'))) &&
               text.size() - (text.startsWith(QLatin1Char('-')) ? 1 : 0) <= rule.digits;
    };
    switch (rule.shape) {
    case Shape::text: return std::nullopt;
    case Shape::integer:
        if (isWholeNumber(value, rule.digits) || digitsOnly(true)) return value;
        return std::nullopt;
    case Shape::size:
        if (isWholeNumber(value, rule.digits) && value.toDouble() >= 0) return value;
        return std::nullopt;
    case Shape::version:
        if (isWholeNumber(value, rule.digits) && value.toDouble() >= 0) return value;
        // A version written as a number ("firmwareVersion":2.5).
        if (value.isDouble() && value.toDouble() >= 0 && isVersion(numberText(value), rule.digits)) return value;
        if (value.isString() && isVersion(text, rule.digits)) return value;
        return std::nullopt;
    case Shape::language:
        if (value.isString() && isLanguageTag(text)) return value;
        return std::nullopt;
    case Shape::date:
        if (value.isString() && isDate(text)) return value;
        if (value.isDouble() && std::isfinite(value.toDouble()) && std::fabs(value.toDouble()) < 1e13) {
            // A time as seconds or milliseconds since 1970, shown as the time it is: its digits never show.
            const double d = value.toDouble();
            const qint64 ms = d >= 1e11 ? qint64(d) : qint64(d) * 1000;
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
            if (d >= 0 && t.date().year() >= 2000 && t.date().year() < 2100) return QStringLiteral("<time %1>").arg(t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        }
        return std::nullopt;
    case Shape::region: {
        static const auto& letters = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2}")));
        if (value.isString() && matches(letters, text)) return value;
        return std::nullopt;
    }
    case Shape::product:
        if (value.isString() && isProductName(text))
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

// The rule of a value under no key the application reads, or inside a record: its kind and length.
constexpr KeyRule kTextRule{"", Shape::text, 0};

// What a log line shows of a reply or of parameters. `credentialsMasked`: a parameter naming a
// credential or an account identifier shows the mask.
QJsonValue shapeOf(const QJsonValue& value, const KeyRule& rule, const QStringList& secrets, bool credentialsMasked) {
    if (value.isObject()) {
        if (rule.shape != Shape::text) return kindAndLength(value);
        const QJsonObject o = value.toObject();
        QJsonObject out;
        qsizetype others = 0;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const KeyRule* read = ruleOf(it.key());
            if (!read) {
                ++others;
            } else if (credentialsMasked && isParameterKey(it.key())) {
                out.insert(it.key(), LogRedaction::mask);
            } else {
                out.insert(it.key(), shapeOf(it.value(), *read, secrets, credentialsMasked));
            }
        }
        if (others > 0) out.insert(QStringLiteral("<%1 other key%2>").arg(others).arg(others == 1 ? QString() : QStringLiteral("s")), QJsonValue());
        return out;
    }
    if (value.isArray()) {
        if (rule.shape != Shape::text) return kindAndLength(value);
        const QJsonArray a = value.toArray();
        QJsonArray out;
        for (qsizetype i = 0; i < a.size() && i < kMaxShownItems; ++i) out.append(shapeOf(a.at(i), rule, secrets, credentialsMasked));
        if (a.size() > kMaxShownItems) out.append(QStringLiteral("<%1 more items>").arg(a.size() - kMaxShownItems));
        return out;
    }
    const std::optional<QJsonValue> shown = inShape(value, rule);
    if (!shown) return kindAndLength(value);
    // A value in shape may still be the echo of what the request sent.
    if (value.isDouble() && isSecretNumber(value, secrets)) return LogRedaction::mask;
    if (value.isString() && LogRedaction::withoutSecrets(value.toString(), secrets) != value.toString()) return LogRedaction::mask;
    return *shown;
}

QString compactJson(const QJsonValue& value) {
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}
} // namespace

std::optional<QString> LogRedaction::maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;
    QJsonValue value = shapeOf(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), kTextRule, knownSecrets, false);
    if (doc.isObject()) {
        QJsonObject o = value.toObject();
        // The envelope's "code" is the backend's status, which the line is there to show, not an echo.
        const QJsonValue status = doc.object().value(QStringLiteral("code"));
        if (status.isDouble() && inShape(status, *ruleOf(QStringLiteral("code")))) o.insert(QStringLiteral("code"), status);
        if (maskResult && o.contains(QStringLiteral("result")) && !o.value(QStringLiteral("result")).isNull()) {
            o.insert(QStringLiteral("result"), mask);
        }
        value = o;
    }
    return compactJson(value);
}

QString LogRedaction::parametersForLog(const QJsonValue& parameters) {
    const QJsonValue shown = shapeOf(parameters, kTextRule, {}, true);
    if (shown.isArray() || shown.isObject()) return compactJson(shown);
    return kindAndLength(parameters).toVariant().toString();
}

QString LogRedaction::valueForLog(const QString& key, const QJsonValue& value) {
    const KeyRule* rule = ruleOf(key);
    const QJsonValue shown = shapeOf(value, rule ? *rule : kTextRule, {}, false);
    if (shown.isString()) return shown.toString();
    if (shown.isObject() || shown.isArray()) return compactJson(shown);
    if (shown.isDouble()) return numberText(shown);
    if (shown.isBool()) return shown.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
}

QString LogRedaction::backendNumber(qint64 number) {
    const QString text = QString::number(number);
    return inShape(QJsonValue(text), *ruleOf(QStringLiteral("code"))) ? text : described(QLatin1StringView("number"), text.size());
}

QString LogRedaction::textShape(const QString& text, QLatin1StringView kind) { return described(kind, characters(text)); }

QString LogRedaction::printedLine(const QString& program, const QString& line) {
    return program + QStringLiteral(": ") + textShape(line, QLatin1StringView("line"));
}

QString LogRedaction::backendMessage(const QString& message) { return textShape(message); }

namespace {
void collectFromAddress(const QString& text, QStringList& out) {
    const WrittenAddress address = readAddress(text);
    const QString userInfo = address.userInfo();
    if (!userInfo.isEmpty()) {
        out << userInfo;
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        if (colon >= 0) out << userInfo.left(colon) << userInfo.mid(colon + 1);
    }
    if (address.tail < 0) return;
    const QStringList items = text.mid(address.tail + 1).split(QRegularExpression(QStringLiteral("[?#&;]")), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.left(equals).toUtf8().replace('+', ' '));
        const QString value = equals < 0 ? item : item.mid(equals + 1);
        if (value.isEmpty()) continue;
        const bool named = !key.isEmpty() && (isParameterKey(key) || replyKeyKind(key) == KeyKind::credential);
        if (named || !readsAsOrdinary(QUrl::fromPercentEncoding(value.toUtf8()))) out << value;
    }
}

// Every address standing in a text: a word from its scheme ("https://...") or from a leading "//".
void collectAddressesIn(const QString& text, QStringList& out) {
    if (!text.contains(QLatin1String("//"))) return;
    for (QString word : text.split(QRegularExpression(QStringLiteral("[\\s'\"<>`]+")), Qt::SkipEmptyParts)) {
        word.replace(QLatin1String("\\/"), QLatin1String("/"));
        const qsizetype start = addressStart(word);
        if (start >= 0) collectFromAddress(word.mid(start), out);
    }
}

void collectFromReply(const QJsonValue& value, const QString& key, QStringList& out) {
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) collectFromReply(it.value(), it.key(), out);
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) collectFromReply(v, key, out);
    } else if (value.isString()) {
        const QString text = value.toString();
        const KeyKind kind = key.isEmpty() ? KeyKind::none : replyKeyKind(key);
        const QString trimmed = text.trimmed();
        if (kind == KeyKind::credential) out << text;
        else if ((kind == KeyKind::account || looksLikeEmail(trimmed) || looksLikePhone(trimmed)) && !readsAsOrdinary(trimmed)) out << trimmed;
        collectAddressesIn(text, out);
    } else if (value.isDouble() && !key.isEmpty() && replyKeyKind(key) != KeyKind::none) {
        // A phone number or an identifier sent as a number.
        const QString text = numberText(value);
        if (!readsAsOrdinary(text)) out << text;
    }
}
} // namespace

void LogRedaction::rememberReply(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return;
    QStringList secrets;
    collectFromReply(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), QString(), secrets);
    remember(secrets, false);
}

QString LogRedaction::qtMessage(QtMsgType type, const char* category, const QString& message) {
    static constexpr const char* levels[] = {"debug", "warning", "critical", "fatal", "info"};
    const int level = int(type);
    QString line = QStringLiteral("Qt ") + QLatin1StringView(level >= 0 && level < 5 ? levels[level] : "message");
    // A category is a name in the code ("qt.network.ssl"); the default one says nothing.
    static const auto& name = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,64}")));
    const QString categoryName = category ? QString::fromLatin1(category) : QString();
    if (!categoryName.isEmpty() && categoryName != QLatin1String("default") && name.match(categoryName).hasMatch()) {
        line += QLatin1Char(' ') + categoryName;
    }
    line += QStringLiteral(": ");
    // Qt's messages start with the function that says them ("QWidget::setLayout: ..."), fixed in
    // its code: it stays, and tells where to look.
    static const auto& function = *new QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}(::[A-Za-z_~][A-Za-z0-9_]{0,63}){1,3}(\\(\\))?:"));
    const QRegularExpressionMatch m = function.match(message);
    if (m.hasMatch()) line += m.captured(0) + QLatin1Char(' ');
    return line + textShape(message, QLatin1StringView("message"));
}

QString LogRedaction::handedOutAddress(const QUrl& handedOut) {
    // Its host, port and path as the one reader finds them, never what Qt took for them.
    const QUrl url(readAddress(handedOut.toString(QUrl::FullyEncoded)).shown());
    if (!handedOut.isValid() || !url.isValid() || url.host().isEmpty())
        return textShape(handedOut.toString(QUrl::FullyEncoded), QLatin1StringView("address"));
    // A web page's scheme says what is fetched; any other may be anything the backend wrote
    // ("ada.lovelace-4479460958123"): its kind and length.
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    QString shown = (web ? scheme : textShape(url.scheme(), QLatin1StringView("scheme"))) + QStringLiteral("://");
    // A host label that is no ordinary word (a token, an account's number) is masked.
    const QStringList labels = url.host(QUrl::FullyEncoded).split(QLatin1Char('.'));
    QStringList hostShown;
    for (const QString& label : labels) hostShown << (isOrdinaryWord(label) && longNumbersMasked(label) == label ? label : mask);
    shown += hostShown.join(QLatin1Char('.'));
    if (url.port() >= 0) shown += QLatin1Char(':') + QString::number(url.port());
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty()) return shown;
    shown += QStringLiteral("/<%1 segment%2>").arg(segments.size()).arg(segments.size() == 1 ? QString() : QStringLiteral("s"));
    // The last segment's extension says what is fetched ("deb", "bin", "pdf"): letters and at most two digits.
    const QString last = segments.last();
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    static const auto& extension = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{1,5}[0-9]{0,2}")));
    if (dot > 0 && extension.match(last.mid(dot + 1)).hasMatch()) shown += last.mid(dot);
    return shown;
}

QString LogRedaction::printedOutput(const QString& program, const QString& line) {
    if (!program.isEmpty()) return printedLine(program, line);
    return scrubText(homeShortened(line));
}

QString LogRedaction::homeShortened(const QString& text) {
    static const auto& home = *new QString(QDir::homePath());
    if (home.size() < 2 || !text.contains(home)) return text;
    QString out = text;
    // Only where the home folder stands whole: "/home/ann/x" and "/home/ann", not "/home/anna".
    for (qsizetype at = out.indexOf(home); at >= 0; at = out.indexOf(home, at + 1)) {
        const qsizetype end = at + home.size();
        const QChar before = at == 0 ? QChar(u' ') : out.at(at - 1);
        const bool startsAPath = !before.isLetterOrNumber() && !QStringView(u"/.-_~%").contains(before);
        const bool whole = (end == out.size() || !out.at(end).isLetterOrNumber()) && startsAPath;
        if (!whole) continue;
        out.replace(at, home.size(), QStringLiteral("~"));
    }
    return out;
}

QString LogRedaction::forRunLog(const QString& line) { return homeShortened(withoutKnownSecrets(line)); }

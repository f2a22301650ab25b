#include "Stability/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Key names as lower case; a key matches whatever its case.
const QSet<QString>& parameterKeys() {
    // Credentials, and the account identifiers (e-mail address, phone number) a sign-in names.
    static const QSet<QString> keys{QStringLiteral("password"), QStringLiteral("code"), QStringLiteral("secretkey"),
                                    QStringLiteral("token"),    QStringLiteral("account"), QStringLiteral("email"),
                                    QStringLiteral("phone"),    QStringLiteral("mobile")};
    return keys;
}

// What a reply key names: a credential, an account identifier, or neither. In replies "code" is
// the envelope's status, not a secret.
enum class KeyKind { none, credential, account };

// Words that name a secret wherever they stand in a key, read without case and without "-", "_",
// "." and blanks ("accessToken", "Authorization", "X-Amz-Signature", "x-api-key", "private_key",
// "clientSecret", "sessionId", "userEmail", "phoneNumber").
const QStringList& credentialParts() {
    static const QStringList words{QStringLiteral("token"),     QStringLiteral("password"),   QStringLiteral("passwd"),
                                   QStringLiteral("secret"),    QStringLiteral("session"),    QStringLiteral("auth"),
                                   QStringLiteral("signature"), QStringLiteral("credential"), QStringLiteral("cookie"),
                                   QStringLiteral("accesskey"), QStringLiteral("apikey"),     QStringLiteral("privatekey"),
                                   QStringLiteral("bearer"),    QStringLiteral("jwt"),        QStringLiteral("passphrase"),
                                   QStringLiteral("pincode")};
    return words;
}
const QStringList& accountParts() {
    static const QStringList words{QStringLiteral("account"), QStringLiteral("email"), QStringLiteral("phone"),
                                   QStringLiteral("mobile")};
    return words;
}
// Short names, matched only as whole words of a key ("pin", "userPin", "PIN_code", "otp-code"), so
// that "shipping", "ping" or "mapping" stay.
const QSet<QString>& credentialWords() {
    static const QSet<QString> words{QStringLiteral("sig"), QStringLiteral("pwd"),  QStringLiteral("pin"),
                                     QStringLiteral("otp"), QStringLiteral("totp"), QStringLiteral("hotp")};
    return words;
}
const QSet<QString>& accountWords() {
    static const QSet<QString> words{QStringLiteral("mail"), QStringLiteral("tel")};
    return words;
}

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
    for (const QString& part : credentialParts()) {
        if (joined.contains(part)) return KeyKind::credential;
    }
    const QStringList words = keyWords(key);
    for (const QString& word : words) {
        if (credentialWords().contains(word)) return KeyKind::credential;
    }
    for (const QString& part : accountParts()) {
        if (joined.contains(part)) return KeyKind::account;
    }
    for (const QString& word : words) {
        if (accountWords().contains(word)) return KeyKind::account;
    }
    return KeyKind::none;
}

bool isParameterKey(const QString& key) { return parameterKeys().contains(key.toLower()); }

bool isReplyKey(const QString& key) { return replyKeyKind(key) != KeyKind::none; }

// A key of a query in free text names a secret when a request's or a reply's key would.
bool isSecretParameterName(const QString& key) { return isParameterKey(key) || isReplyKey(key); }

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

constexpr qsizetype kMinSecretChars = LogRedaction::kMinSecretChars;

// A number as the logged body writes it.
QString numberText(const QJsonValue& number) {
    const QByteArray json = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// A secret written as a decimal integer, as a JSON number of the same value is written: without a
// "+" and without leading zeros ("0482913" sent as text comes back as 482913).
QString asJsonInteger(const QString& secret) {
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)0*([0-9]+)")));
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

// A key that masking changed, made different from every key of the object (the original ones
// and those already written), so that no entry is lost: "******", "****** 2", ...
QString freeKey(const QString& key, const QJsonObject& original, const QJsonObject& written) {
    QString candidate = key;
    for (int n = 2; original.contains(candidate) || written.contains(candidate); ++n) candidate = key + QStringLiteral(" %1").arg(n);
    return candidate;
}

// `addresses`: the text values' addresses are shown as `LogRedaction::addressForLog` shows them.
template <typename IsSecretKey>
QJsonValue maskKeys(const QJsonValue& value, const IsSecretKey& isSecret, const QStringList& knownSecrets, bool addresses) {
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        QJsonObject out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue masked = isSecret(it.key()) ? QJsonValue(LogRedaction::mask) : maskKeys(it.value(), isSecret, knownSecrets, addresses);
            const QString key = LogRedaction::withoutSecrets(it.key(), knownSecrets);
            out.insert(key == it.key() ? key : freeKey(key, o, out), masked);
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) a[i] = maskKeys(a.at(i), isSecret, knownSecrets, addresses);
        return a;
    }
    if (value.isString() && addresses) {
        // An account identifier is masked whatever key it stands under ("login", "contact").
        const QString text = value.toString().trimmed();
        if (looksLikeEmail(text) || looksLikePhone(text)) return LogRedaction::mask;
        return LogRedaction::backendMessage(value.toString(), knownSecrets);
    }
    if (knownSecrets.isEmpty()) return value;
    if (value.isString()) return LogRedaction::withoutSecrets(value.toString(), knownSecrets);
    if (value.isDouble() && isSecretNumber(value, knownSecrets)) return LogRedaction::mask;
    return value;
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

QJsonValue LogRedaction::maskParameters(const QJsonValue& parameters) { return maskKeys(parameters, isParameterKey, {}, false); }

QStringList LogRedaction::secretValues(const QJsonValue& parameters) {
    QStringList out;
    collectSecrets(parameters, out);
    out.removeDuplicates();
    return out;
}

QString LogRedaction::addressForLog(const QUrl& url) {
    // Read on the address as written, not on Qt's split of it: a user-info Qt does not recognise
    // ("https:alice:pw@host", "alice:pw@host", a raw "/", "?" or "#" in the password) lands in what
    // Qt takes for the host and port, the path, the query or the fragment ("https://alice:2024/pw@host"
    // reads as host "alice", port 2024). So wherever an "@" stands, nothing up to the last one is
    // logged. Percent-encoded ("%40") it separates nothing and stays. An address Qt cannot read at
    // all shows nothing of itself.
    QString text = url.toString(QUrl::FullyEncoded);
    // Qt's query or fragment starts at the first raw "?" or "#": neither stands raw before it (Qt
    // writes them as "%3F" and "%23" anywhere else).
    const qsizetype tail = firstQueryOrFragment(text);
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString scheme = url.scheme();
        const qsizetype schemeEnd = scheme.isEmpty() ? 0 : scheme.size() + 1;
        qsizetype start = schemeEnd;
        while (start < text.size() && text.at(start) == QLatin1Char('/')) ++start;
        // Without "//" after it, a scheme that names no host may be the user name itself
        // ("alice:pw@host" reads as the scheme "alice"): it goes with the rest.
        static const QSet<QString> hostSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                               QStringLiteral("ws"),   QStringLiteral("wss"),   QStringLiteral("mailto")};
        const bool keepScheme = scheme.isEmpty() || start - schemeEnd >= 2 || hostSchemes.contains(scheme.toLower());
        const QString prefix = keepScheme ? text.left(start) : QString();
        // An "@" after the first "?" or "#" is either the query's or fragment's own text, so what
        // follows it is theirs, or it ends a user-info whose password holds that "?" or "#", so what
        // stands before it is a secret. Neither reading can be ruled out: only the scheme is shown,
        // and the mask says that the rest was withheld.
        if (tail >= 0 && at > tail) return excerpt(prefix + mask);
        text = prefix + text.mid(at + 1);
    }
    // The query and fragment never reach the line.
    const qsizetype end = firstQueryOrFragment(text);
    if (end >= 0) text.truncate(end);
    return excerpt(text);
}

std::optional<QString> LogRedaction::maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return std::nullopt;
    QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    value = maskKeys(value, isReplyKey, knownSecrets, true);
    // The envelope's "code" is the backend's status, which the line is there to show, not an echo.
    const QJsonValue status = doc.isObject() ? doc.object().value(QStringLiteral("code")) : QJsonValue();
    if (status.isDouble() && value.toObject().contains(QStringLiteral("code"))) {
        QJsonObject o = value.toObject();
        o.insert(QStringLiteral("code"), status);
        value = o;
    }
    if (maskResult && value.isObject()) {
        QJsonObject o = value.toObject();
        if (o.contains(QStringLiteral("result")) && !o.value(QStringLiteral("result")).isNull()) {
            o.insert(QStringLiteral("result"), mask);
        }
        value = o;
    }
    const QJsonDocument out = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
}

QString LogRedaction::scrub(QString text, const QUrl& url) {
    const QString shown = addressForLog(url);
    for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(),
                                url.toString(QUrl::RemovePassword), url.toString(QUrl::RemovePassword | QUrl::FullyEncoded)}) {
        if (!form.isEmpty()) text.replace(form, shown);
    }
    // Whatever form the text used, the user-info, the query and each of its values do not survive.
    QStringList parts{url.userName(QUrl::FullyEncoded), url.password(QUrl::FullyEncoded), url.userName(), url.password(),
                      url.query(QUrl::FullyEncoded), url.query(), url.fragment(QUrl::FullyEncoded), url.fragment()};
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) parts << item.second;
    // The longest first, so that a value inside a longer part does not break that part's match.
    std::sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& part : parts) {
        if (part.size() >= kMinSecretChars) text.replace(part, mask);
    }
    return scrubText(text);
}

namespace {
bool isWordBreak(QChar c) {
    return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
           c == QLatin1Char('`');
}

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
    // A user-info written without "//": "user:password@host", or "user@host/path".
    const qsizetype at = word.lastIndexOf(QLatin1Char('@'));
    if (at > 0 && word.lastIndexOf(QLatin1Char(':'), at) >= 0) return 0;
    if (at > 0 && word.indexOf(QLatin1Char('/'), at) > at + 1) return 0;
    // A path, or a host with a path, with a query or fragment ("/apis/x?secretKey=...", "host/path?token=...").
    const qsizetype tail = firstQueryOrFragment(word);
    if (tail > 0 && tail + 1 < word.size() && word.lastIndexOf(QLatin1Char('/'), tail) >= 0) return 0;
    return -1;
}

// A word with a query that is no address ("host?token=..."): the values of the parameters whose
// key names a secret are masked.
QString withSecretParametersMasked(const QString& word) {
    const qsizetype query = word.indexOf(QLatin1Char('?'));
    if (query < 0) return word;
    QString out = word.left(query + 1);
    qsizetype from = query + 1;
    while (from <= word.size()) {
        qsizetype end = from;
        while (end < word.size() && !QStringView(u"&;?#").contains(word.at(end))) ++end;
        const QStringView item = QStringView(word).mid(from, end - from);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals > 0 && equals + 1 < item.size() &&
            isSecretParameterName(QUrl::fromPercentEncoding(item.left(equals).toUtf8()))) {
            out += item.left(equals + 1);
            out += LogRedaction::mask;
        } else {
            out += item;
        }
        if (end < word.size()) out += word.at(end);
        from = end + 1;
    }
    return out;
}

// The address rule over a free text (known secrets already masked).
QString addressesShown(const QString& text) {
    if (!text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char('?')) && !text.contains(QLatin1Char('#'))) return text;
    // Plain scanning, no regular expression: this runs over printed output as it comes.
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (isWordBreak(text.at(i))) {
            ++i;
            continue;
        }
        // A word: what stands between blanks, quotes and angle brackets, as an address in a line does.
        const qsizetype wordStart = i;
        while (i < text.size() && !isWordBreak(text.at(i))) ++i;
        QString word = text.mid(wordStart, i - wordStart);
        // An address inside JSON text may have every "/" written "\/".
        const bool escaped = word.contains(QLatin1String("\\/"));
        if (escaped) word.replace(QLatin1String("\\/"), QLatin1String("/"));
        const qsizetype start = addressStart(word);
        QString shown;
        if (start < 0) {
            shown = withSecretParametersMasked(word);
            if (shown == word) continue;
        } else {
            // Nothing of an address without "@", "?" or "#" is withheld: it stays as written.
            const QString address = word.mid(start);
            if (!address.contains(QLatin1Char('@')) && firstQueryOrFragment(address) < 0) continue;
            const QString logged = LogRedaction::addressForLog(QUrl(address));
            shown = word.left(start) + (logged.isEmpty() ? LogRedaction::mask : logged);
        }
        if (escaped) shown.replace(QLatin1String("/"), QLatin1String("\\/"));
        out += QStringView(text).mid(done, wordStart - done);
        out += shown;
        done = i;
    }
    if (done == 0) return text;
    out += QStringView(text).mid(done);
    return out;
}
} // namespace

QString LogRedaction::scrubText(const QString& text) { return addressesShown(withoutKnownSecrets(text)); }

QString LogRedaction::withoutSecrets(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        if (secret.size() >= kMinSecretChars) text.replace(secret, mask, Qt::CaseInsensitive);
    }
    return text;
}

QString LogRedaction::backendMessage(const QString& message, const QStringList& secrets) {
    return scrubText(withoutSecrets(message, secrets));
}

QString LogRedaction::excerpt(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    return text.left(maxChars) + QStringLiteral("…(%1 characters)").arg(text.size());
}

namespace {
// Case is ignored the way Unicode folds it, one UTF-16 unit at a time.
inline char16_t folded(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

// The ways a secret may be printed: as given; percent-decoded (also with "+" read as a blank);
// percent-encoded as a whole, or as Qt writes a query (the separators "!$&'()*+,;=:@/?" kept), each
// with "%20" or "+" for a blank; and JSON-escaped, "/" as given or as "\/", other characters than
// ASCII as given or as "\uXXXX". Hex digits match in either case, as every form does.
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

QStringList printedForms(const QString& secret) {
    QStringList bases{secret};
    if (secret.contains(QLatin1Char('%'))) bases << QUrl::fromPercentEncoding(secret.toUtf8());
    if (secret.contains(QLatin1Char('+'))) bases << QUrl::fromPercentEncoding(secret.toUtf8().replace('+', ' '));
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
    QStringList out;
    for (const QString& form : std::as_const(forms)) {
        if (form.size() < kMinSecretChars) continue;
        QString f;
        f.reserve(form.size());
        for (const QChar c : form) f += QChar(folded(c.unicode()));
        out << f;
    }
    out.removeDuplicates();
    return out;
}

// Two folded units, as the filter sees where a form may start.
inline quint16 pairKey(char16_t a, char16_t b) { return quint16(a * 31u + b); }

// Every form of every known secret, ready to be searched for: a bit per pair of first units says
// whether any form starts so, and the forms starting so, longest first.
struct KnownIndex {
    std::vector<QString> forms;
    std::vector<quint64> filter = std::vector<quint64>(65536 / 64, 0);
    QHash<quint16, std::vector<int>> byPair;
};

struct Registry {
    std::mutex changing;                   // one writer at a time
    QHash<QString, QStringList> formsOf;   // each secret with its printed forms
    std::deque<QString> order;             // the secrets, oldest first
    std::mutex publishing;                 // guards `index`
    std::shared_ptr<const KnownIndex> index;
    std::atomic<quint64> generation{0};    // 0 while nothing is known
};

Registry& registry() {
    static auto* r = new Registry; // lives to the end of the process: lines are logged during shutdown
    return *r;
}

std::shared_ptr<const KnownIndex> buildIndex(const QHash<QString, QStringList>& formsOf) {
    auto index = std::make_shared<KnownIndex>();
    for (const QStringList& forms : formsOf) {
        for (const QString& form : forms) index->forms.push_back(form);
    }
    std::sort(index->forms.begin(), index->forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    index->forms.erase(std::unique(index->forms.begin(), index->forms.end()), index->forms.end());
    for (int i = 0; i < int(index->forms.size()); ++i) {
        const QString& form = index->forms[size_t(i)];
        const quint16 key = pairKey(form.at(0).unicode(), form.at(1).unicode());
        index->filter[key >> 6] |= quint64(1) << (key & 63);
        index->byPair[key].push_back(i);
    }
    return index;
}

// This thread's view of the known secrets, renewed when they changed.
const KnownIndex* currentIndex(quint64 generation) {
    thread_local quint64 seen = 0;
    thread_local std::shared_ptr<const KnownIndex> index;
    if (seen != generation) {
        Registry& r = registry();
        std::lock_guard lock(r.publishing);
        index = r.index;
        seen = r.generation.load(std::memory_order_acquire);
    }
    return index.get();
}

// Whether `form` (folded) stands at `at` in `text`, whatever the case.
bool standsAt(const char16_t* text, qsizetype size, qsizetype at, const QString& form) {
    if (at + form.size() > size) return false;
    const char16_t* f = reinterpret_cast<const char16_t*>(form.utf16());
    for (qsizetype j = 0; j < form.size(); ++j) {
        if (folded(text[at + j]) != f[j]) return false;
    }
    return true;
}
} // namespace

void LogRedaction::rememberSecret(const QString& secret) { rememberSecrets({secret}); }

void LogRedaction::rememberSecrets(const QStringList& secrets) {
    Registry& r = registry();
    std::lock_guard lock(r.changing);
    bool changed = false;
    for (const QString& secret : secrets) {
        if (secret.size() < kMinSecretChars || r.formsOf.contains(secret)) continue;
        const QStringList forms = printedForms(secret);
        if (forms.isEmpty()) continue;
        r.formsOf.insert(secret, forms);
        r.order.push_back(secret);
        changed = true;
    }
    if (!changed) return;
    while (qsizetype(r.order.size()) > kMaxKnownSecrets) {
        r.formsOf.remove(r.order.front());
        r.order.pop_front();
    }
    std::shared_ptr<const KnownIndex> index = buildIndex(r.formsOf);
    std::lock_guard publish(r.publishing);
    r.index = std::move(index);
    r.generation.fetch_add(1, std::memory_order_acq_rel);
}

QString LogRedaction::withoutKnownSecrets(const QString& text) {
    const quint64 generation = registry().generation.load(std::memory_order_acquire);
    if (generation == 0 || text.size() < kMinSecretChars) return text;
    const KnownIndex* index = currentIndex(generation);
    if (!index) return text;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i + kMinSecretChars <= size;) {
        const quint16 key = pairKey(folded(p[i]), folded(p[i + 1]));
        qsizetype matched = 0;
        if (index->filter[key >> 6] & (quint64(1) << (key & 63))) {
            const auto candidates = index->byPair.constFind(key);
            if (candidates != index->byPair.constEnd()) {
                for (const int f : *candidates) {
                    const QString& form = index->forms[size_t(f)];
                    if (standsAt(p, size, i, form)) {
                        matched = form.size();
                        break;
                    }
                }
            }
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        out += QStringView(p + done, i - done);
        out += mask;
        i += matched;
        done = i;
    }
    if (done == 0) return text;
    out += QStringView(p + done, size - done);
    return out;
}

namespace {
// The user-info of an address as written: between its scheme (and "//") and the last "@" before
// its query or fragment.
QString userInfoOf(const QString& address) {
    const qsizetype tail = firstQueryOrFragment(address);
    const QString head = tail < 0 ? address : address.left(tail);
    const qsizetype at = head.lastIndexOf(QLatin1Char('@'));
    if (at <= 0) return {};
    qsizetype start = 0;
    const qsizetype separator = head.indexOf(QLatin1String("://"));
    if (separator > 0 && separator < at) {
        start = separator + 3;
    } else if (head.startsWith(QLatin1String("//"))) {
        start = 2;
    } else {
        // "https:user:password@host"; but in "user:password@host" the user name is no scheme.
        static const QSet<QString> hostSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                               QStringLiteral("ws"),   QStringLiteral("wss"),   QStringLiteral("mailto")};
        const qsizetype colon = head.indexOf(QLatin1Char(':'));
        if (colon > 0 && colon < at && hostSchemes.contains(head.left(colon).toLower())) start = colon + 1;
        while (start < at && head.at(start) == QLatin1Char('/')) ++start;
    }
    return at > start ? head.mid(start, at - start) : QString();
}

void collectFromAddress(const QString& address, QStringList& out) {
    const QString userInfo = userInfoOf(address);
    if (!userInfo.isEmpty()) {
        out << userInfo;
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        if (colon >= 0) out << userInfo.left(colon) << userInfo.mid(colon + 1);
    }
    const qsizetype tail = firstQueryOrFragment(address);
    if (tail < 0) return;
    const QStringList items = address.mid(tail + 1).split(QRegularExpression(QStringLiteral("[?#&;]")), Qt::SkipEmptyParts);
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

void LogRedaction::rememberAddress(const QString& address) {
    QStringList secrets;
    collectFromAddress(address.trimmed(), secrets);
    rememberSecrets(secrets);
}

void LogRedaction::rememberReply(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) return;
    QStringList secrets;
    collectFromReply(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), QString(), secrets);
    rememberSecrets(secrets);
}

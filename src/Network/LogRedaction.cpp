#include "Network/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

namespace {
// Key names as lower case; a key matches whatever its case.
const QSet<QString>& parameterKeys() {
    // Credentials, and the account identifiers (e-mail address, phone number) a sign-in names.
    static const QSet<QString> keys{QStringLiteral("password"), QStringLiteral("code"), QStringLiteral("secretkey"),
                                    QStringLiteral("token"),    QStringLiteral("account"), QStringLiteral("email"),
                                    QStringLiteral("phone"),    QStringLiteral("mobile")};
    return keys;
}

// In replies "code" is the envelope's status, not a secret. A reply key is masked when, whatever
// its case, it holds one of these words ("accessToken", "Authorization", "userEmail",
// "phoneNumber", "X-Amz-Signature", "clientSecret", "sessionId") or is one of the short names.
const QStringList& replyKeyWords() {
    static const QStringList words{QStringLiteral("token"),      QStringLiteral("password"),   QStringLiteral("passwd"),
                                   QStringLiteral("secret"),     QStringLiteral("session"),    QStringLiteral("auth"),
                                   QStringLiteral("signature"),  QStringLiteral("credential"), QStringLiteral("cookie"),
                                   QStringLiteral("accesskey"),  QStringLiteral("access_key"), QStringLiteral("apikey"),
                                   QStringLiteral("api_key"),    QStringLiteral("privatekey"), QStringLiteral("private_key"),
                                   QStringLiteral("account"),    QStringLiteral("email"),      QStringLiteral("phone"),
                                   QStringLiteral("mobile")};
    return words;
}

const QSet<QString>& replyShortKeys() {
    static const QSet<QString> keys{QStringLiteral("sig"), QStringLiteral("pwd"), QStringLiteral("mail"), QStringLiteral("tel")};
    return keys;
}

bool isParameterKey(const QString& key) { return parameterKeys().contains(key.toLower()); }

bool isReplyKey(const QString& key) {
    const QString lower = key.toLower();
    if (replyShortKeys().contains(lower)) return true;
    for (const QString& word : replyKeyWords()) {
        if (lower.contains(word)) return true;
    }
    return false;
}

// Where an address's query or fragment starts: its first raw "?" or "#"; -1 without one.
qsizetype firstQueryOrFragment(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('?') || text.at(i) == QLatin1Char('#')) return i;
    }
    return -1;
}

// Shorter values would mask ordinary words and numbers all over a line.
constexpr qsizetype kMinSecretChars = 4;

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
    if (value.isString() && addresses) return LogRedaction::backendMessage(value.toString(), knownSecrets);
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
    const qsizetype at = word.lastIndexOf(QLatin1Char('@'));
    if (at > 0 && word.lastIndexOf(QLatin1Char(':'), at) >= 0) return 0;
    return -1;
}
} // namespace

QString LogRedaction::scrubText(const QString& text) {
    if (!text.contains(QLatin1Char('@')) && !text.contains(QLatin1String("://"))) return text;
    // Plain scanning, no regular expression: the run log's filter process shows addresses with it.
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
        const QString word = text.mid(wordStart, i - wordStart);
        const qsizetype start = addressStart(word);
        if (start < 0) continue;
        // Nothing of an address without "@", "?" or "#" is withheld: it stays as written.
        const QString address = word.mid(start);
        if (!address.contains(QLatin1Char('@')) && firstQueryOrFragment(address) < 0) continue;
        const QString shown = addressForLog(QUrl(address));
        out += QStringView(text).mid(done, wordStart + start - done);
        out += shown.isEmpty() ? mask : shown;
        done = i;
    }
    out += QStringView(text).mid(done);
    return out;
}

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

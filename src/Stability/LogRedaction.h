#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QMetaEnum>
#include <QtGlobal>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <optional>

// Keeps secrets out of the run log, which goes with every feedback. Of what comes from outside the
// run log keeps the shape, never words nobody can vouch for:
//
// - A backend reply, and a request's parameters, show only the keys the application reads (every
//   other key counted, "<3 other keys>"); a harmless key's value when it has the shape that key's
//   values take (a version, an integer, a language tag, a date, a size, a known product), every
//   other value as its kind and length ("<text, 42 characters>") (`maskedJsonBody`,
//   `parametersForLog`).
// - A backend's message, a line a started program prints and Qt's messages show their length
//   (`backendMessage`, `printedLine`, `qtMessage`); an error shows its kind (`errorKind`).
// - An address the backend hands out shows its scheme, host, port and the shape of its path
//   (`handedOutAddress`); the application's own request addresses their route (`addressForLog`).
// - What this process prints on its own streams keeps its ordinary words (`scrubText`).
// - What is known is masked wherever it stands. Every secret the application holds or is handed
//   (the access token, a typed password, a verification code, a beta key, the account's e-mail
//   address and phone number, the cookies the backend sets, and the user-info, query and fragment
//   values of every address the backend hands out) is remembered from the moment it arrives, and
//   every line that reaches the run log has the whole word each one stands in replaced by a fixed
//   mask, however it is typeset, escaped or encoded (`withoutKnownSecrets`).
//
// Every function may be called from any thread.
class LogRedaction {
public:
    // Immortal, as every static object of the redaction: lines are masked while the process exits.
    static inline const QString& mask = *new QString(QStringLiteral("******"));
    // A log line carries at most this much of a text that comes from outside.
    static constexpr qsizetype kExcerptChars = 600;
    // Shorter values would mask ordinary words and numbers all over a line: they are never masked
    // as known secrets.
    static constexpr qsizetype kMinSecretChars = 4;
    // The most values remembered from replies kept in mind; beyond it the oldest of them are
    // forgotten first. What the user typed and the account's identifiers (`rememberSecrets`) are
    // never forgotten, and do not count here.
    static constexpr qsizetype kMaxSecretsFromReplies = 4096;

    // The values of "password", "code", "secretKey", "token" and the account identifiers of request
    // parameters, at any depth, as text: what no line, and no reply's shape, may show.
    static QStringList secretValues(const QJsonValue& parameters);
    // An address as a log line shows it: scheme, host, port and path, without user-info, query or
    // fragment, cut to an excerpt. Wherever an "@" stands in the address, nothing up to the last one
    // is shown, however Qt split it ("https://user:2024/password@host", "https:user:password@host",
    // "user:password@host"); the scheme stays when it names a host ("https", "mailto", ...). When the
    // last "@" stands after a "?" or "#", what follows it may be the query's or fragment's text and
    // what precedes it a password holding that "?" or "#": only the scheme and the mask are shown
    // ("https://******"). An encoded "%40" is no "@". An address without "@" keeps its path as written.
    static QString addressForLog(const QUrl& url);
    // A reply body parsed as JSON, as its shape in compact JSON text: the keys the application
    // reads, every other key counted ("<3 other keys>":null); the values of the harmless keys in
    // the shape their values take, no longer than the key's values can be (the envelope's "code" an
    // integer of at most 6 digits, statuses of at most 4, versions at most 4 numbers of 6 digits in
    // all, a language tag of a real tag's form, a date, a size, exactly a product's name); every
    // other value as its kind and length ("<text, 42 characters>", "<number, 6 characters>",
    // "<array, 3 items>"; flags and absent values as they are). One table in LogRedaction.cpp holds
    // every key the application reads with its shape. A harmless value that is one of
    // `knownSecrets` shows the mask. With `maskResult` the whole "result" is masked. None when the
    // body is not JSON.
    static std::optional<QString> maskedJsonBody(const QByteArray& body, bool maskResult, const QStringList& knownSecrets = {});
    // A whole free-text line as the run log may keep it (what this process prints on its own
    // streams): every known secret masked (`withoutKnownSecrets`); every run of 7 or more digits
    // of any script, with up to three spaces, dashes, dots, commas or underscores between its
    // groups, masked; then each word (between
    // blanks and quotes, without the sentence's punctuation around it) kept when it reads as an
    // ordinary word: letters alone, digits alone, letters then at most 4 digits ("Kivo480"), at most
    // 4 digits then at most 3 letters ("10s"), such pieces joined by "-", "_", ".", ",", "'", "!",
    // parentheses or "::". A word holding "://" (also written "\/\/"), or starting "//", is an
    // address and shows as `addressForLog` shows it, with each host label and path segment that is
    // no ordinary word masked. A path from the home folder ("~/...") or a device node ("/dev/...")
    // keeps each piece that is an ordinary word, and "HTTP/1.1" and a host with its port stay; every
    // other word is masked.
    static QString scrubText(const QString& text);
    // `text` with each of `secrets` (of `kMinSecretChars` or more) masked wherever it stands,
    // whatever its case and whatever stands at its edges (blanks, dashes, dots, commas or
    // underscores at its start or end need not stand with it).
    static QString withoutSecrets(QString text, const QStringList& secrets);
    // A backend's message as a log line writes it: its length only, "<text, 42 characters>".
    static QString backendMessage(const QString& message);
    // A text from outside as its kind and length: "<text, 42 characters>", "<line, 1 character>".
    // An account's id is such a text too ("UserID:<text, 12 characters>"): the backend may hand out
    // anything as an id, a known secret in any encoding among it.
    static QString textShape(const QString& text, QLatin1StringView kind = QLatin1StringView("text"));
    // A line a started program printed: "xdg-open[4711]: <line, 42 characters>".
    static QString printedLine(const QString& program, const QString& line);
    // A line of printed output as the run log keeps it: a started program's (`program` names it and
    // its pid) by `printedLine`; this process's own by the free-text rule (`scrubText`), its home
    // folder written "~".
    static QString printedOutput(const QString& program, const QString& line);
    // A message Qt printed: "Qt warning qt.network.ssl: QSslSocket::connectToHost: <message, 42 characters>":
    // its level, its category (a name in the code), the function Qt's message starts with, and its length.
    static QString qtMessage(QtMsgType type, const char* category, const QString& message);
    // An error as its kind: the name of its enum value ("HostNotFoundError"), never its text.
    template <typename Enum>
    static QString errorKind(Enum value) {
        const char* key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
        return key ? QString::fromLatin1(key) : QStringLiteral("error %1").arg(int(value));
    }
    // An address the backend hands out: scheme, host, port, the number of path segments and the last
    // one's extension ("https://cdn.example.com/<4 segments>.deb"); a host label that is no ordinary
    // word masked. Nothing of its user-info, path, query or fragment.
    static QString handedOutAddress(const QUrl& url);
    // A value as a reply's line shows it under `key` (a key the application reads): in the shape
    // that key's values must take, or as its kind and length.
    static QString valueForLog(const QString& key, const QJsonValue& value);
    // A number the backend gave, in a line of the application's own ("The backend answered code
    // 40110"): as written when it is no longer than an envelope code, else its kind and length
    // ("<number, 13 characters>").
    static QString backendNumber(qint64 number);
    // A request's parameters by the rule of replies (`maskedJsonBody`): the keys the application
    // writes, the harmless values in their shape, credentials and account identifiers masked, every
    // other value as its kind and length.
    static QString parametersForLog(const QJsonValue& parameters);
    // `text` with the user's home folder written "~" wherever it stands whole.
    static QString homeShortened(const QString& text);
    // A line of the application's own as the run log keeps it: every known secret masked, the home
    // folder written "~".
    static QString forRunLog(const QString& line);
    // `text` cut to `maxChars`, saying how long it was.
    static QString excerpt(const QString& text, qsizetype maxChars = kExcerptChars);

    // Known secrets. A secret is remembered with every form it may be printed in; values shorter
    // than `kMinSecretChars` are left out.
    // What the user typed (a password, a code, a beta key, the e-mail address or phone number of a
    // form), the account's identifiers, the access token and the cookies the backend sets: known for
    // the whole session, whatever the replies hand out meanwhile (also after a sign-out); a cookie's
    // value until the backend renews it (`rememberInstead`).
    static void rememberSecret(const QString& secret);
    static void rememberSecrets(const QStringList& secrets);
    // `secret` remembered in place of `replaced` (a cookie's new value): `replaced` is forgotten, so
    // that a value the backend renews on every reply does not grow what is held for the session.
    static void rememberInstead(const QString& replaced, const QString& secret);
    // What a backend's reply hands out: the text values under a key that names a credential; those
    // under a key naming an account identifier, and every e-mail address or phone number, unless they
    // read as an ordinary word; and of every address standing in a text value its user name and
    // password, and the values of its query and fragment (those whose key names a secret always, any
    // other unless it reads as an ordinary word or number: only letters, "-" and "_"; only digits and
    // dots with at least one dot; or fewer than 7 digits). At most `kMaxSecretsFromReplies` of them
    // are kept, the oldest forgotten first; a value also remembered by `rememberSecrets` is never.
    static void rememberReply(const QByteArray& body);
    // `text` with every known secret masked in every form, each mask covering the whole word (between
    // blanks, quotes, "<", ">" and backticks) the secret stands in, so that it never shows where in a
    // word of the application's own the secret stood ("successfully" masked whole for a password
    // "success"): its printed forms wherever they stand, and for what is held for the session also
    // its encodings (hexadecimal, base64, base64url, back to front), compared as they read (tag
    // characters both as their ASCII and as nothing, in the secrets as in the line; other
    // default-ignorable code points as nothing, numbers included), after compatibility folding (full-width forms, "＠"), in any case, with digits of any
    // script read as digits and runs of up to three spaces, dashes, dots, commas or underscores
    // between letters or digits left out ("731 204", "ABCD-1234-EFGH"), also where such separators
    // stand at a secret's start or end next to a word's letters or digits (a password "Qsixteen-Pw16."
    // in "pw Qsixteen-Pw16. refused", a token ending in "_" before a word);
    // every word that holds one once its escapes are read back (percent-encoding once or twice, JSON
    // "\u" for any character, HTML entities named or numeric, in either case; an e-mail address also
    // without its "+tag"); every run of digits that is a known phone number, with or without its
    // country code and leading 0, however grouped. Returns `text` itself, at the cost of one atomic
    // read, while nothing is known. Remembering costs its caller the secrets remembered since the
    // last rebuild of the index of everything known, which a worker thread does.
    static QString withoutKnownSecrets(const QString& text);
    // Returns once the index of everything known has been rebuilt by its worker (for measuring).
    static void settleKnownSecrets();
    // `text` as it reads: each tag character (U+E0020 to U+E007E) as the ASCII character it stands
    // for, without the other default-ignorable code points (soft hyphens, zero-width characters,
    // variation selectors, tag begin and cancel, fillers, U+FFF0 to U+FFF8). Known secrets and the
    // free-text rule's words are compared as such.
    static QString seenText(QStringView text);
    // `text` as a kept word of printed output is written: as `seenText` reads it, but for each emoji
    // tag sequence (the black flag, lower-case letters and digits in tag characters, cancel tag: a
    // region's flag, "🏴" with "gbeng"), kept as it is.
    static QString writtenAsRead(QStringView text);
    // The characters (Unicode code points) of `text`: what "<text, N characters>" counts. A
    // character outside the Basic Multilingual Plane (an emoji, a tag character) counts once.
    static qsizetype characters(QStringView text);
};

// Names that come over the air (src/Stability/AirNames.cpp). A device's name as a log line writes
// it: as it is when it is exactly one of the maker's product names as the devices give them
// ("Parlon3 by Tarvo", "Kivo480"; case and blanks included), else "<name, N characters>" with N its
// Unicode characters: the devices around and those in a pairing history are other people's, and a
// phone's or laptop's name often carries its owner's.
QString deviceNameForLog(const QString& name);
// True when `text` is exactly one of the products' own names ("Parlon2", "Kivo480"; case included).
bool isProductName(QStringView text);

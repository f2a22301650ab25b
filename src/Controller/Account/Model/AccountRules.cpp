/*
 * Decides what the account pages accept, show and send, as static functions that keep no data of
 * their own apart from the replaceable URL opener. The wording functions read the selected region
 * afresh on each call, so a change of region shows at the next call. Serial numbers are matched by
 * their first three characters, and typed lengths are counted in visible characters through
 * characterCount(). Backend addresses pass webUrl() before openWebUrl() hands them to the opener.
 */
#include "Controller/Account/Model/AccountRules.h"

#include "Controller/AccountAuthenticate/Model/StringValidation.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/StringLocalizable.h"
#include "Platform/UrlOpener.h"
#include "common/GlobalVar.h"

#include <QSet>
#include <QUrlQuery>

// Both cases are needed: isValidSN() compares the text as typed, while filterSerialNumbers() looks
// up a lower-cased prefix. A new prefix also needs its own branch in registeredPictures() to get
// pictures.
const QStringList validSNPrefixes = {QStringLiteral("R47"), QStringLiteral("R48"), QStringLiteral("R83"),
                                     QStringLiteral("r47"), QStringLiteral("r48"), QStringLiteral("r83")};

// With no region selected this is false, so regionText() falls back to the "register" wording.
bool AccountRules::isBindRegion() {
    const auto region = GlobalVar::shareInstance().selectedRegion();
    return region && region->value == QLatin1String("86");
}

QString AccountRules::regionText(const QString& bindKey, const QString& registerKey) {
    return localizable(isBindRegion() ? bindKey : registerKey);
}

// Differs from QString::size(), which counts UTF-16 units: an emoji made of several units counts
// once.
int AccountRules::characterCount(const QString& text) { return static_cast<int>(TextInputView::graphemes(text).size()); }

// Only length and prefix are checked, not the characters that follow. "R471" passes with 4
// characters, "R47" is too short, and 15 characters are too many.
bool AccountRules::isValidSN(const QString& text) {
    const int count = characterCount(text);
    if (count < 4 || count > 14) return false;
    for (const QString& prefix : validSNPrefixes) {
        if (text.startsWith(prefix)) return true;
    }
    return false;
}

QList<SerialNumber> AccountRules::filterSerialNumbers(const QList<SerialNumber>& list) {
    QList<SerialNumber> kept;
    for (const SerialNumber& entry : list) {
        // Shorter entries cannot hold a prefix. There is no other length check here, so a bare
        // "R47" is kept although isValidSN() refuses it.
        if (entry.sn.size() < 3) continue;
        if (validSNPrefixes.contains(entry.sn.left(3).toLower())) kept.append(entry);
    }
    return kept;
}

// Only ever sets the flag: a product whose number is not on the list keeps the value it had. Null
// products and those without a serial number are skipped.
void AccountRules::markRegistered(const QList<std::shared_ptr<Product>>& products, const QList<SerialNumber>& registered) {
    QSet<QString> known;
    known.reserve(registered.size());
    for (const SerialNumber& sn : registered) known.insert(sn.sn.toLower());
    for (const std::shared_ptr<Product>& product : products) {
        if (product && product->serialNum && known.contains(product->serialNum->toLower())) product->registered = true;
    }
}

// "R48A" gives the prefix "r48" and so the Parlon3 name picture, with the same cover as "r47".
std::optional<AccountRules::Pictures> AccountRules::registeredPictures(const QString& sn) {
    if (characterCount(sn) < 4) return std::nullopt;
    const QString prefix = sn.left(3).toLower();
    if (prefix == QLatin1String("r47")) return Pictures{QStringLiteral("device_img_parl2"), QStringLiteral("Parlon2_name")};
    if (prefix == QLatin1String("r48")) return Pictures{QStringLiteral("device_img_parl2"), QStringLiteral("Parlon3_name")};
    if (prefix == QLatin1String("r83")) return Pictures{QStringLiteral("device_img_dlon"), QStringLiteral("Dialon_name")};
    return std::nullopt;
}

// Twelve digits gain five colons, before indexes 2, 4, 6, 8 and 10. An address that already has
// them is 17 characters long, which is odd, so it comes back unchanged.
QString AccountRules::macAddress(const QString& address) {
    if (address.size() % 2 != 0) return address;
    QString out;
    for (qsizetype i = 0; i < address.size(); ++i) {
        if (i != 0 && i % 2 == 0) out.append(QLatin1Char(':'));
        out.append(address.at(i));
    }
    return out;
}

int AccountRules::productType(HeadsetType type) {
    switch (type) {
    case HeadsetType::KTQ: return 5;
    case HeadsetType::MZK: return 10;
    case HeadsetType::JWN: return 11;
    case HeadsetType::Invalid: break;
    }
    return 0;
}

// Each field ends in one of three states: absent, an empty string or a message. Both of the last
// two make passed() false, so QString() here is a refusal and not a cleared error.
AccountRules::FeedbackCheck AccountRules::verifyFeedback(const QString& name, const QString& contact,
                                                         const QString& content, AccountType accountType) {
    FeedbackCheck check;
    if (name.isEmpty()) {
        check.name = QString();
    } else if (characterCount(name) >= 21) {
        check.name = localizable(QStringLiteral("Enter no more than 20 characters"));
    }

    // With AccountType::none no format is checked, and any non-empty contact is accepted.
    if (contact.isEmpty()) {
        check.contact = QString();
    } else if (accountType == AccountType::phone) {
        if (!isValidPhone(contact)) check.contact = localizable(QStringLiteral("Incorrect phone number format"));
    } else if (accountType == AccountType::email) {
        if (!isValidEmail(contact)) check.contact = localizable(QStringLiteral("Incorrect email format"));
    }

    // Content of 5 to 500 characters passes, both ends included. Nothing is trimmed, so spaces
    // count.
    const int length = characterCount(content);
    if (content.isEmpty()) {
        check.content = QString();
    } else if (length <= 4) {
        check.content = localizable(QStringLiteral("The content you entered is less than 5 words. Please add more information."));
    } else if (length >= 501) {
        check.content = localizable(QStringLiteral("Enter no more than 500 characters"));
    }
    return check;
}

std::optional<QUrl> AccountRules::webUrl(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // Strict parsing refuses malformed text that the default tolerant mode would repair. A bare
    // "name/path" without a scheme parses as a relative path and is then refused for having no
    // host.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

// Adds the item even if the key is already there, without replacing it. A query of "a=1" given b
// and 2 becomes "a=1&b=2". The caller's URL is untouched.
QUrl AccountRules::addingQueryItem(const QUrl& url, const QString& key, const QString& value) {
    QUrl out = url;
    QUrlQuery query(url);
    query.addQueryItem(key, value);
    out.setQuery(query);
    return out;
}

bool AccountRules::openWebUrl(const QUrl& url) {
    // The check goes through the fully encoded text because webUrl() parses strictly, and a
    // decoded space, for example, would make a valid URL fail.
    if (!webUrl(url.toString(QUrl::FullyEncoded))) return false;
    // An empty opener is skipped, as calling an empty std::function throws. The result is still
    // true: it tells that the address was accepted, not that it was opened.
    if (auto& opener = urlOpener()) opener(url);
    return true;
}

// Returned by reference, so assigning to it replaces the opener for every later openWebUrl() call
// in the process.
std::function<void(const QUrl&)>& AccountRules::urlOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { Platform::UrlOpener::openWebUrl(url); };
    return opener;
}

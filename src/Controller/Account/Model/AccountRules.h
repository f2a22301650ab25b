#pragma once
#include "Controller/Account/Model/SerialNumber.h"
#include "Controller/Device/Manager/Product.h"
#include "DeviceCenter/Headset/HeadsetType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// The accepted serial-number prefixes: R47 Parlon2, R48 Parlon3, R83 Dialon, each in both cases.
extern const QStringList validSNPrefixes;

// The kind of contact a feedback form asks for, by the selected region.
enum class AccountType : int { none = 0, phone = 1, email = 2 };

// The account centre's rules that need no screen: wording by region, serial-number checks, the
// values sent for connected headsets, the feedback checks and the opening of backend addresses.
struct AccountRules {
    // The selected region's calling-code value is "86": products are "bound", not "registered".
    static bool isBindRegion();
    // The localised text of the wording that fits the selected region.
    static QString regionText(const QString& bindKey, const QString& registerKey);

    // Characters as the user sees them (grapheme clusters).
    static int characterCount(const QString& text);

    // 4 to 14 characters starting with one of validSNPrefixes (case-sensitive, both cases listed).
    static bool isValidSN(const QString& text);
    // The entries whose first three characters, lower-cased, are an accepted prefix, in order.
    static QList<SerialNumber> filterSerialNumbers(const QList<SerialNumber>& list);
    // Marks registered each of `products` whose serial number, whatever its case, is on
    // `registered`: one pass over each list, each serial number lower-cased once.
    static void markRegistered(const QList<std::shared_ptr<Product>>& products, const QList<SerialNumber>& registered);
    // The product and name pictures of a serial number's product; none for fewer than 4 characters
    // or an unknown prefix.
    struct Pictures {
        QString cover;
        QString name;
    };
    static std::optional<Pictures> registeredPictures(const QString& sn);

    // A colon before every even position but the first when the length is even: A1B2C3 -> A1:B2:C3.
    // An odd length is sent unchanged.
    static QString macAddress(const QString& address);
    // The backend's product-type number of a headset kind (0 for an unknown one).
    static int productType(HeadsetType type);

    // The final check of a feedback: absent accepted, empty refused without a message, else the
    // message (already localised).
    struct FeedbackCheck {
        std::optional<QString> name;
        std::optional<QString> contact;
        std::optional<QString> content;
        bool passed() const { return !name && !contact && !content; }
    };
    static FeedbackCheck verifyFeedback(const QString& name, const QString& contact, const QString& content,
                                        AccountType accountType);

    // A text the backend gave as an address, accepted only as an http or https URL with a host.
    static std::optional<QUrl> webUrl(const QString& text);
    // The URL with one more query item, joined with "?" or "&" as the URL already needs.
    static QUrl addingQueryItem(const QUrl& url, const QString& key, const QString& value);
    // Hands a web address to the desktop's default handler; false (and nothing opened) for anything
    // that is not http or https.
    static bool openWebUrl(const QUrl& url);
    // What opens an address; the desktop's handler by default, tests record instead.
    static std::function<void(const QUrl&)>& urlOpener();
};

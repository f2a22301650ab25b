/*
 * Turns one backend call into the pieces needed to send it. A static factory packs its arguments
 * into a Route as a JSON object, a JSON array or raw upload bytes; path(), method(), task() and
 * headers() later derive the address, verb, payload and headers from the stored case. Nothing is
 * sent from here. The parameters are fixed when the Route is made, whereas token, language, region
 * and server type are read from shared state when headers() or baseURL() is called. A new route
 * needs a factory, a path and a look at each switch that has a default, since those answer
 * silently for cases they do not list.
 */
#include "Network/Route.h"

#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "Manager/SelfUpdateConfig.h"

#include <QDateTime>
#include <QJsonDocument>

#include <charconv>
#include <string>

namespace {
// The colon form of a Bluetooth address ("A1B2C3D4E5F6" -> "A1:B2:C3:D4:E5:F6"); an address of odd
// length is sent unchanged.
QString colonForm(const QString& address) {
    // An address that already has its colons is 17 characters long, so it too passes through here
    // untouched. An empty address has even length, yields no pairs and comes out empty.
    if (address.size() % 2 != 0) return address;
    QStringList pairs;
    for (qsizetype i = 0; i < address.size(); i += 2) pairs.append(address.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

// Leaves the key out when the value is absent, but sends an empty string as it is. The receiver
// can thus tell "not given" from "given as blank".
void putIfPresent(QJsonObject& o, const char* key, const std::optional<QString>& v) {
    if (v) o.insert(QLatin1String(key), *v);
}
// Stricter than putIfPresent: an empty string counts as absent as well, so a blank form field
// never reaches the backend under this key.
void putIfNotEmpty(QJsonObject& o, const char* key, const std::optional<QString>& v) {
    if (v && !v->isEmpty()) o.insert(QLatin1String(key), *v);
}

// Local time, exact to the second. Two calls within the same second give the same text, so a
// caller that names several files at once must add something of its own to keep them apart.
QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_HHmmss")); }

// Looks at the first three bytes, FF D8 FF, with which a JPEG stream begins. The size test comes
// first to keep the indexing in range. The casts matter where char is signed: there a byte 0xFF
// reads as -1 and would not equal 0xFF.
bool isJpeg(const QByteArray& data) {
    return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
           static_cast<unsigned char>(data[1]) == 0xD8 && static_cast<unsigned char>(data[2]) == 0xFF;
}

// Wraps a JSON object as parameters of kind dictionary. Whether it ends up as a query string or as
// a body is decided later, in task(), by the route's method.
Route::Parameters dictionary(QJsonObject o) {
    Route::Parameters p;
    p.kind = Route::Parameters::Kind::dictionary;
    p.dictionary = std::move(o);
    return p;
}

// The fields shared by the three firmware routes, kept in one place so that they stay alike. The
// address is put into colon form here, so callers pass it without colons.
QJsonObject firmwareQuery(int productType, const QString& versionName, const QString& regionId, const QString& bdAddr) {
    return {{QStringLiteral("productType"), productType}, {QStringLiteral("versionName"), versionName},
            {QStringLiteral("regionId"), regionId}, {QStringLiteral("bdAddr"), colonForm(bdAddr)}};
}
} // namespace

// Declares a local r and returns it, so it has to be the last thing in a factory and cannot follow
// an unbraced if. PARAMS is one macro argument: commas inside braces alone would split it, and the
// parentheses of dictionary(...) around them prevent that.
#define TARVO_ROUTE(CASE, PARAMS)   \
    Route r(Case::CASE);            \
    r.m_parameters = PARAMS;        \
    return r

Route Route::loginByPassword(int accountType, const QString& account, const QString& password,
                             const std::optional<QString>& regionId, const std::optional<QString>& regionName) {
    QJsonObject o{{QStringLiteral("accountType"), accountType}, {QStringLiteral("account"), account},
                  {QStringLiteral("password"), password}};
    // A region that was not given is left out of the body altogether rather than sent as null.
    putIfPresent(o, "regionId", regionId);
    putIfPresent(o, "regionName", regionName);
    TARVO_ROUTE(loginByPassword, dictionary(o));
}

Route Route::checkAccount(int accountType, const QString& account) {
    TARVO_ROUTE(checkAccount, dictionary({{QStringLiteral("accountType"), accountType}, {QStringLiteral("account"), account}}));
}

Route Route::sendRegCode(int accountType, const QString& account) {
    TARVO_ROUTE(sendRegCode, dictionary({{QStringLiteral("accountType"), accountType}, {QStringLiteral("account"), account}}));
}

// The newsletter choice goes out as a number, 1 for true and 2 for false. It must not be passed as
// a plain bool, which JSON would write as true or false.
Route Route::register_(int accountType, const QString& account, const QString& password, const QString& code,
                       const QString& regionId, const QString& regionName, bool subscribeFlag) {
    TARVO_ROUTE(register_, dictionary({{QStringLiteral("accountType"), accountType},
                                       {QStringLiteral("account"), account},
                                       {QStringLiteral("password"), password},
                                       {QStringLiteral("code"), code},
                                       {QStringLiteral("regionId"), regionId},
                                       {QStringLiteral("regionName"), regionName},
                                       {QStringLiteral("subscribeFlag"), subscribeFlag ? 1 : 2}}));
}

Route Route::sendLoginCode(int accountType, const QString& account) {
    TARVO_ROUTE(sendLoginCode, dictionary({{QStringLiteral("accountType"), accountType}, {QStringLiteral("account"), account}}));
}

Route Route::loginByCode(int accountType, const QString& account, const QString& code,
                         const std::optional<QString>& regionId, const std::optional<QString>& regionName) {
    QJsonObject o{{QStringLiteral("accountType"), accountType}, {QStringLiteral("account"), account},
                  {QStringLiteral("code"), code}};
    putIfPresent(o, "regionId", regionId);
    putIfPresent(o, "regionName", regionName);
    TARVO_ROUTE(loginByCode, dictionary(o));
}

// Two rules for missing values meet here: an empty countryId, nickname, content or logFileId is
// still sent, while an empty phone, email or productName is dropped. An empty screenshot list is
// sent as an empty array; the key is missing only when no list was given.
Route Route::feedback(const std::optional<QString>& countryId, const std::optional<QString>& nickname,
                      const std::optional<QString>& content, const std::optional<QString>& phone,
                      const std::optional<QString>& email, const std::optional<QString>& productName,
                      const std::optional<QString>& logFileId, const std::optional<QStringList>& screenshotIds) {
    QJsonObject o;
    putIfPresent(o, "countryId", countryId);
    putIfPresent(o, "nickname", nickname);
    putIfPresent(o, "content", content);
    putIfPresent(o, "logFileId", logFileId);
    putIfNotEmpty(o, "phone", phone);
    putIfNotEmpty(o, "email", email);
    putIfNotEmpty(o, "productName", productName);
    if (screenshotIds) o.insert(QStringLiteral("screenshotFileIds"), QJsonArray::fromStringList(*screenshotIds));
    TARVO_ROUTE(feedback, dictionary(o));
}

Route Route::addSerNum(const QString& serialNum) {
    TARVO_ROUTE(addSerNum, dictionary({{QStringLiteral("serialNum"), serialNum}}));
}

Route Route::delSerNum(const QString& id) { TARVO_ROUTE(delSerNum, dictionary({{QStringLiteral("id"), id}})); }

// Sends just the fields that were given. An empty phone, birthday or email is dropped like an
// absent one, so this request cannot carry a blank for those three; the other text fields can be
// sent blank.
Route Route::updateUserData(const std::optional<QString>& geoCode, const std::optional<QString>& phone,
                            const std::optional<QString>& nickname, std::optional<int> sex,
                            const std::optional<QString>& birthday, const std::optional<QString>& email,
                            const std::optional<QString>& countryId, const std::optional<QString>& countryName,
                            const std::optional<QString>& provinceId, const std::optional<QString>& provinceName,
                            const std::optional<QString>& cityId, const std::optional<QString>& cityName) {
    QJsonObject o;
    putIfPresent(o, "geoCode", geoCode);
    putIfPresent(o, "nickname", nickname);
    putIfPresent(o, "countryId", countryId);
    putIfPresent(o, "countryName", countryName);
    putIfPresent(o, "provinceId", provinceId);
    putIfPresent(o, "provinceName", provinceName);
    putIfPresent(o, "cityId", cityId);
    putIfPresent(o, "cityName", cityName);
    putIfNotEmpty(o, "phone", phone);
    putIfNotEmpty(o, "birthday", birthday);
    putIfNotEmpty(o, "email", email);
    // Sent as text, so 1 becomes "1", unlike accountType in the other requests, which stays a JSON
    // number.
    if (sex) o.insert(QStringLiteral("sex"), QString::number(*sex));
    TARVO_ROUTE(updateUserData, dictionary(o));
}

// Carries no account name. The route is listed in needsToken(), so it goes out only while a token
// is stored.
Route Route::sendUpdatePassCode(int accountType) {
    TARVO_ROUTE(sendUpdatePassCode, dictionary({{QStringLiteral("accountType"), accountType}}));
}

Route Route::updatePass(int accountType, const QString& password, const QString& code) {
    TARVO_ROUTE(updatePass, dictionary({{QStringLiteral("accountType"), accountType},
                                        {QStringLiteral("password"), password},
                                        {QStringLiteral("code"), code}}));
}

Route Route::sysArticle(const QString& countryCode, const QString& type) {
    TARVO_ROUTE(sysArticle, dictionary({{QStringLiteral("countryCode"), countryCode}, {QStringLiteral("type"), type}}));
}

Route Route::deviceInfo(const QString& bdAddr, int productType) {
    Parameters p;
    p.kind = Parameters::Kind::array;
    p.array.append(QJsonObject{{QStringLiteral("bdAddr"), colonForm(bdAddr)}, {QStringLiteral("productType"), productType}});
    TARVO_ROUTE(deviceInfo, p);
}

// The list goes out exactly as given. Unlike deviceInfo, nothing here puts the addresses into
// colon form, so the caller has to do that when building the entries.
Route Route::deviceInfoList(const QJsonArray& list) {
    Parameters p;
    p.kind = Parameters::Kind::array;
    p.array = list;
    TARVO_ROUTE(deviceInfoList, p);
}

Route Route::salesforce(const QString& regionId) {
    TARVO_ROUTE(salesforce, dictionary({{QStringLiteral("regionId"), regionId}}));
}

// The enumerator's number is what the backend receives, so renumbering TarvoUrlType changes the
// request.
Route Route::sysUrl(const QString& lang, TarvoUrlType type, const std::optional<QString>& langName) {
    QJsonObject o{{QStringLiteral("lang"), lang}, {QStringLiteral("type"), static_cast<int>(type)}};
    putIfPresent(o, "langName", langName);
    TARVO_ROUTE(sysUrl, dictionary(o));
}

// productType is text here, while the tone and firmware routes send it as a number.
Route Route::sysHelp(const QString& lang, int type, const std::optional<QString>& productType) {
    QJsonObject o{{QStringLiteral("lang"), lang}, {QStringLiteral("type"), type}};
    putIfPresent(o, "productType", productType);
    TARVO_ROUTE(sysHelp, dictionary(o));
}

Route Route::promptToneList(int productType) {
    TARVO_ROUTE(promptToneList, dictionary({{QStringLiteral("productType"), productType}}));
}

Route Route::firmwareLatest(int productType, const QString& versionName, const QString& regionId, const QString& bdAddr) {
    TARVO_ROUTE(firmwareLatest, dictionary(firmwareQuery(productType, versionName, regionId, bdAddr)));
}

Route Route::firmwareBetaExist(int productType, const QString& versionName, const QString& regionId, const QString& bdAddr) {
    TARVO_ROUTE(firmwareBetaExist, dictionary(firmwareQuery(productType, versionName, regionId, bdAddr)));
}

// The common firmware fields plus the secret key, which the other two firmware requests do not
// have.
Route Route::firmwareBetaLatest(int productType, const QString& versionName, const QString& secretKey,
                                const QString& regionId, const QString& bdAddr) {
    QJsonObject o = firmwareQuery(productType, versionName, regionId, bdAddr);
    o.insert(QStringLiteral("secretKey"), secretKey);
    TARVO_ROUTE(firmwareBetaLatest, dictionary(o));
}

// The argument is sent under the key "productType", despite its name here.
Route Route::sysCompliance(int type) {
    TARVO_ROUTE(sysCompliance, dictionary({{QStringLiteral("productType"), type}}));
}

// Uploads bypass the parameters: the images are kept as raw bytes and become multipart parts in
// task(), which also drops those that are not JPEG. Nothing is checked or reported at this point.
Route Route::uploadImages(const QList<QByteArray>& images) {
    Route r(Case::uploadImages);
    r.m_images = images;
    return r;
}

Route Route::uploadLogs(const QByteArray& data) {
    Route r(Case::uploadLogs);
    r.m_logData = data;
    return r;
}

// Routes without parameters. Apart from pcVersion they leave the dictionary empty, and as GET
// requests they then get neither a query nor a body from task().
Route Route::userData() { return Route(Case::userData); }
Route Route::serNumList() { return Route(Case::serNumList); }
Route Route::logout() { return Route(Case::logout); }
Route Route::delUser() { return Route(Case::delUser); }
Route Route::pcVersion() { TARVO_ROUTE(pcVersion, dictionary({{QStringLiteral("os"), SelfUpdateConfig::kPlatformCode}})); }
Route Route::sysASQ() { return Route(Case::sysASQ); }

#undef TARVO_ROUTE

// The address below the host, with a leading slash that requestURL() relies on. The switch has no
// default, so compilers that check enum switches can point out a case without a path; such a case
// would fall through to the empty string.
QString Route::path() const {
    switch (m_case) {
    case Case::loginByPassword: return QStringLiteral("/app/auth/loginByPassword");
    case Case::checkAccount: return QStringLiteral("/app/auth/checkAccount");
    case Case::sendRegCode: return QStringLiteral("/app/auth/sendRegCode");
    case Case::register_: return QStringLiteral("/app/auth/register");
    case Case::sendLoginCode: return QStringLiteral("/app/auth/sendLoginCode");
    case Case::loginByCode: return QStringLiteral("/app/auth/loginByCode");
    case Case::feedback: return QStringLiteral("/app/feedback/add");
    case Case::addSerNum: return QStringLiteral("/app/user/addSerNum");
    case Case::delSerNum: return QStringLiteral("/app/user/delSerNum");
    case Case::updateUserData: return QStringLiteral("/app/user/updateUserData");
    case Case::sendUpdatePassCode: return QStringLiteral("/app/user/sendUpdatePassCode");
    case Case::updatePass: return QStringLiteral("/app/user/updatePass");
    case Case::sysArticle: return QStringLiteral("/app/homePage/sysArticle");
    case Case::deviceInfo:
    case Case::deviceInfoList: return QStringLiteral("/app/homePage/v2/deviceInfoList");
    case Case::salesforce: return QStringLiteral("/app/document/salesforce/url");
    case Case::sysUrl: return QStringLiteral("/app/homePage/sysUrl");
    case Case::sysHelp: return QStringLiteral("/app/homePage/sysHelp");
    case Case::promptToneList: return QStringLiteral("/app/promptTone/list");
    case Case::firmwareLatest: return QStringLiteral("/app/firmware/latest");
    case Case::firmwareBetaExist: return QStringLiteral("/app/firmware/beta/exist");
    case Case::firmwareBetaLatest: return QStringLiteral("/app/firmware/beta/latest");
    case Case::sysCompliance: return QStringLiteral("/app/document/compliance/detail");
    case Case::uploadImages: return QStringLiteral("/app/feedback/screenshot/upload/batch");
    case Case::uploadLogs: return QStringLiteral("/app/feedback/log/upload/single");
    case Case::userData: return QStringLiteral("/app/user/userData");
    case Case::serNumList: return QStringLiteral("/app/user/serNumList");
    case Case::logout: return QStringLiteral("/app/user/logout");
    case Case::delUser: return QStringLiteral("/app/user/delUser");
    case Case::pcVersion: return QStringLiteral("/app/homePage/pcVersion");
    case Case::sysASQ: return QStringLiteral("/app/survey/latest");
    }
    return {};
}

// Unlisted cases are GET. A new route that should post must be added here, otherwise task() puts
// its dictionary into the query string instead of a JSON body.
Route::Method Route::method() const {
    switch (m_case) {
    case Case::loginByPassword:
    case Case::register_:
    case Case::loginByCode:
    case Case::feedback:
    case Case::addSerNum:
    case Case::delSerNum:
    case Case::updateUserData:
    case Case::updatePass:
    case Case::deviceInfo:
    case Case::deviceInfoList:
    case Case::uploadImages:
    case Case::uploadLogs: return Method::POST;
    default: return Method::GET;
    }
}

// Unlisted routes answer false, so a new route whose reply holds a token or other secret has to be
// added by hand.
bool Route::replyCarriesCredentials() const {
    switch (m_case) {
    case Case::loginByPassword:
    case Case::loginByCode:
    case Case::register_:
    case Case::userData: return true;
    default: return false;
    }
}

// The routes that act on the signed-in account. Feedback and the two uploads are not among them,
// so they can be sent while nobody is signed in; headers() still adds a token header to them,
// empty if there is no token.
bool Route::needsToken() const {
    switch (m_case) {
    case Case::addSerNum:
    case Case::delSerNum:
    case Case::updateUserData:
    case Case::sendUpdatePassCode:
    case Case::updatePass:
    case Case::userData:
    case Case::serNumList:
    case Case::logout:
    case Case::delUser: return true;
    default: return false;
    }
}

// Wider than needsToken(): whatever needs the token belongs to a session, and so do feedback and
// its uploads, though they also work signed out. A route added to needsToken() is covered here
// through the default.
bool Route::madeForSession() const {
    switch (m_case) {
    case Case::feedback:
    case Case::uploadImages:
    case Case::uploadLogs: return true;
    default: return needsToken();
    }
}

// Builds the text after the question mark, already percent-encoded, so it must not be encoded a
// second time. QJsonObject iterates in key order, not in the order of insertion: accountType 1 and
// account "a@b" give "account=a%40b&accountType=1". An empty object gives an empty string.
QString Route::encodeQuery(const QJsonObject& parameters) {
    QStringList items;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QJsonValue v = it.value();
        QString text;
        if (v.isString()) text = v.toString();
        else if (v.isBool()) text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        else if (v.isDouble()) {
            const double d = v.toDouble();
            // JSON numbers may be held as doubles, so whole values are printed as integers: 3.0
            // becomes "3". For 2.5 toInteger() yields its default 0, the comparison fails and the
            // double is printed with 17 significant digits, enough to read back the same value.
            text = (d == static_cast<double>(v.toInteger())) ? QString::number(v.toInteger()) : QString::number(d, 'g', 17);
        } else {
            // A QJsonDocument takes only an object or array at the top, so the value is wrapped in
            // an array and the brackets are cut off again: null becomes "[null]", then "null".
            text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        }
        // Key and value are encoded separately, before the "=" and "&" are added, so a value such
        // as "a&b" becomes "a%26b" and cannot be read as two parameters. The encoded form is plain
        // ASCII, which makes fromLatin1 lossless.
        items.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(text)));
    }
    return items.join(QLatin1Char('&'));
}

// Picks the payload, first match wins: the uploads, whose data lies outside the parameters, then
// an array body, then the query of a GET, and last the JSON body of a POST. File names are stamped
// on each call, so two calls for the same upload can give different names.
Route::Task Route::task() const {
    Task t;
    if (m_case == Case::uploadLogs) {
        t.kind = Task::Kind::multipart;
        // The bytes are sent as they were given; nothing here compresses them, so the caller must
        // supply a finished zip archive.
        t.parts.append({"file", QStringLiteral("mac_log_") + stamp() + QStringLiteral(".zip"), "application/zip", m_logData});
        return t;
    }
    if (m_case == Case::uploadImages) {
        t.kind = Task::Kind::multipart;
        // The index is the position in the original list, and it keeps names apart within one
        // second. Skipped images leave gaps: a JPEG, a PNG and a JPEG give parts ending in _0 and
        // _2. If no image is a JPEG, the result is a multipart task without parts.
        for (qsizetype i = 0; i < m_images.size(); ++i) {
            if (!isJpeg(m_images[i])) continue;
            // The backend takes the parts by these names and this media type; the bytes are JPEG.
            t.parts.append({"files", QStringLiteral("mac_screenshot_%1_%2.png").arg(stamp()).arg(i), "image/png", m_images[i]});
        }
        return t;
    }
    // Tested before the method, since the dictionary branches below would ignore the array and
    // send an empty payload.
    if (m_parameters.kind == Parameters::Kind::array) {
        t.kind = Task::Kind::jsonBody;
        t.body = QJsonDocument(m_parameters.array).toJson(QJsonDocument::Compact);
        return t;
    }
    if (method() == Method::GET) {
        // With nothing to send, the Task keeps its default kind and no query is set.
        if (m_parameters.dictionary.isEmpty()) return t;
        t.kind = Task::Kind::query;
        t.query = encodeQuery(m_parameters.dictionary);
        return t;
    }
    // A POST always gets a body, even with no fields: feedback with every argument absent sends
    // "{}".
    t.kind = Task::Kind::jsonBody;
    t.body = QJsonDocument(m_parameters.dictionary).toJson(QJsonDocument::Compact);
    return t;
}

namespace {
// An empty header is still sent (a null value would drop it).
QByteArray headerValue(const QByteArray& value) { return value.isNull() ? QByteArray("") : value; }
} // namespace

// Builds the headers from its arguments alone, without touching shared state. The image upload
// stops early and carries just token, lang and device. The log upload has the region headers but
// no content type, and the other routes, GET ones included, are marked as JSON.
Route::Headers Route::headers(Case c, const QString& token, const QString& lang, const std::optional<OVRegionModel>& region) {
    Headers h;
    h.append(QPair<QByteArray, QByteArray>(QByteArray("token"), headerValue(token.toUtf8())));
    h.append(QPair<QByteArray, QByteArray>(QByteArray("lang"), headerValue(lang.toUtf8())));
    if (c == Case::uploadImages) {
        h.append(QPair<QByteArray, QByteArray>(QByteArray("device"), QByteArray("2")));
        return h;
    }
    // A multipart body brings its own content type with the boundary.
    if (c != Case::uploadLogs) h.append(QPair<QByteArray, QByteArray>(QByteArray("Content-Type"), QByteArray("application/json")));
    h.append(QPair<QByteArray, QByteArray>(QByteArray("device"), QByteArray("2")));
    h.append(QPair<QByteArray, QByteArray>(QByteArray("region-id"), headerValue(region ? region->value.toUtf8() : QByteArray())));
    // The name may hold characters outside ASCII that do not fit in a header, so its UTF-8 bytes
    // are sent as Base64: "China" becomes "Q2hpbmE=". Without a region both headers are still
    // present, but empty.
    h.append(QPair<QByteArray, QByteArray>(QByteArray("region-name"), headerValue(region ? region->name.toUtf8().toBase64() : QByteArray())));
    return h;
}

// Reads token, language and region at the moment of the call, so a Route made earlier goes out
// with the values current now, not those of its making.
Route::Headers Route::headers() const {
    return headers(m_case, UserStore::token(), LanguageType::currentLanguage().value(),
                   GlobalVar::shareInstance().selectedRegion());
}

// Reads a region value as a whole number, strictly: one optional sign, then digits to the end.
// "+86" and "86" give 86, while "8 6", "+", an empty text and an absent value give 0. Zero
// therefore stands for "no usable region", and getHostApi() sends it to the Americas.
qint64 Route::regionNumber(const std::optional<QString>& regionValue) {
    if (!regionValue) return 0;
    const std::string text = regionValue->toStdString();
    std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (start >= text.size()) return 0;
    // Checking the digits first also rejects "+-5": with the plus skipped, from_chars would
    // otherwise accept it as -5.
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
    }
    long long n = 0;
    // from_chars understands a leading minus but not a plus, so only the plus is stepped over.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), n);
    // Reached with an error when the digits do not fit in a long long; such a value counts as 0
    // too, not as a cut-off number.
    if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
    return n;
}

// Chooses the production host by region number: "+49" is found in the Europe list, 86 has a host
// of its own. A number in none of the lists, such as 211, falls back to the Americas, so the
// americas list names what the fallback would give anyway. The lists share no number; if one were
// added to two, the list tested first would win.
QUrl Route::getHostApi(const std::optional<QString>& regionValue, const BackendConfiguration& configuration) {
    static const QList<qint64> asiaPacific{61, 886, 852, 853, 81, 82, 64, 65, 60, 673, 66, 91, 63, 62, 84};
    static const QList<qint64> americas{1, 52, 57, 56, 502, 51, 598, 507, 506, 505, 504, 503, 501, 55, 58, 0, 593, 54, 595};
    static const QList<qint64> europe{44, 33, 49, 43, 41, 31, 352, 34, 39, 420, 45, 358, 46, 47,
                                      354, 972, 353, 371, 48, 40, 90, 357, 971, 27, 372, 370, 32, 7,
                                      36, 421, 966, 965, 974, 968, 973, 967, 356, 351, 385, 386, 30};
    const qint64 n = regionNumber(regionValue);
    if (n == 86) return configuration.productionChina;
    if (asiaPacific.contains(n)) return configuration.productionAsiaPacific;
    if (americas.contains(n)) return configuration.productionAmericas;
    if (europe.contains(n)) return configuration.productionEurope;
    return configuration.productionAmericas;
}

// Before release there are just two hosts: 86 goes to the China one, and any other region, an
// absent or unreadable one included, to Hong Kong.
QUrl Route::getPreHostApi(const std::optional<QString>& regionValue, const BackendConfiguration& configuration) {
    return regionNumber(regionValue) == 86 ? configuration.preReleaseChina : configuration.preReleaseHongKong;
}

// The region matters for release and prerelease only. The development server is returned after the
// switch, so a value outside the three cases would also end up there.
QUrl Route::baseURL(SERVER_TYPE serverType, const std::optional<QString>& regionValue,
                    const BackendConfiguration& configuration) {
    switch (serverType) {
    case SERVER_TYPE::release: return getHostApi(regionValue, configuration);
    case SERVER_TYPE::prerelease: return getPreHostApi(regionValue, configuration);
    case SERVER_TYPE::dev: break;
    }
    return configuration.development;
}

// Looks up the server type and region anew on each call, so a change of region takes effect with
// the next request built.
QUrl Route::baseURL() const {
    const auto region = GlobalVar::shareInstance().selectedRegion();
    return baseURL(tarvo_server_type(), region ? std::optional<QString>(region->value) : std::nullopt,
                   BackendConfiguration::current());
}

// Joins the base and the path with exactly one slash. Trailing slashes of the base path are
// removed because path() starts with one: "/api/" and "/app/user/logout" give
// "/api/app/user/logout", and a base path of "/" shrinks to nothing first.
QUrl Route::requestURL(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

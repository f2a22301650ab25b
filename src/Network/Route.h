#pragma once
#include "Config/Config.h"
#include "Network/BackendConfiguration.h"
#include "Network/TarvoUrlType.h"
#include "common/OVRegionModel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// One request to the maker's backend: its base address (by build and region), path, method,
// parameters, body and headers. Build a value with the factory named after the request and hand it
// to Network().route(...). Headers and the base address are read afresh each time they are asked for.
class Route {
public:
    // The 31 requests, in their fixed order (the raw value is the position).
    enum class Case : int {
        loginByPassword = 0, checkAccount, sendRegCode, register_, sendLoginCode, loginByCode, feedback,
        addSerNum, delSerNum, updateUserData, sendUpdatePassCode, updatePass, sysArticle, deviceInfo,
        deviceInfoList, salesforce, sysUrl, sysHelp, promptToneList, firmwareLatest, firmwareBetaExist,
        firmwareBetaLatest, sysCompliance, uploadImages, uploadLogs, userData, serNumList, logout, delUser,
        pcVersion, sysASQ,
    };
    static constexpr int caseCount = 31;

    enum class Method { GET, POST };

    // The request parameters: a JSON object, or (deviceInfo, deviceInfoList) a list of objects.
    struct Parameters {
        enum class Kind { dictionary, array };
        Kind kind = Kind::dictionary;
        QJsonObject dictionary;
        QJsonArray array;
        QJsonValue toJson() const { return kind == Kind::array ? QJsonValue(array) : QJsonValue(dictionary); }
    };

    // One part of a multipart form body.
    struct MultipartFile {
        QByteArray name;
        QString fileName;
        QByteArray mimeType;
        QByteArray data;
    };

    // How the body is formed.
    struct Task {
        enum class Kind { plain, query, jsonBody, multipart };
        Kind kind = Kind::plain;
        QString query;              // percent-encoded, for `query`
        QByteArray body;            // for `jsonBody`
        QList<MultipartFile> parts; // for `multipart`
    };

    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Cases 0 to 24 (with values). `register_` carries a trailing underscore because `register`
    // is a C++ keyword.
    static Route loginByPassword(int accountType, const QString& account, const QString& password,
                                 const std::optional<QString>& regionId = {}, const std::optional<QString>& regionName = {});
    static Route checkAccount(int accountType, const QString& account);
    static Route sendRegCode(int accountType, const QString& account);
    static Route register_(int accountType, const QString& account, const QString& password, const QString& code,
                           const QString& regionId, const QString& regionName, bool subscribeFlag);
    static Route sendLoginCode(int accountType, const QString& account);
    static Route loginByCode(int accountType, const QString& account, const QString& code,
                             const std::optional<QString>& regionId = {}, const std::optional<QString>& regionName = {});
    static Route feedback(const std::optional<QString>& countryId, const std::optional<QString>& nickname,
                          const std::optional<QString>& content, const std::optional<QString>& phone,
                          const std::optional<QString>& email, const std::optional<QString>& productName,
                          const std::optional<QString>& logFileId, const std::optional<QStringList>& screenshotIds);
    static Route addSerNum(const QString& serialNum);
    static Route delSerNum(const QString& id);
    static Route updateUserData(const std::optional<QString>& geoCode, const std::optional<QString>& phone,
                                const std::optional<QString>& nickname, std::optional<int> sex,
                                const std::optional<QString>& birthday, const std::optional<QString>& email,
                                const std::optional<QString>& countryId, const std::optional<QString>& countryName,
                                const std::optional<QString>& provinceId, const std::optional<QString>& provinceName,
                                const std::optional<QString>& cityId, const std::optional<QString>& cityName);
    static Route sendUpdatePassCode(int accountType);
    static Route updatePass(int accountType, const QString& password, const QString& code);
    static Route sysArticle(const QString& countryCode, const QString& type);
    static Route deviceInfo(const QString& bdAddr, int productType);
    static Route deviceInfoList(const QJsonArray& list);
    static Route salesforce(const QString& regionId);
    static Route sysUrl(const QString& lang, TarvoUrlType type, const std::optional<QString>& langName = {});
    static Route sysHelp(const QString& lang, int type, const std::optional<QString>& productType = {});
    static Route promptToneList(int productType);
    static Route firmwareLatest(int productType, const QString& versionName, const QString& regionId, const QString& bdAddr);
    static Route firmwareBetaExist(int productType, const QString& versionName, const QString& regionId, const QString& bdAddr);
    static Route firmwareBetaLatest(int productType, const QString& versionName, const QString& secretKey,
                                    const QString& regionId, const QString& bdAddr);
    static Route sysCompliance(int type);
    // Each image as JPEG bytes (QImage::save(&buffer, "JPEG") with the default quality). An entry that
    // is not JPEG data (an image that could not be encoded) is left out, so no broken part is sent.
    static Route uploadImages(const QList<QByteArray>& images);
    static Route uploadLogs(const QByteArray& data);
    // Cases 25 to 30 (without values).
    static Route userData();
    static Route serNumList();
    static Route logout();
    static Route delUser();
    static Route pcVersion();
    static Route sysASQ();

    Case routeCase() const { return m_case; }
    QString path() const;
    Method method() const;
    const Parameters& parameters() const { return m_parameters; }
    // The body or query; multipart file names carry the local date and time of this call.
    Task task() const;
    Headers headers() const;
    QUrl baseURL() const;

    // True for the routes whose successful reply carries the user's access token.
    bool replyCarriesCredentials() const;
    // True for the signed-in account's own routes (its record, products, password, sign-out and
    // deletion): they mean nothing without the stored access token and are never sent without one.
    bool needsToken() const;

    // True for the requests a signed-in user makes as that user: the account's own (needsToken) and
    // the feedback with its uploads. Sent while signed in, such a request belongs to that session
    // (NetworkManager): nothing of it acts once the session has ended.
    bool madeForSession() const;

    // Binds the request to the signed-in session `session` (NetworkManager::session()) in place of
    // the one current when it is sent: for a request sent later in a task the user began in that
    // session (the feedback's, after its uploads).
    Route& inSession(quint64 session) {
        m_session = session;
        return *this;
    }
    std::optional<quint64> session() const { return m_session; }

    // What the live accessors read, as pure functions.
    static Headers headers(Case c, const QString& token, const QString& lang, const std::optional<OVRegionModel>& region);
    static QUrl baseURL(SERVER_TYPE serverType, const std::optional<QString>& regionValue,
                        const BackendConfiguration& configuration);
    static QUrl getHostApi(const std::optional<QString>& regionValue, const BackendConfiguration& configuration);
    static QUrl getPreHostApi(const std::optional<QString>& regionValue, const BackendConfiguration& configuration);
    // The calling-code value as a decimal integer (optional sign); anything else counts as 0.
    static qint64 regionNumber(const std::optional<QString>& regionValue);
    // The base address with the route's path appended as further path segments.
    static QUrl requestURL(const QUrl& base, const QString& path);
    // Standard percent-encoding of keys and values (everything but A-Z a-z 0-9 - . _ ~), keys in order.
    static QString encodeQuery(const QJsonObject& parameters);

private:
    explicit Route(Case c) : m_case(c) {}
    Case m_case;
    Parameters m_parameters;
    QList<QByteArray> m_images;
    QByteArray m_logData;
    std::optional<quint64> m_session;
};

#include "common/GlobalVar.h"

#include "Config/GeoIpConfig.h"
#include "Stability/LogRedaction.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Stability/ConsoleLog.h"
#include "Stability/Logger.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

namespace {
// Beside the calling code: several regions share one (1: the United States and Canada; 7: Russia
// and Kazakhstan), and the code alone would bring back the first of them at the next start.
const QString kRegionCountryKey = QStringLiteral("global.regionCountryCode");
// What a plain GET may take before it counts as unreachable.
constexpr int kGeoIpTimeoutMs = 60'000;

std::mutex g_servicesMutex;
QUrl g_services[2] = {QUrl(QString::fromUtf8(GeoIpConfig::kPrimaryUrl)),
                      QUrl(QString::fromUtf8(GeoIpConfig::kSecondaryUrl))};
} // namespace

std::mutex GlobalVar::s_sharedMutex;
GlobalVar* GlobalVar::s_shared = nullptr;

GlobalVar::GlobalVar() = default;

GlobalVar::~GlobalVar() {
    // Replies aborted by the manager's destruction must not reach a holder being destroyed.
    if (m_network) {
        for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) reply->disconnect();
    }
}

GlobalVar& GlobalVar::shareInstance() {
    GlobalVar* created = nullptr;
    {
        std::lock_guard lock(s_sharedMutex);
        if (!s_shared) s_shared = created = new GlobalVar;
    }
    if (created) created->start();
    return *s_shared;
}

void GlobalVar::setGeoIpServices(const QUrl& primary, const QUrl& secondary) {
    std::lock_guard lock(g_servicesMutex);
    g_services[0] = primary;
    g_services[1] = secondary;
}

void GlobalVar::start() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    const QString stored = defaults.string(regionKey);
    if (stored.isEmpty() || stored == QLatin1String("0")) {
        initDefaultSelectedRegion();
        return;
    }
    std::lock_guard lock(m_mutex);
    m_storedToFind = StoredRegion{stored, defaults.string(kRegionCountryKey)};
}

std::optional<OVRegionModel> GlobalVar::selectedRegion() const {
    std::lock_guard lock(m_mutex);
    if (m_storedToFind) {
        const StoredRegion stored = *std::exchange(m_storedToFind, std::nullopt);
        const QList<OVRegionModel> regions = regionModes();
        std::optional<OVRegionModel> found;
        for (const OVRegionModel& r : regions) {
            if (r.value != stored.value) continue;
            if (!found) found = r;
            if (!stored.countryCode.isEmpty() && r.countryCode == stored.countryCode) {
                found = r;
                break;
            }
        }
        // A calling code the list no longer holds: nothing is selected and nothing guessed.
        m_selected = found;
    }
    return m_selected;
}

void GlobalVar::setSelectedRegion(const OVRegionModel& region) {
    {
        std::lock_guard lock(m_mutex);
        ++m_choices;
    }
    storeSelectedRegion(region);
}

void GlobalVar::adoptGuessedRegion(const OVRegionModel& region) {
    {
        // A region chosen while the guess was on its way is the user's answer: the guess gives way.
        std::lock_guard lock(m_mutex);
        if (m_guessing && m_choices != m_choicesWhenGuessStarted) {
            Logger::info(QStringLiteral("GEOLocationManager answer ignored: a region was chosen meanwhile"));
            return;
        }
    }
    storeSelectedRegion(region);
}

void GlobalVar::storeSelectedRegion(const OVRegionModel& region) {
    {
        std::lock_guard lock(m_mutex);
        m_selected = region;
        m_storedToFind.reset();
    }
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    defaults.setValue(regionKey, region.value);
    defaults.setValue(kRegionCountryKey, region.countryCode);
    Platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kRegionDidChangeNotification), {},
                                                      {{QStringLiteral("selectedRegion"), QVariant::fromValue(region)}});
}

std::optional<QJsonArray> GlobalVar::readJsonFile(const QString& name) {
    QFile file(QStringLiteral(":/") + name + QStringLiteral(".json"));
    if (!file.exists()) {
        TARVO_CONSOLE_LOG(QStringLiteral("file not exist"));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        TARVO_CONSOLE_LOG(QStringLiteral("Failed to read JSON file"));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        TARVO_CONSOLE_LOG(QStringLiteral("Error parsing JSON data: ") +
                          (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an array")));
        return std::nullopt;
    }
    const QJsonArray array = doc.array();
    QJsonArray reversed;
    for (qsizetype i = array.size() - 1; i >= 0; --i) reversed.append(array.at(i));
    return reversed;
}

QList<OVRegionModel> GlobalVar::regionModes() const {
    QList<OVRegionModel> regions;
    const auto array = readJsonFile(QStringLiteral("region"));
    if (!array) return regions;
    for (const QJsonValue& v : *array) {
        const QJsonObject o = v.toObject();
        regions.append(OVRegionModel::instance(o.value(QStringLiteral("language")).toString(),
                                               o.value(QStringLiteral("code")).toString(),
                                               o.value(QStringLiteral("countryCode")).toString()));
    }
    return regions;
}

QString GlobalVar::countryCodeFromAnswer(const QByteArray& body) {
    if (body.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject o = doc.object();
    // The answer also names the user's public address, city, postcode, coordinates and provider:
    // the line keeps only what the guess reads, the country fields, and the answer's status.
    QJsonObject logged;
    for (const char* key : {"status", "countryCode", "country"}) {
        const QString name = QString::fromLatin1(key);
        if (o.contains(name)) logged.insert(name, o.value(name));
    }
    Logger::info(QStringLiteral("GEOLocationManager getGeoLocation ") +
                 LogRedaction::maskedJsonBody(QJsonDocument(logged).toJson(QJsonDocument::Compact), false).value_or(QString()));
    const QJsonValue code = o.value(QStringLiteral("countryCode"));
    if (code.isString()) return code.toString();
    const QJsonValue country = o.value(QStringLiteral("country"));
    if (country.isString()) return country.toString();
    return {};
}

void GlobalVar::initDefaultSelectedRegion() {
    {
        std::lock_guard lock(m_mutex);
        m_guessing = true;
        m_choicesWhenGuessStarted = m_choices;
    }
    // The network manager and its replies live on the main thread; so do the holder's observers.
    Platform::Dispatch::main().async([this] { askGeoIp(0); });
}

void GlobalVar::askGeoIp(int service) {
    QUrl url;
    {
        std::lock_guard lock(g_servicesMutex);
        url = g_services[service];
    }
    // A build that sets a service's address empty (or to something that is no web address) has
    // turned that service off: nothing is asked, and the guess goes on as after no answer.
    if (url.isEmpty() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        Logger::info(QStringLiteral("GEOLocationManager: geo-IP service %1 is off in this build").arg(service + 1));
        if (service == 0) askGeoIp(1);
        else setDefaultRegion();
        return;
    }
    if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
    url.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path() + QStringLiteral("json")
                                                      : url.path() + QStringLiteral("/json"));
    QNetworkRequest request(url);
    request.setTransferTimeout(kGeoIpTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, m_network.get(), [this, reply, service, url] {
        reply->deleteLater();
        QByteArray body;
        // Failures below the HTTP layer (connection, DNS, time-out, proxy) give no answer; an
        // HTTP error status still has its body read.
        const auto error = reply->error();
        if (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied) {
            body = reply->readAll();
        } else {
            Logger::warning(QStringLiteral("GEOLocationManager %1: %2")
                                .arg(url.host(), LogRedaction::errorKind(error)));
        }
        const QString code = countryCodeFromAnswer(body);
        if (!code.isEmpty()) {
            setRegion(code);
        } else if (service == 0) {
            askGeoIp(1);
        } else {
            setDefaultRegion();
        }
    });
}

void GlobalVar::setRegion(const QString& countryCode) {
    const QList<OVRegionModel> regions = regionModes();
    for (const OVRegionModel& r : regions) {
        if (r.countryCode == countryCode) {
            adoptGuessedRegion(r);
            return;
        }
    }
    setDefaultRegion();
}

void GlobalVar::setDefaultRegion() {
    const QList<OVRegionModel> regions = regionModes();
    for (const OVRegionModel& r : regions) {
        if (r.value == QLatin1String("0")) {
            adoptGuessedRegion(r);
            return;
        }
    }
}

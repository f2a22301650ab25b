#pragma once
#include "common/OVRegionModel.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

inline const char* const kRegionDidChangeNotification = "RegionDidChangeNotification";

// The process-wide holder of the selected region, stored under "global.region" (its calling code).
// Created on the main thread; with no region stored (or the fallback "0") its creation starts the
// first-run guess from the public IP address, which ends on the main thread.
class GlobalVar {
public:
    static GlobalVar& shareInstance();

    const QString languageKey = QStringLiteral("global.language"); // never used for storage
    const QString regionKey = QStringLiteral("global.region");

    std::optional<OVRegionModel> selectedRegion() const;
    // Keeps the model, stores its value and posts "RegionDidChangeNotification" synchronously with
    // the model under "selectedRegion" (a QVariant holding an OVRegionModel).
    void setSelectedRegion(const OVRegionModel& region);
    // The region list from the "region" resource, in reverse file order; empty on a read failure.
    QList<OVRegionModel> regionModes() const;
    // The named JSON resource (":/<name>.json") reversed; none (and a console line) on failure.
    static std::optional<QJsonArray> readJsonFile(const QString& name);

    // Starts the first-run guess: the first geo-IP service, then the second, then the fallback.
    void initDefaultSelectedRegion();
    // Applies a guessed country code: its region, else the fallback "0". A guess never replaces a
    // region chosen (setSelectedRegion) after the first-run guess started.
    void setRegion(const QString& countryCode);
    void setDefaultRegion();
    // The country code in a geo-IP answer ("countryCode", else "country"); empty when unusable.
    static QString countryCodeFromAnswer(const QByteArray& body);

    // The two geo-IP services (built-in defaults from the build configuration). Tests point them
    // at a local fixture before the holder is created.
    static void setGeoIpServices(const QUrl& primary, const QUrl& secondary);

private:
    // Tests drop the holder so that the next shareInstance() runs the start-up steps again.
    friend struct TestAccess;
    static std::mutex s_sharedMutex;
    static GlobalVar* s_shared;   // made by the first shareInstance(); lives to the end of the process

    GlobalVar();
    ~GlobalVar();
    void start();
    void askGeoIp(int service);
    void adoptGuessedRegion(const OVRegionModel& region);
    void storeSelectedRegion(const OVRegionModel& region);

    mutable std::mutex m_mutex;
    mutable std::optional<OVRegionModel> m_selected;
    // The region stored at start (calling code and country code), looked up in the region list when
    // the selected region is first asked for: start-up does not read the list for it.
    struct StoredRegion {
        QString value;
        QString countryCode;
    };
    mutable std::optional<StoredRegion> m_storedToFind;
    quint64 m_choices = 0;                  // regions chosen through setSelectedRegion
    bool m_guessing = false;                // the first-run guess has started
    quint64 m_choicesWhenGuessStarted = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

Q_DECLARE_METATYPE(OVRegionModel)

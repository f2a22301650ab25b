#pragma once
#include <QUrl>
#include <chrono>

// Where the backend lives: the base address of each server (scheme, host, port and path) and the
// no-progress limit of a transfer. The defaults come from the build (CMake cache variables
// TARVO_HOST_PROD_CN, _AP, _US, _EU, TARVO_HOST_PRE_CN, _HK and TARVO_DEV_SERVER_ADDRESS); tests
// point every address at the local fake backend. Read afresh for every request; safe from any thread.
struct BackendConfiguration {
    QUrl productionChina;        // https, no port, no path
    QUrl productionAsiaPacific;
    QUrl productionAmericas;
    QUrl productionEurope;
    QUrl preReleaseChina;        // https, port 28080, path "/apis"
    QUrl preReleaseHongKong;     // https, port 8080, path "/apis"
    QUrl development;            // http, port 29002, path "/apis"
    // A transfer that moves no byte in either direction for this long fails.
    std::chrono::milliseconds transferTimeout{10000};
    // Whatever it does, a request that has not ended this long after it was sent fails: a server
    // trickling a byte now and then never trips the no-progress limit.
    std::chrono::milliseconds requestDeadline{60000};
    // An update package (firmware, language pack, the application's own installer) whose download
    // receives no byte for this long fails, so a server gone quiet ends the update with "Failed to
    // download firmware" instead of leaving it at its download percentage; a slow one that keeps
    // moving is not cut.
    std::chrono::milliseconds packageTransferTimeout{30000};

    static BackendConfiguration defaults();
    // Every base address set to `base` (tests).
    static BackendConfiguration allAt(const QUrl& base);

    static BackendConfiguration current();
    static void setCurrent(const BackendConfiguration& configuration);
    static void resetToDefaults();
};

/*
 * Builds the set of server addresses and keeps one current configuration for the whole process
 * behind a mutex. The first read fills it with the defaults unless setCurrent() came earlier, and
 * resetToDefaults() empties it so that the next read builds them again.
 */
#include "Network/BackendConfiguration.h"

#include "Network/BackendHosts.h"

#include <mutex>
#include <optional>

namespace {
QUrl makeUrl(const QString& scheme, const char* host, int port, const QString& path) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(QString::fromUtf8(host));
    if (port > 0) url.setPort(port);
    if (!path.isEmpty()) url.setPath(path);
    return url;
}

std::mutex g_mutex;
std::optional<BackendConfiguration> g_current;
} // namespace

BackendConfiguration BackendConfiguration::defaults() {
    const QString https = QStringLiteral("https");
    const QString apis = QStringLiteral("/apis");
    BackendConfiguration c;
    c.productionChina = makeUrl(https, BackendHosts::kProductionChina, -1, {});
    c.productionAsiaPacific = makeUrl(https, BackendHosts::kProductionAsiaPacific, -1, {});
    c.productionAmericas = makeUrl(https, BackendHosts::kProductionAmericas, -1, {});
    c.productionEurope = makeUrl(https, BackendHosts::kProductionEurope, -1, {});
    c.preReleaseChina = makeUrl(https, BackendHosts::kPreReleaseChina, 28080, apis);
    c.preReleaseHongKong = makeUrl(https, BackendHosts::kPreReleaseHongKong, 8080, apis);
    c.development = makeUrl(QStringLiteral("http"), BackendHosts::kDevelopmentAddress, 29002, apis);
    return c;
}

BackendConfiguration BackendConfiguration::allAt(const QUrl& base) {
    // Only the addresses are replaced; the three time limits keep their member defaults.
    BackendConfiguration c;
    c.productionChina = c.productionAsiaPacific = c.productionAmericas = c.productionEurope = base;
    c.preReleaseChina = c.preReleaseHongKong = c.development = base;
    return c;
}

BackendConfiguration BackendConfiguration::current() {
    std::lock_guard lock(g_mutex);
    if (!g_current) g_current = defaults();
    // Returned as a copy made under the lock, so a later setCurrent() does not alter what the
    // caller holds.
    return *g_current;
}

void BackendConfiguration::setCurrent(const BackendConfiguration& configuration) {
    std::lock_guard lock(g_mutex);
    g_current = configuration;
}

void BackendConfiguration::resetToDefaults() {
    std::lock_guard lock(g_mutex);
    g_current.reset();
}

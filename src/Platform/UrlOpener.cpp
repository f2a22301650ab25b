#include "Platform/UrlOpener.h"

#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"

#include <QDesktopServices>

namespace Platform {

std::function<bool(const QUrl&)>& UrlOpener::handler() {
    static std::function<bool(const QUrl&)> h;
    return h;
}

bool UrlOpener::isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool UrlOpener::openWebUrl(const QUrl& url) {
    if (!isWebUrl(url)) {
        // The address comes from outside: the log shows no user-info or query, and a bounded excerpt.
        Logger::warning(QStringLiteral("Refused to open an address that is not a web page: ") + LogRedaction::addressForLog(url));
        return false;
    }
    if (handler()) return handler()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace Platform

#include "Platform/UrlOpener.h"

#include "Stability/LogRedaction.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"

#include <QDesktopServices>
#include <QStandardPaths>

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
        // The address comes from outside: the log shows its scheme, host and the shape of its path.
        Logger::warning(QStringLiteral("Refused to open an address that is not a web page: ") + LogRedaction::handedOutAddress(url));
        return false;
    }
    if (handler()) return handler()(url);
    return openWithDesktop(url);
}

bool UrlOpener::openWithDesktop(const QUrl& url) {
    // The desktop's opener is started from here, so that what it (and a program it starts) prints
    // is read on a pipe of its own, a line at a time, and kept by its shape.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && PrintedOutput::startProgram(opener, {QString::fromLatin1(url.toEncoded())}) > 0) return true;
    // Without it Qt looks for a program itself; what it says is kept by its shape too.
    return QDesktopServices::openUrl(url);
}

} // namespace Platform

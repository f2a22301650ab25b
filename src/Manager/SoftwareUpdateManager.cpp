/*
 * Carries the application's own update from the version check to the opened installer. A start
 * asks the backend for the newest release, or takes an address as given, and downloads into the
 * cache folder; the package's signature is then checked off the main thread, the file is renamed
 * to its cache name, and its path is held until a window can ask the user. m_isUpdating and m_run
 * tie these steps together: an ending clears the flag and raises the run, so a late callback can
 * tell that its run is over. Failures reach the user through updateCompletionHandler(), while a
 * cancel ends silently.
 */
#include "Manager/SoftwareUpdateManager.h"

#include "Components/NetworkMonitor.h"
#include "Config/BuildInfo.h"
#include "Extensions/StringLocalizable.h"
#include "Manager/FirmwareDownloader.h"
#include "Manager/SelfUpdateConfig.h"
#include "Network/APIRetStruct.h"
#include "Stability/LogRedaction.h"
#include "Network/NetworkManager.h"
#include "Platform/DebianPackageSignature.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/Scheduler.h"
#include "Stability/Logger.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Both texts stay untranslated here and go through localizable() where they are used; translating
// them here would happen once, during static initialisation.
const QString kNetworkText = QStringLiteral("A network error occurred. Please check the network status and try again.");
const QString kFailed = QStringLiteral("Update failed");

// The backend's record of the newest desktop release. Every key is required: a record that lacks
// one, or holds a value of another type, does not decode.
struct VersionInfo {
    // Decoding accepts zero and negative values; startUpdate() refuses them before it downloads.
    qint64 fileLength = 0;
    QString name;
    qint64 os = 0;
    QString remark;
    QString url;
    qint64 version = 0;
    // This text decides whether the release is newer. The integer `version` must be present but is
    // not compared.
    QString versionName;

    // Fills a local record and returns it only when all fields were read, so a caller never gets a
    // half-filled one.
    static std::optional<VersionInfo> fromJson(const QJsonValue& value, QString* error) {
        if (!value.isObject()) {
            JsonCodingDetail::setError(error, QStringLiteral("Expected to decode Dictionary but found another type."));
            return std::nullopt;
        }
        const QJsonObject o = value.toObject();
        VersionInfo v;
        auto integer = [&](const char* key, qint64& out) {
            const auto n = JsonCodingDetail::integerOf(o.value(QLatin1String(key)));
            if (n) out = *n;
            else JsonCodingDetail::setError(error, QStringLiteral("Missing or invalid integer \"%1\"").arg(QLatin1String(key)));
            return n.has_value();
        };
        auto text = [&](const char* key, QString& out) {
            const QJsonValue j = o.value(QLatin1String(key));
            if (j.isString()) out = j.toString();
            else JsonCodingDetail::setError(error, QStringLiteral("Missing or invalid text \"%1\"").arg(QLatin1String(key)));
            return j.isString();
        };
        // The chain stops at the first field that fails, so the error names that one: a record
        // without "name" and "url" reports "name".
        if (!integer("fileLength", v.fileLength) || !text("name", v.name) || !integer("os", v.os) ||
            !text("remark", v.remark) || !text("url", v.url) || !integer("version", v.version) ||
            !text("versionName", v.versionName)) {
            return std::nullopt;
        }
        return v;
    }
    QJsonValue toJson() const {
        return QJsonObject{{QStringLiteral("fileLength"), fileLength}, {QStringLiteral("name"), name},
                           {QStringLiteral("os"), os},                 {QStringLiteral("remark"), remark},
                           {QStringLiteral("url"), url},               {QStringLiteral("version"), version},
                           {QStringLiteral("versionName"), versionName}};
    }
};

// The address's last path component, when it is a plain file name.
bool hasFileName(const QUrl& url) {
    // An address that ends in a slash has an empty file name and is refused. Scheme and host are
    // not judged here; startToFile() does that with isAllowedUrl().
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    const QString name = url.fileName();
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..");
}

} // namespace

SoftwareUpdateManager& SoftwareUpdateManager::shared() {
    // Created on first use and never deleted, so the callbacks that capture a bare `this` cannot
    // outlive it.
    static SoftwareUpdateManager* instance = new SoftwareUpdateManager;
    return *instance;
}

SoftwareUpdateManager::SoftwareUpdateManager()
    : m_downloader(std::make_unique<FirmwareDownloader>()),
      m_checks(std::make_unique<Platform::SerialQueue>(QStringLiteral("self-update checks"))),
      m_signingKey(QByteArray(SelfUpdateConfig::kSigningKey)),
      m_runningVersion(QString::fromUtf8(BuildInfo::kShortVersion)) {
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kNetworkDidBecomeUnstable), nullptr,
        [this](const Platform::Notification&) {
            // Losing the network matters only to a running update; without this test an idle
            // application would show a failure alert.
            if (!m_isUpdating) return;
            Logger::info(QStringLiteral("self-update: network lost"));
            m_downloader->cancel();
            // A version request still under way is not withdrawn. Its answer arrives after this
            // ending, and answersTheLastStart() decides whether it still counts.
            updateCompletionHandler(false, localizable(kNetworkText), std::nullopt);
        },
        Platform::NotificationCenter::Queue::Main);
}

// The digest only makes a name: 32 hex digits, whatever characters the address holds. The same
// address gives the same name even when its package has changed, so the name says nothing about
// the content.
QString SoftwareUpdateManager::cacheFileName(const QString& urlString) {
    const QByteArray digest = QCryptographicHash::hash(urlString.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral("_Tarvo Studio.deb");
}

// This is the folder startToFile() downloads into, which keeps the rename in finishDownload()
// within one directory; rename() cannot cross file systems.
QString SoftwareUpdateManager::cachePath(const QString& urlString) {
    return Platform::Paths::cacheDir() + QLatin1Char('/') + cacheFileName(urlString);
}

// Returns -1, 0 or 1 for a older than, equal to or newer than b. Runs of digits compare as
// numbers, other characters one by one: "1.9" against "1.10" reaches 9 against 10 and gives -1.
// When one text is the start of the other, the longer one is newer, so "1.2.0" ranks above "1.2".
int SoftwareUpdateManager::compareVersions(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // isDigit() also accepts digits of other scripts, which the scans below do not consume.
        // Without the limit to 128, two such digits would give empty runs and the loop would never
        // advance.
        if (a[i].isDigit() && b[j].isDigit() && a[i].unicode() < 128 && b[j].unicode() < 128) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].unicode() >= '0' && a[ei].unicode() <= '9') ++ei;
            while (ej < b.size() && b[ej].unicode() >= '0' && b[ej].unicode() <= '9') ++ej;
            // Compare by value without overflow: skip leading zeros, then length, then digits.
            qsizetype si = i, sj = j;
            while (si < ei - 1 && a[si] == u'0') ++si;
            while (sj < ej - 1 && b[sj] == u'0') ++sj;
            // With leading zeros gone, more digits means a larger number: "10" beats "9" by 2
            // digits to 1. The skip leaves the last digit in place, so "0" and "00" both compare
            // as "0".
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
            }
            // Equal runs may differ in length, as "07" and "7" do, so each index moves to the end
            // of its own run.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

namespace {
// Takes the key as an argument instead of reading the manager, so a worker can run it without
// touching members. Without a fileLength, any size but zero passes on to the signature check.
bool usablePackage(const QString& path, std::optional<qint64> fileLength, const QByteArray& signingKey) {
    const QFileInfo info(path);
    // isFile() follows a link to its target, so a link to a regular file would pass without the
    // second test.
    if (!info.isFile() || info.isSymLink()) return false;
    if (info.size() == 0 || (fileLength && info.size() != *fileLength)) return false;
    const auto signature = Platform::DebianPackageSignature::verify(path, signingKey);
    if (!signature.ok) Logger::error(QStringLiteral("self-update: package refused: ") + signature.error);
    return signature.ok;
}
} // namespace

// Checks the signature on the calling thread and blocks until it is done; verifyThen() is the
// variant that does not.
bool SoftwareUpdateManager::isUsablePackage(const QString& path, std::optional<qint64> fileLength) const {
    return usablePackage(path, fileLength, m_signingKey);
}

// Works on copies of the path and key, then returns to the main thread for `then`, which must not
// be empty. The answer arrives after this call has returned, so a callback must check for itself
// whether its run still counts.
void SoftwareUpdateManager::verifyThen(const QString& path, std::optional<qint64> fileLength, std::function<void(bool)> then) {
    m_checks->async([path, fileLength, key = m_signingKey, then = std::move(then)]() mutable {
        const bool ok = usablePackage(path, fileLength, key);
        Platform::Dispatch::main().async([ok, then = std::move(then)] { then(ok); });
    });
}

// For 64 MiB this is 120 s plus 67108864 / 16384 = 4096 s, so 4216 s. Without a length the largest
// accepted package, 256 MiB, is assumed: 16504 s.
std::chrono::milliseconds SoftwareUpdateManager::downloadDeadline(std::optional<qint64> fileLength) {
    return FirmwareDownloader::downloadDeadline(fileLength);
}

// With askBackend the address comes from the release record and urlString is not used. Without it
// urlString is downloaded as given, with no length to hold the package to.
void SoftwareUpdateManager::startUpdate(const QString& urlString, bool askBackend) {
    // One self-update at a time: a second one would fetch the package a second time while the
    // sheet's Cancel could stop only one of them.
    if (m_isUpdating) {
        Logger::warning(QStringLiteral("self-update refused: one is already running"));
        return;
    }
    // No run has begun and no sheet is up yet, so the alert is shown directly and there is no
    // state to undo.
    if (NetworkMonitor::shared().currentStatus() == NetworkMonitor::PathStatus::unsatisfied) {
        if (m_ui.showAlert) m_ui.showAlert(localizable(kFailed), localizable(kNetworkText));
        return;
    }
    // Set before the request goes out, so a second start is refused while the check is still
    // asking. m_lastStart keeps this run's number after an ending has raised m_run.
    m_isUpdating = true;
    const quint64 run = ++m_run;
    m_lastStart = run;
    if (!askBackend) {
        downloadAndUpdate(urlString, false);
        return;
    }
    Network().route<APIRetStruct<VersionInfo>>(
        Route::pcVersion(),
        [this, run](APIRetStruct<VersionInfo> reply) {
            if (!answersTheLastStart(run)) return;
            if (!reply.result) {
                updateCompletionHandler(false, localizable(kFailed), std::nullopt);
                return;
            }
            const VersionInfo& info = *reply.result;
            Logger::info(QStringLiteral("self-update: running %1, offered %2")
                             .arg(m_runningVersion, LogRedaction::valueForLog(QStringLiteral("versionName"), info.versionName)));
            // Running "2.9.1" with "2.10.0" offered gives -1 and goes on; an equal or older offer
            // ends as up to date.
            if (compareVersions(m_runningVersion, info.versionName) < 0) {
                // The network was lost while the check asked, and the user was told the update
                // failed: a newer version then starts no download for an update that has ended.
                if (!m_isUpdating) {
                    Logger::info(QStringLiteral("self-update: a newer version was offered after the update ended; nothing is downloaded"));
                    return;
                }
                // The release record states the package's length in bytes: a download of any other
                // length is not the published package.
                if (info.fileLength <= 0) {
                    Logger::error(QStringLiteral("self-update: the release record gives no package length (%1)").arg(LogRedaction::backendNumber(info.fileLength)));
                    updateCompletionHandler(false, localizable(kFailed), std::nullopt);
                    return;
                }
                downloadAndUpdate(info.url, false, info.fileLength);
            } else {
                // Passed as a failure because there is no package to offer: that path closes a
                // sheet if one is shown and displays the message.
                updateCompletionHandler(false, localizable(QStringLiteral("Up to date")), std::nullopt);
            }
        },
        [this, run](NetworkError error) {
            if (!answersTheLastStart(run)) return;
            Logger::error(QStringLiteral("self-update: version request failed: ") + error.descriptionForLog());
            updateCompletionHandler(false, localizable(kFailed), std::nullopt);
        });
}

// Say a start gets run 5. A network loss raises m_run to 6 and clears m_isUpdating, and run 5
// still answers; the next start sets both numbers to 7, and run 5 no longer does. The second
// condition matters because downloadAndUpdate() sets m_isUpdating without changing m_lastStart.
bool SoftwareUpdateManager::answersTheLastStart(quint64 run) const {
    // The version check's answer is acted on while its self-update runs, and also after the
    // network was lost while it asked (a failure or "Up to date" is still said), but never once a
    // newer self-update has started: ending that one would leave its sheet without an outcome.
    return run == m_lastStart && (run == m_run || !m_isUpdating);
}

// Works under the current m_run and does not raise it; startUpdate() has already done so. An
// absent fileLength means unknown and is accepted, while zero or less is refused.
void SoftwareUpdateManager::downloadAndUpdate(const QString& urlString, bool useCacheFile, std::optional<qint64> fileLength) {
    m_isUpdating = true;
    const quint64 run = m_run;
    // Presented before the address is checked, so the failures below find a sheet to dismiss. Its
    // Cancel leads to cancel().
    if (m_ui.presentProgressSheet) m_ui.presentProgressSheet([this] { cancel(); });

    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it.
    const QUrl url(urlString, QUrl::StrictMode);
    if (!hasFileName(url)) {
        Logger::error(QStringLiteral("Invalid URL for update."));
        updateCompletionHandler(false, localizable(kFailed), std::nullopt);
        return;
    }
    if (fileLength && *fileLength <= 0) {
        Logger::error(QStringLiteral("self-update: no usable package length (%1)").arg(LogRedaction::backendNumber(*fileLength)));
        updateCompletionHandler(false, localizable(kFailed), std::nullopt);
        return;
    }
    if (useCacheFile) {
        // The cached package is verified within this call, signature included, before any download
        // is considered.
        if (auto cached = getDownloadedFile(urlString, fileLength)) {
            updateCompletionHandler(true, std::nullopt, cached);
            return;
        }
    }
    Logger::info(QStringLiteral("self-update: downloading ") + LogRedaction::handedOutAddress(url));
    m_downloader->startToFile(
        url, Platform::Paths::cacheDir(), fileLength,
        [this, run](float percent) {
            if (run != m_run || !m_isUpdating) return;
            Logger::info(QStringLiteral("downloadAndUpdate %1%").arg(percent, 0, 'f', 1));
            if (m_ui.updateTips) m_ui.updateTips(localizable(QStringLiteral("Downloading data...")), percent);
        },
        [this, run, urlString](const FirmwareDownloader::FileResult& result) {
            // A successful result hands over ownership of the file, so a run that has ended must
            // delete it here. A failed download has already removed its own.
            if (run != m_run || !m_isUpdating) {
                if (result.ok) QFile::remove(result.path);
                return;
            }
            if (!result.ok) {
                Logger::error(QStringLiteral("self-update: download failed: ") + result.error);
                updateCompletionHandler(false, localizable(kFailed), std::nullopt);
                return;
            }
            finishDownload(run, urlString, result.path);
        });
}

// Owns the downloaded file from here on: each way out either renames it or removes it.
void SoftwareUpdateManager::finishDownload(quint64 run, const QString& urlString, const QString& downloadedPath) {
    // The length was held to the record's while the file was written; what is left is whether it is
    // the maker's package.
    verifyThen(downloadedPath, std::nullopt, [this, run, urlString, downloadedPath](bool ok) {
        // The update may have been cancelled, or the network lost, while the signature was
        // checked. The downloader let go of the file when it reported success, so its cancel() no
        // longer removes it.
        if (run != m_run || !m_isUpdating) {
            QFile::remove(downloadedPath);
            return;
        }
        if (!ok) {
            QFile::remove(downloadedPath);
            updateCompletionHandler(false, localizable(kFailed), std::nullopt);
            return;
        }
        // The verified download replaces whatever is at the cache name (an earlier package at the
        // same address would otherwise be opened in place of the one just fetched); rename()
        // replaces a link there itself, never the file it points to.
        const QString target = cachePath(urlString);
        if (std::rename(QFile::encodeName(downloadedPath).constData(), QFile::encodeName(target).constData()) != 0) {
            Logger::error(QStringLiteral("文件移动失败: ") + QString::fromLocal8Bit(std::strerror(errno)));
            QFile::remove(downloadedPath);
            updateCompletionHandler(false, localizable(kFailed), std::nullopt);
            return;
        }
        Logger::info(QStringLiteral("文件已成功移动到: ") + target);
        updateCompletionHandler(true, std::nullopt, target);
    });
}

// Without a fileLength, a non-empty file at the cache name counts once its signature verifies.
std::optional<QString> SoftwareUpdateManager::getDownloadedFile(const QString& urlString, std::optional<qint64> fileLength) const {
    const QString path = cachePath(urlString);
    if (isUsablePackage(path, fileLength)) return path;
    return std::nullopt;
}

// Ends the run without a message. A signature check already queued still finishes, but its
// callback sees the raised m_run and deletes the file.
void SoftwareUpdateManager::cancel() {
    if (!m_isUpdating) return;
    Logger::info(QStringLiteral("self-update cancelled"));
    m_isUpdating = false;
    ++m_run;
    m_downloader->cancel();
}

void SoftwareUpdateManager::updateCompletionHandler(bool success, const std::optional<QString>& message,
                                                    const std::optional<QString>& path) {
    // The state changes at once and only the user interface work is queued, so a new update can
    // start before the alert appears.
    m_isUpdating = false;
    ++m_run;
    // A partial download's file goes with it.
    m_downloader->cancel();
    Platform::Dispatch::main().async([this, success, message, path] {
        if (!success) {
            if (m_ui.isProgressSheetShown && m_ui.isProgressSheetShown() && m_ui.dismissProgressSheet) m_ui.dismissProgressSheet();
            if (m_ui.showAlert) m_ui.showAlert(std::nullopt, message.value_or(localizable(kFailed)));
            return;
        }
        if (!path) return;
        // Replaces an installer still waiting from an earlier update; only the latest one is
        // offered.
        m_pendingInstaller = path;
        offerPendingInstaller();
    });
}

// Can be called again when a window becomes available: the path stays pending until the user
// accepts, and a call with nothing pending does nothing.
void SoftwareUpdateManager::offerPendingInstaller() {
    if (!m_pendingInstaller || !m_ui.showSuccessState) return;
    const QString path = *m_pendingInstaller;
    const bool shown = m_ui.showSuccessState([this, path] {
        // A newer package may have become pending while the question was open. Only the accepted
        // path is cleared, so the newer one is still offered.
        if (m_pendingInstaller == path) m_pendingInstaller.reset();
        installPkg(path);
    });
    if (!shown) Logger::info(QStringLiteral("self-update: the installer waits until a window can ask the user"));
}

void SoftwareUpdateManager::installPkg(const QString& path) {
    // exists() follows links and is false for one whose target is gone. The second test lets such
    // a link through to the check below, which refuses and removes it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        print(QStringLiteral("Error: Package file does not exist at path ") + path);
        return;
    }
    // Checked again as it is opened: the file may have changed since it was downloaded.
    verifyThen(path, std::nullopt, [this, path](bool ok) {
        if (!ok) {
            Logger::error(QStringLiteral("self-update: refused package ") + path);
            QFile::remove(path);
            updateCompletionHandler(false, localizable(kFailed), std::nullopt);
            return;
        }
        // A missing open handler counts as a failure to open. The verified package stays in the
        // cache in either case.
        if (!m_open || !m_open(path)) {
            Logger::error(QStringLiteral("self-update: the desktop could not open ") + path);
            updateCompletionHandler(false, localizable(kFailed), std::nullopt);
        }
    });
}


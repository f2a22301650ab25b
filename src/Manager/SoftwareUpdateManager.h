#pragma once
#include "Manager/FirmwareDownloader.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class SerialQueue;
}

// Brings a newer version of the application onto the machine: asks the backend for the newest
// installer, compares versions, downloads the Debian package into the per-user cache while the
// progress sheet shows it, verifies it, and hands it to the desktop's installer once the user
// confirms (or the sheet's countdown ends). A package is the maker's only when it carries a good
// origin signature by the maker's key (TARVO_PACKAGE_SIGNING_KEY); one that does not is deleted and
// never reaches the installer. The download is written to a new file as it arrives and checked off
// the main thread; only a verified file is renamed over the cache name. One self-update at a time;
// every ending (up to date, failure, network loss, cancel, success) leaves the manager idle with no
// partial file behind. Main thread only. The screens are reached only through the hooks, so this
// links no widgets.
class SoftwareUpdateManager {
public:
    struct UiHooks {
        // The standard alert on the front window ("update_exclamation", one "Close" button).
        std::function<void(const std::optional<QString>& title, const QString& tips)> showAlert;
        // Presents the progress sheet in its downloading face; `cancel` runs when the user closes it
        // there. False when no window could hold it.
        std::function<bool(std::function<void()> cancel)> presentProgressSheet;
        std::function<bool()> isProgressSheetShown;
        // Progress in percent (clamped by the sheet).
        std::function<void(const QString& tips, float percent)> updateTips;
        // Closes the sheet without running any of its callbacks.
        std::function<void()> dismissProgressSheet;
        // The success face; `install` runs when the user presses "Install Now" or its countdown ends.
        // False when no window could show it: then nothing is installed until the user is asked.
        std::function<bool(std::function<void()> install)> showSuccessState;
    };
    // Opens a verified package with the desktop's installer; true when the desktop took it.
    using InstallerOpener = std::function<bool(const QString& path)>;

    static SoftwareUpdateManager& shared();

    void setUiHooks(UiHooks hooks) { m_ui = std::move(hooks); }
    void setInstallerOpener(InstallerOpener opener) { m_open = std::move(opener); }

    // With `askBackend` the backend decides what is downloaded; without it `urlString` is downloaded
    // at once. Refused (logged) while a self-update runs.
    void startUpdate(const QString& urlString, bool askBackend);
    void downloadAndUpdate(const QString& urlString, bool useCacheFile, std::optional<qint64> fileLength = std::nullopt);
    // The cache path of the address when a package that passes the checks lies there (checked here,
    // on the calling thread).
    std::optional<QString> getDownloadedFile(const QString& urlString, std::optional<qint64> fileLength = std::nullopt) const;
    void updateCompletionHandler(bool success, const std::optional<QString>& message, const std::optional<QString>& path);
    void installPkg(const QString& path);
    // The sheet's Cancel: ends the self-update quietly.
    void cancel();

    bool isUpdating() const { return m_isUpdating; }
    // A verified package waiting for the user because no window was shown when it arrived.
    const std::optional<QString>& pendingInstallerPath() const { return m_pendingInstaller; }
    // Shows the waiting package's success face, if a window can hold it now.
    void offerPendingInstaller();

    // The version the application runs (the build's short version).
    const QString& runningVersion() const { return m_runningVersion; }

    // The cache file of an address: MD5 of its UTF-8 bytes in 32 lower-case hexadecimal digits
    // followed by "_Tarvo Studio.deb", in the per-user cache folder.
    static QString cacheFileName(const QString& urlString);
    static QString cachePath(const QString& urlString);
    // Numeric string order: runs of digits compare by value, other characters by code, the shorter
    // string first on a common prefix. Negative, zero or positive.
    static int compareVersions(const QString& a, const QString& b);
    // A file counts as an installer only when it is a regular file (not a link) of the record's
    // length, when one is given, and a Debian package carrying a good origin signature by the
    // maker's key. Blocking.
    bool isUsablePackage(const QString& path, std::optional<qint64> fileLength) const;

    // A download that keeps trickling must still end: the package of `fileLength` bytes (none: of
    // the largest accepted) has the downloader's deadline to arrive (FirmwareDownloader::
    // downloadDeadline), or the self-update fails with "Update failed" and the partial file is removed.
    static constexpr std::chrono::seconds kDeadlineBase = FirmwareDownloader::kDeadlineBase;
    static constexpr qint64 kFloorBytesPerSecond = FirmwareDownloader::kFloorBytesPerSecond;
    static std::chrono::milliseconds downloadDeadline(std::optional<qint64> fileLength);

private:
    // Tests start from an idle manager and choose the running version and the signing key.
    friend struct TestAccess;

    SoftwareUpdateManager();
    void fail(const QString& message);
    void finishDownload(quint64 run, const QString& urlString, const QString& downloadedPath);
    // Checks `path` off the main thread, then runs `then` on the main thread with the outcome.
    void verifyThen(const QString& path, std::optional<qint64> fileLength, std::function<void(bool ok)> then);

    bool m_isUpdating = false;
    // Whether an answer of the version check asked by self-update `run` is still acted on.
    bool answersTheLastStart(quint64 run) const;

    // One number per self-update: answers of an earlier one find it changed and are dropped.
    quint64 m_run = 0;
    // The number of the self-update started last.
    quint64 m_lastStart = 0;
    std::unique_ptr<FirmwareDownloader> m_downloader;
    std::unique_ptr<Platform::SerialQueue> m_checks;   // signature checks, off the main thread
    QByteArray m_signingKey;
    std::optional<QString> m_pendingInstaller;
    QString m_runningVersion;
    UiHooks m_ui;
    InstallerOpener m_open;
};

#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class SerialQueue;
}

// Unpacks a zip archive holding a new copy of the application ("Tarvo Studio.app", a folder) or its
// installer package ("Tarvo Studio.deb") into a fresh working folder "Unzipper_<UUID>" of the
// per-user cache, through libzip in this process. Safe by construction: an archive with an absolute
// or ".." entry name, a symbolic link or too many entries is refused before anything is written, and
// the bytes actually unpacked are capped; a refused or broken archive leaves no working folder
// behind. Every other unpacking keeps its working folder (less the application moved out of it)
// until `cleanUp()`. Unpackings run one after the other on "UnzipOperationQueue"; completions run
// on the main thread, progress texts on the queue's thread.
class Unzipper {
public:
    struct Error {
        QString domain = QStringLiteral("UnzipErrorDomain");
        int code = 0;          // one of the codes below
        QString description;   // for the log and the caller; never the archive's bytes
    };
    enum Code : int { archiveRefused = 1, moveFailed = 3 };

    static constexpr const char* kApplicationName = "Tarvo Studio.app";
    static constexpr const char* kPackageName = "Tarvo Studio.deb";

    static Unzipper& shared();
    ~Unzipper();

    // Unpacks and moves the application folder into `toDirectory`.
    void unzipFile(const QString& archivePath, const QString& toDirectory, std::function<void(const QString&)> progress,
                   std::function<void(bool, std::optional<Error>)> completion);
    // Unpacks and hands back the path where the package is expected in the working folder, whether
    // or not the archive held one: the caller finds out by looking there.
    void unzipPkgFile(const QString& archivePath, std::function<void(const QString&)> progress,
                      std::function<void(bool, std::optional<Error>, std::optional<QString>)> completion);
    // Removes every entry of the cache folder whose name contains "Unzipper_", folder and contents,
    // in listing order, stopping at the first that cannot be removed. A link is removed as a link,
    // never followed.
    void cleanUp();
    bool isUnzippingInProgress() const { return m_running.load() > 0; }

    // The largest total the entries may expand to.
    qint64 maxUnpackedBytes() const { return m_maxBytes.load(); }
    void setMaxUnpackedBytes(qint64 bytes) { m_maxBytes.store(bytes); }
    // Where the working folders are made (the per-user cache folder).
    static QString workingRoot();

private:
    Unzipper();
    // Unpacks on the queue; `then` runs on the main thread with the working folder or the error.
    void unpack(const QString& archivePath, std::function<void(const QString&)> progress,
                std::function<void(std::optional<QString> folder, std::optional<Error>)> then);

    std::unique_ptr<Platform::SerialQueue> m_queue;
    std::atomic<int> m_running{0};
    std::atomic<qint64> m_maxBytes{qint64(2) << 30};
};

/*
 * Unpacks archives on a serial queue and reports the outcome on the main thread. Both public entry
 * points go through unpack(), which makes a fresh folder, extracts into it and hands on either the
 * folder or an error. One of them then moves the application out, the other only names the path of
 * the package. The working folders share a name prefix, by which cleanUp() finds them later.
 */
#include "Components/Unzipper.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/ZipArchive.h"
#include "Stability/Logger.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

Unzipper& Unzipper::shared() {
    // Never deleted, so the queued work and main-thread callbacks that capture this cannot outlive
    // the object.
    static Unzipper* instance = new Unzipper;
    return *instance;
}

Unzipper::Unzipper() : m_queue(std::make_unique<Platform::SerialQueue>(QStringLiteral("UnzipOperationQueue"))) {}

// Defined here because the header only forward-declares SerialQueue, and destroying the unique_ptr
// needs the complete type.
Unzipper::~Unzipper() = default;

QString Unzipper::workingRoot() { return Platform::Paths::cacheDir(); }

void Unzipper::unpack(const QString& archivePath, std::function<void(const QString&)> progress,
                      std::function<void(std::optional<QString>, std::optional<Error>)> then) {
    // The UUID keeps unpackings apart from each other. The prefix must stay in step with the text
    // cleanUp() searches for.
    const QString folder = workingRoot() + QStringLiteral("/Unzipper_") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Counted before queueing, so an unpacking that still waits its turn already shows as in
    // progress. The count drops on the main thread just before the callback, which therefore no
    // longer sees its own unpacking in it.
    m_running.fetch_add(1);
    m_queue->async([this, archivePath, folder, progress = std::move(progress), then = std::move(then)] {
        if (progress) progress(QStringLiteral("Archive:  ") + archivePath);
        QString reason;
        // The byte limit is read when the job runs, so a change made while it waits in the queue
        // still applies to it.
        const bool ok = Platform::ZipArchive::extract(archivePath, folder, &reason, m_maxBytes.load());
        if (!ok) {
            // Nothing of a refused or broken archive stays behind (the unpacking takes back what
            // it wrote; the folder goes too).
            QDir(folder).removeRecursively();
        }
        Platform::Dispatch::main().async([this, ok, folder, reason, then] {
            m_running.fetch_sub(1);
            if (!ok) {
                Logger::error(QStringLiteral("unzip failed: ") + reason);
                // The callback gets either a folder or an error, never both, and is called without
                // a null check: callers of unpack() must pass one.
                then(std::nullopt, Error{QStringLiteral("UnzipErrorDomain"), archiveRefused, reason});
                return;
            }
            then(folder, std::nullopt);
        });
    });
}

void Unzipper::unzipFile(const QString& archivePath, const QString& toDirectory, std::function<void(const QString&)> progress,
                         std::function<void(bool, std::optional<Error>)> completion) {
    unpack(archivePath, std::move(progress),
           [toDirectory, completion = std::move(completion)](std::optional<QString> folder, std::optional<Error> error) {
               if (!folder) {
                   if (completion) completion(false, error);
                   return;
               }
               // An archive without the application fails here like any other move; the working
               // folder stays for `cleanUp()`.
               const QString source = *folder + QLatin1Char('/') + QLatin1String(kApplicationName);
               const QString target = toDirectory + QLatin1Char('/') + QLatin1String(kApplicationName);
               const QFileInfo info(source);
               // The checks run left to right and the rename is tried only when all of them pass.
               // isDir() follows links, hence the separate link test, and an existing target is
               // refused, not replaced.
               if (!info.isDir() || info.isSymLink() || QFileInfo::exists(target) || !QDir().rename(source, target)) {
                   if (completion) completion(false, Error{QStringLiteral("UnzipErrorDomain"), moveFailed,
                                                           QStringLiteral("cannot move the application to ") + target});
                   return;
               }
               if (completion) completion(true, std::nullopt);
           });
}

void Unzipper::unzipPkgFile(const QString& archivePath, std::function<void(const QString&)> progress,
                            std::function<void(bool, std::optional<Error>, std::optional<QString>)> completion) {
    unpack(archivePath, std::move(progress),
           [completion = std::move(completion)](std::optional<QString> folder, std::optional<Error> error) {
               if (!folder) {
                   if (completion) completion(false, error, std::nullopt);
                   return;
               }
               if (completion) completion(true, std::nullopt, *folder + QLatin1Char('/') + QLatin1String(kPackageName));
           });
}

void Unzipper::cleanUp() {
    QDir root(workingRoot());
    // Hidden and System widen the listing; on Unix, System is what brings in links whose target is
    // gone.
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().contains(QLatin1String("Unzipper_"))) continue;
        // The link test comes first because isDir() is also true for a link to a folder, whose
        // contents must not be deleted.
        const bool removed = entry.isSymLink() || !entry.isDir() ? QFile::remove(entry.filePath())
                                                                 : QDir(entry.filePath()).removeRecursively();
        if (!removed) {
            print(QStringLiteral("Failed to clean temporary directory: ") + entry.filePath());
            return;
        }
    }
}

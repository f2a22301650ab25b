#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Platform {

// Zip archives through libzip.
class ZipArchive {
public:
    struct Entry {
        QString filePath;  // the file on disk
        QString name;      // its name inside the archive (relative, "/"-separated)
    };

    // Writes exactly `entries` to `archivePath`, replacing any earlier archive only once the new
    // one is complete. Each file is taken at its size when packing starts (a log still being
    // appended to is cut there). `progress` receives values from 0 to 1 on the packing thread.
    static bool create(const QString& archivePath, const QList<Entry>& entries,
                       const std::function<void(double)>& progress = {}, QString* error = nullptr);

    // The entries' names, in archive order.
    static std::optional<QStringList> entryNames(const QString& archivePath, QString* error = nullptr);

    // Unpacks into `destination` (created when missing). The whole archive is refused, before
    // anything is written, when an entry is a symbolic link, has an absolute name or a ".." part,
    // or would expand beyond `maxTotalBytes`.
    static bool extract(const QString& archivePath, const QString& destination, QString* error = nullptr,
                        qint64 maxTotalBytes = qint64(4) << 30);
};

} // namespace Platform

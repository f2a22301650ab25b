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
        qint64 length = -1; // the file's first `length` bytes; -1: the file at its size when packing starts
    };

    // Writes exactly `entries` to `archivePath`, replacing any earlier archive only once the new
    // one is complete. Each file is taken at its given length, or at its size when packing starts
    // (a log still being appended to is cut there). `progress` receives values from 0 to 1 on the packing thread.
    // `cancelled`, asked as the archive is written, ends the packing when it answers true: false,
    // and nothing of the new archive is left.
    static bool create(const QString& archivePath, const QList<Entry>& entries,
                       const std::function<void(double)>& progress = {}, QString* error = nullptr,
                       const std::function<bool()>& cancelled = {});

    // The entries' names, in archive order.
    static std::optional<QStringList> entryNames(const QString& archivePath, QString* error = nullptr);

    // The most entries an archive to unpack may hold. What is unpacked here is one package or one
    // application folder (a few hundred files); a directory of tens of thousands of entries is no
    // such archive, and each entry costs a file or folder on disk and its own checks.
    static constexpr qint64 kMaxEntries = 4096;

    // Unpacks into `destination` (created when missing); a "./" entry is `destination` itself. The
    // whole archive is refused, before anything is written, when it holds more than `kMaxEntries`
    // entries, when an entry is a symbolic link, has an absolute name or a ".." part, or when the
    // declared sizes add up beyond `maxTotalBytes`. While unpacking, an entry that produces more
    // bytes than it declares, or a total beyond `maxTotalBytes`, stops it at once; on any failure
    // every file and folder this call made is removed again.
    static bool extract(const QString& archivePath, const QString& destination, QString* error = nullptr,
                        qint64 maxTotalBytes = qint64(4) << 30);
};

} // namespace Platform

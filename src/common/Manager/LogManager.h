#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Packs the newest run logs into one zip archive for a feedback upload: as many run files, newest
// first, as fit a budget that starts at 330 MB and shrinks by 50 MB until the archive is at most
// 60 MB. The archive is "logs.zip" in the state folder, beside (not inside) the log folder.
class LogManager {
public:
    // The sizes the packing works with; tests scale `bytesPerMB` down to run on small files.
    struct Budget {
        float startMB = 330;
        float stepMB = 50;
        float maxZipMB = 60;
        double bytesPerMB = 1048576.0;
    };

    // Packs on a worker thread and calls `completion` on the main queue with the archive's bytes,
    // or none (no logs, nothing fits, or the archive could not be built or read).
    static void getLogZipData(std::function<void(std::optional<QByteArray>)> completion);
    // The same, run to its end on the calling thread. Not for the main thread: it reads and
    // compresses up to hundreds of megabytes.
    static std::optional<QByteArray> getLogZipData(const Budget& budget);

    // The run files below the log folder, newest first (by file name, across day folders); with a
    // size limit, the newest ones whose sizes add up to at most the limit. `latestDays` is kept
    // for callers: files of any age qualify.
    static QStringList filterLogFilePaths(int latestDays = 30, std::optional<float> maxSizeMB = 60.0f,
                                          double bytesPerMB = 1048576.0);
    // The archive's path, or none ("No logs to compress." for an empty list).
    static std::optional<QString> zipFiles(const QStringList& files);

    static QString logFilePath();
    static QString zipFilePath();
    static QString getFileURL(const QString& relativePath);
    static QString getCurrentDateString();
};

#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Packs the newest run logs into one zip archive for a feedback upload: the newest run files that
// fit a budget, which starts at 330 MB and shrinks by 50 MB until the archive is at most 60 MB. The
// file that does not fit whole any more is cut to its newest part, which fills the budget, and
// begins with a line saying so; so logs always go out while there are any. Each file goes out up to
// its last line end, never inside a line, also while lines are being appended to it; what was logged
// before the packing began is in it. The archive is
// "logs.zip" in the state folder, beside (not inside) the log folder, and is removed once its
// bytes have been read.
class LogManager {
public:
    // The sizes the packing works with; tests scale `bytesPerMB` down to run on small files.
    struct Budget {
        float startMB = 330;
        float stepMB = 50;
        float maxZipMB = 60;
        double bytesPerMB = 1048576.0;
    };

    // A packing started by getLogZipData(completion). cancel() (main thread) ends it where it is:
    // the archive being written is given up, nothing it made is left behind (the archive, the cut
    // copies), and its completion is never called. Harmless once the packing has ended.
    class Packing {
    public:
        Packing() = default;
        void cancel() const;

    private:
        friend class LogManager;
        std::shared_ptr<std::atomic<bool>> m_cancelled;
    };

    // Packs on a worker thread and calls `completion` on the main queue with the archive's bytes,
    // or none (no logs, nothing fits, or the archive could not be built or read).
    static Packing getLogZipData(std::function<void(std::optional<QByteArray>)> completion);
    // The same, run to its end on the calling thread, or until `cancelled` is set (then none). Not
    // for the main thread: it reads and compresses up to hundreds of megabytes.
    static std::optional<QByteArray> getLogZipData(const Budget& budget, const std::atomic<bool>* cancelled = nullptr);

    // The run files below the log folder, newest first (by file name, across day folders); with a
    // size limit, the newest ones whose sizes add up to at most the limit. `latestDays` is kept
    // for callers: files of any age qualify.
    static QStringList filterLogFilePaths(int latestDays = 30, std::optional<float> maxSizeMB = 60.0f,
                                          double bytesPerMB = 1048576.0);
    // The archive's path, or none ("No logs to compress." for an empty list).
    static std::optional<QString> zipFiles(const QStringList& files);

    // One run file chosen for the archive: whole, or only its newest `keepBytes`.
    struct Pick {
        QString path;
        qint64 size = 0; // up to its last line end when it was chosen
        std::optional<qint64> keepBytes;
    };
    // The newest run files whose sizes add up to at most the budget, newest first; the first file
    // that no longer fits whole is taken with its newest part filling the rest of the budget.
    static QList<Pick> chooseLogFiles(double budgetMB, double bytesPerMB = 1048576.0);
    // Packs the chosen files, streaming each from its file; the archive's path, or none (also once
    // `cancelled` is set, nothing of it left).
    static std::optional<QString> zipPicks(const QList<Pick>& picks, const std::atomic<bool>* cancelled = nullptr);
    // The line that opens a file cut to its newest part.
    static QByteArray cutNotice(qint64 left, qint64 size);

    static QString logFilePath();
    static QString zipFilePath();
    static QString getFileURL(const QString& relativePath);
    static QString getCurrentDateString();
};

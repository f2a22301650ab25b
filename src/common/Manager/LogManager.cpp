#include "common/Manager/LogManager.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/ZipArchive.h"
#include "Stability/Logger.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <mutex>
#include <thread>

QString LogManager::logFilePath() { return Platform::Paths::logRoot(); }

QString LogManager::zipFilePath() { return Platform::Paths::stateDir() + QStringLiteral("/logs.zip"); }

QString LogManager::getFileURL(const QString& relativePath) { return logFilePath() + QLatin1Char('/') + relativePath; }

QString LogManager::getCurrentDateString() {
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyMMdd_HHmmss"));
}

QStringList LogManager::filterLogFilePaths(int /*latestDays*/, std::optional<float> maxSizeMB, double bytesPerMB) {
    const QString root = logFilePath();
    QStringList relative;
    if (!QFileInfo(root).isDir()) {
        Logger::error(QStringLiteral("Error getting file list: ") + root + QStringLiteral(" is not a folder"));
    } else {
        // Links are skipped: the archive holds the log folder's own files, never what a link points at.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".txt"))) relative.append(path.mid(root.size() + 1));
        }
    }
    QStringList paths;
    for (const QString& r : relative) paths.append(getFileURL(r));
    // Run-file names carry their start time: by name, descending, is newest first.
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName() > QFileInfo(b).fileName();
    });
    if (!maxSizeMB) return paths;

    QStringList taken;
    float total = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            print(QStringLiteral("Error getting file attributes: ") + path + QStringLiteral(" does not exist"));
            continue;
        }
        const float next = total + static_cast<float>(static_cast<double>(info.size()) / bytesPerMB);
        if (*maxSizeMB < next) break;
        taken.append(path);
        total = next;
    }
    print(QStringLiteral("filter logFiles totalFileSize: ") + QString::number(total) + QStringLiteral("MB pathArray: [") +
          taken.join(QStringLiteral(", ")) + QLatin1Char(']'));
    return taken;
}

std::optional<QString> LogManager::zipFiles(const QStringList& files) {
    if (files.isEmpty()) {
        Logger::verbose(QStringLiteral("No logs to compress."));
        return std::nullopt;
    }
    const QString root = logFilePath();
    QList<Platform::ZipArchive::Entry> entries;
    for (const QString& f : files) {
        const QString name = f.startsWith(root + QLatin1Char('/')) ? f.mid(root.size() + 1) : QFileInfo(f).fileName();
        entries.append({f, name});
    }
    const QString target = zipFilePath();
    QString error;
    const bool ok = Platform::ZipArchive::create(
        target, entries,
        [](double value) {
            if (Logger::isLogging(LogLevel::verbose))
                Logger::verbose(QStringLiteral("Compression progress: ") + QString::number(value));
        },
        &error);
    if (!ok) {
        Logger::error(QStringLiteral("Error: ") + error);
        return std::nullopt;
    }
    Logger::verbose(QStringLiteral("Logs compressed successfully to: ") + target);
    return target;
}

std::optional<QByteArray> LogManager::getLogZipData(const Budget& budget) {
    // Every packing writes the same archive file: one at a time.
    static std::mutex packing;
    std::lock_guard lock(packing);
    float limit = budget.startMB;
    for (;;) {
        const auto archive = zipFiles(filterLogFilePaths(30, limit, budget.bytesPerMB));
        if (!archive) return std::nullopt;
        QFile file(*archive);
        if (!file.open(QIODevice::ReadOnly)) {
            Logger::error(QStringLiteral("Error reading or deleting ZIP file: ") + file.errorString());
            return std::nullopt;
        }
        const QByteArray bytes = file.readAll();
        if (static_cast<float>(static_cast<double>(bytes.size()) / budget.bytesPerMB) <= budget.maxZipMB) return bytes;
        limit -= budget.stepMB;
        if (limit <= 0) {
            Logger::error(QStringLiteral("无法将压缩文件大小降低到 ") + QString::number(budget.maxZipMB, 'f', 1) +
                          QStringLiteral(" MB 以下。"));
            return std::nullopt;
        }
    }
}

void LogManager::getLogZipData(std::function<void(std::optional<QByteArray>)> completion) {
    // One packing at a time is the caller's business (the feedback form sends once); each call
    // gets its own thread so the main thread never waits for the disk.
    std::thread([completion = std::move(completion)]() mutable {
        auto data = getLogZipData(Budget{});
        Platform::Dispatch::main().async([completion = std::move(completion), data = std::move(data)]() mutable {
            if (completion) completion(std::move(data));
        });
    }).detach();
}

#include "common/Manager/LogManager.h"
#include "Platform/Thread.h"

#include "Platform/Dispatch.h"
#include "Platform/Paths.h"
#include "Platform/ZipArchive.h"
#include "Stability/Logger.h"
#include "Stability/PrintedOutput.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>
#include <vector>
#include <mutex>
#include <thread>

QString LogManager::logFilePath() { return Platform::Paths::logRoot(); }

QString LogManager::zipFilePath() { return Platform::Paths::stateDir() + QStringLiteral("/logs.zip"); }

QString LogManager::getFileURL(const QString& relativePath) { return logFilePath() + QLatin1Char('/') + relativePath; }

QString LogManager::getCurrentDateString() {
    return QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyMMdd_HHmmss"));
}

// How far a packing has come, told on its thread: 0 as it begins, then the share of the archive
// written. This one does nothing. A test program may link a definition of its own in its place
// (same name and signature, not weak), to hold a packing at a point as a large log keeps it there.
[[gnu::weak]] void logPackingReached(double /*share*/) {}

namespace {
bool isCancelled(const std::atomic<bool>* cancelled) { return cancelled && cancelled->load(); }

// How much of the run file `path` is whole lines: up to and including its last line end, looked for
// backwards from its end as it stands now. The file may be being appended to, and a size taken
// first may end inside a line, even inside a character: what is packed ends on a line end instead.
// 0 when it holds no line end; -1 when it cannot be read.
qint64 wholeLinesSize(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return -1;
    constexpr qint64 kBlock = 64 * 1024;
    qint64 end = in.size();
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - kBlock);
        if (!in.seek(from)) return -1;
        // Shorter than asked where the file was shortened meanwhile: what was read still stands.
        const QByteArray block = in.read(end - from);
        const qsizetype newline = block.lastIndexOf('\n');
        if (newline >= 0) return from + newline + 1;
        end = from;
    }
    return 0;
}
} // namespace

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
    QList<Pick> whole;
    for (const QString& f : files) whole.append({f, wholeLinesSize(f), std::nullopt});
    return zipPicks(whole);
}

QList<LogManager::Pick> LogManager::chooseLogFiles(double budgetMB, double bytesPerMB) {
    const auto budget = static_cast<qint64>(std::max(0.0, budgetMB) * bytesPerMB);
    QList<Pick> picks;
    qint64 total = 0;
    for (const QString& path : filterLogFilePaths(30, std::nullopt, bytesPerMB)) {
        const QFileInfo info(path);
        if (!info.exists()) {
            print(QStringLiteral("Error getting file attributes: ") + path + QStringLiteral(" does not exist"));
            continue;
        }
        const qint64 size = wholeLinesSize(path);
        if (size < 0) print(QStringLiteral("Error reading file: ") + path);
        if (size <= 0) continue; // not one whole line to send
        if (total + size <= budget) {
            picks.append({path, size, std::nullopt});
            total += size;
            continue;
        }
        // The newest part of this run is worth more than nothing: it fills what is left.
        if (budget - total > 0) {
            picks.append({path, size, budget - total});
            total = budget;
        }
        break;
    }
    QStringList names;
    for (const Pick& pick : picks)
        names.append(pick.keepBytes ? pick.path + QStringLiteral(" (newest %1 of %2 bytes)").arg(*pick.keepBytes).arg(pick.size) : pick.path);
    print(QStringLiteral("filter logFiles totalFileSize: ") + QString::number(static_cast<double>(total) / bytesPerMB) +
          QStringLiteral("MB pathArray: [") + names.join(QStringLiteral(", ")) + QLatin1Char(']'));
    return picks;
}

QByteArray LogManager::cutNotice(qint64 left, qint64 size) {
    return QStringLiteral("[Tarvo Studio: this log was cut for the feedback upload: its first %1 of %2 bytes are left out]\n")
        .arg(left)
        .arg(size)
        .toUtf8();
}

namespace {
// A copy of the newest `keep` bytes of `path`, opened by the cut notice and starting at a line's
// beginning where one is near, streamed in blocks into `out`.
bool writeNewestPart(const QString& path, qint64 size, qint64 keep, QFile& out, const std::atomic<bool>* cancelled) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    qint64 from = std::max<qint64>(0, size - keep);
    if (from > 0 && in.seek(from - 1)) {
        // Skip the broken line, unless the next line break is far away.
        const QByteArray head = in.read(4096);
        const qsizetype newline = head.indexOf('\n');
        if (newline >= 0) from += newline;
    }
    if (!in.seek(from)) return false;
    if (out.write(LogManager::cutNotice(from, size)) < 0) return false;
    qint64 left = size - from;
    QByteArray block;
    while (left > 0) {
        if (isCancelled(cancelled)) return false;
        block = in.read(std::min<qint64>(left, qint64(1) << 20));
        if (block.isEmpty()) break;  // the file got shorter meanwhile
        if (out.write(block) != block.size()) return false;
        left -= block.size();
    }
    return true;
}
} // namespace

std::optional<QString> LogManager::zipPicks(const QList<Pick>& picks, const std::atomic<bool>* cancelled) {
    if (picks.isEmpty()) {
        Logger::verbose(QStringLiteral("No logs to compress."));
        return std::nullopt;
    }
    const QString root = logFilePath();
    QList<Platform::ZipArchive::Entry> entries;
    std::vector<std::unique_ptr<QTemporaryFile>> cuts;
    for (const Pick& pick : picks) {
        const QString name = pick.path.startsWith(root + QLatin1Char('/')) ? pick.path.mid(root.size() + 1) : QFileInfo(pick.path).fileName();
        if (!pick.keepBytes) {
            entries.append({pick.path, name, pick.size});
            continue;
        }
        // Beside the archive, gone when packing ends.
        auto cut = std::make_unique<QTemporaryFile>(QFileInfo(zipFilePath()).absolutePath() + QStringLiteral("/.logs-cut-XXXXXX"));
        QDir().mkpath(QFileInfo(zipFilePath()).absolutePath());
        if (!cut->open() || !writeNewestPart(pick.path, pick.size, *pick.keepBytes, *cut, cancelled) || !cut->flush()) {
            if (!isCancelled(cancelled)) Logger::error(QStringLiteral("Error: cannot cut ") + pick.path);
            return std::nullopt;
        }
        entries.append({cut->fileName(), name});
        cuts.push_back(std::move(cut));
    }
    const QString target = zipFilePath();
    QString error;
    const bool ok = Platform::ZipArchive::create(
        target, entries,
        [](double value) {
            logPackingReached(value);
            if (Logger::isLogging(LogLevel::verbose))
                Logger::verbose(QStringLiteral("Compression progress: ") + QString::number(value));
        },
        &error, [cancelled] { return isCancelled(cancelled); });
    if (!ok) {
        if (!isCancelled(cancelled)) Logger::error(QStringLiteral("Error: ") + error);
        return std::nullopt;
    }
    Logger::verbose(QStringLiteral("Logs compressed successfully to: ") + target);
    return target;
}

std::optional<QByteArray> LogManager::getLogZipData(const Budget& budget, const std::atomic<bool>* cancelled) {
    // Every packing writes the same archive file: one at a time.
    static std::mutex packing;
    std::lock_guard lock(packing);
    // Cancelled: the archive made so far is not kept (the cut copies go with their packing).
    auto stopped = [cancelled](const std::optional<QString>& archive) {
        if (!isCancelled(cancelled)) return false;
        if (archive) QFile::remove(*archive);
        Logger::info(QStringLiteral("The logs' packing was cancelled; nothing of it is kept."));
        return true;
    };
    if (stopped(std::nullopt)) return std::nullopt;
    // Everything logged before the feedback is in the file; what is logged from here on is left out
    // by the cut at the last line end.
    PrintedOutput::flush();
    double limit = budget.startMB;
    for (;;) {
        const QList<Pick> picks = chooseLogFiles(limit, budget.bytesPerMB);
        const auto archive = zipPicks(picks, cancelled);
        if (stopped(archive) || !archive) return std::nullopt;
        QFile file(*archive);
        const qint64 archiveSize = file.size();
        if (static_cast<double>(archiveSize) / budget.bytesPerMB <= budget.maxZipMB) {
            if (!file.open(QIODevice::ReadOnly)) {
                Logger::error(QStringLiteral("Error reading or deleting ZIP file: ") + QStringLiteral("file error %1").arg(int(file.error())));
                QFile::remove(*archive);
                return std::nullopt;
            }
            QByteArray bytes = file.readAll();
            file.close();
            // The bytes go out from memory; the file is not kept.
            if (!QFile::remove(*archive)) Logger::error(QStringLiteral("Error reading or deleting ZIP file: ") + *archive);
            if (stopped(std::nullopt)) return std::nullopt;
            return bytes;
        }
        QFile::remove(*archive);
        qint64 packed = 0;
        for (const Pick& pick : picks) packed += pick.keepBytes.value_or(pick.size);
        const double packedMB = static_cast<double>(packed) / budget.bytesPerMB;
        // A budget that still holds everything packed would pack the same again.
        do {
            limit -= budget.stepMB;
        } while (limit > 0 && limit >= packedMB);
        if (limit <= 0) {
            Logger::error(QStringLiteral("无法将压缩文件大小降低到 ") + QString::number(budget.maxZipMB, 'f', 1) +
                          QStringLiteral(" MB 以下。"));
            return std::nullopt;
        }
    }
}

void LogManager::Packing::cancel() const {
    if (m_cancelled) m_cancelled->store(true);
}

LogManager::Packing LogManager::getLogZipData(std::function<void(std::optional<QByteArray>)> completion) {
    Packing packing;
    packing.m_cancelled = std::make_shared<std::atomic<bool>>(false);
    // One packing at a time is the caller's business (the feedback form sends once); each call
    // gets its own thread so the main thread never waits for the disk.
    Platform::startThread(QStringLiteral("log zip"), [cancelled = packing.m_cancelled, completion = std::move(completion)]() mutable {
        logPackingReached(0);
        auto data = getLogZipData(Budget{}, cancelled.get());
        Platform::Dispatch::main().async([cancelled, completion = std::move(completion), data = std::move(data)]() mutable {
            // Cancelled on the main thread before this: the caller has gone on without it.
            if (completion && !cancelled->load()) completion(std::move(data));
        });
    }).detach();
    return packing;
}

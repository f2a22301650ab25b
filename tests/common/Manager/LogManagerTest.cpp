#include "common/Manager/LogManager.h"
#include "Platform/Paths.h"
#include "Platform/ZipArchive.h"
#include "Stability/Logger.h"
#include "Stability/RunLog.h"
#include "support/KeptStandardStreams.h"
#include "support/LoggedLines.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Run files below the log folder. Sizes are in "units": tests pack with 1 MB read as 1 KB.
constexpr double kUnit = 1024.0;

struct LogFolder {
    LogFolder() { clear(); }
    ~LogFolder() { clear(); }
    static void clear() {
        QDir(LogManager::logFilePath()).removeRecursively();
        QFile::remove(LogManager::zipFilePath());
    }
    static QString path(const QString& day, const QString& time) {
        const QString folder = LogManager::logFilePath() + QLatin1Char('/') + day;
        QDir().mkpath(folder);
        return folder + QStringLiteral("/LOG-") + day + QLatin1Char(' ') + time + QStringLiteral(".txt");
    }
    // A sparse file (reads as zeros, takes no disk) or incompressible bytes, ending a line as a run
    // file does.
    static QString add(const QString& day, const QString& time, qint64 units, bool random = false) {
        const QString path = LogFolder::path(day, time);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const qint64 size = static_cast<qint64>(units * kUnit);
        if (random) {
            QByteArray bytes(size, '\0');
            QRandomGenerator gen(static_cast<quint32>(units));
            gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
            bytes.back() = '\n';
            f.write(bytes);
        } else {
            f.resize(size);
            f.seek(size - 1);
            f.write("\n");
        }
        return path;
    }
};

struct Lines {
    QStringList lines;
    Lines() {
        Logger::share().setStoreClosure([this](const LogEntity& e) { lines.append(e.content.section(QStringLiteral(" - "), 1)); });
    }
    ~Lines() { Logger::share().setStoreClosure(nullptr); }
};
} // namespace

TEST(LogManager, NewestFirstByNameAcrossDayFolders) {
    LogFolder folder;
    const QString older = LogFolder::add(QStringLiteral("2026-12-01"), QStringLiteral("09:00:00"), 1);
    const QString newer = LogFolder::add(QStringLiteral("2026-12-02"), QStringLiteral("08:00:00"), 1);
    const QString middle = LogFolder::add(QStringLiteral("2026-12-01"), QStringLiteral("10:00:00"), 1);
    QFile(LogManager::logFilePath() + QStringLiteral("/2026-12-02/notes.log")).open(QIODevice::WriteOnly);
    EXPECT_EQ(LogManager::filterLogFilePaths(30, std::nullopt, kUnit), (QStringList{newer, middle, older}));
}

TEST(LogManager, SizeLimitTakesExactlyTheBudgetAndStopsAtTheFirstMisfit) {
    LogFolder folder;
    const QString a = LogFolder::add(QStringLiteral("2026-12-03"), QStringLiteral("10:00:00"), 200);
    const QString b = LogFolder::add(QStringLiteral("2026-12-03"), QStringLiteral("09:00:00"), 130);
    LogFolder::add(QStringLiteral("2026-12-03"), QStringLiteral("08:00:00"), 1);
    EXPECT_EQ(LogManager::filterLogFilePaths(30, 330.0f, kUnit), (QStringList{a, b}));
    EXPECT_EQ(LogManager::filterLogFilePaths(30, 329.0f, kUnit), QStringList{a});
}

TEST(LogManager, NoLogsGiveNone) {
    LogFolder folder;
    QDir().mkpath(LogManager::logFilePath());
    Lines lines;
    EXPECT_EQ(LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit}), std::nullopt);
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("No logs to compress.")));
}

namespace {
// The entries of archive bytes, by name.
QMap<QString, QByteArray> unpacked(const QByteArray& zip) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.zip")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip);
    file.close();
    QMap<QString, QByteArray> out;
    const auto names = Platform::ZipArchive::entryNames(file.fileName());
    EXPECT_TRUE(Platform::ZipArchive::extract(file.fileName(), dir.filePath(QStringLiteral("out"))));
    for (const QString& name : names.value_or(QStringList())) {
        QFile entry(dir.filePath(QStringLiteral("out/") + name));
        EXPECT_TRUE(entry.open(QIODevice::ReadOnly));
        out.insert(name, entry.readAll());
    }
    return out;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
} // namespace

// A newest run larger than the whole budget still goes out: its newest part, saying it was cut.
TEST(LogManager, NewestFileBeyondTheBudgetGoesOutCutToItsNewestPart) {
    LogFolder folder;
    const QString newest = LogFolder::add(QStringLiteral("2026-12-04"), QStringLiteral("10:00:00"), 331);
    LogFolder::add(QStringLiteral("2026-12-04"), QStringLiteral("09:00:00"), 1);
    const auto data = LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit});
    ASSERT_TRUE(data);
    const auto entries = unpacked(*data);
    ASSERT_EQ(entries.keys(), QStringList{QStringLiteral("2026-12-04/LOG-2026-12-04 10:00:00.txt")});
    const QByteArray packed = entries.first();
    const QByteArray notice = LogManager::cutNotice(qint64(1) * 1024, 331 * 1024);
    EXPECT_TRUE(packed.startsWith(notice)) << packed.left(120).toStdString();
    EXPECT_EQ(packed.mid(notice.size()), contents(newest).right(330 * 1024));
    EXPECT_FALSE(QFile::exists(LogManager::zipFilePath())) << "the archive is not kept";
}

TEST(LogManager, SparseLogsPackSmallAndUnpackWithTheirNames) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-05"), QStringLiteral("10:00:00"), 100);
    LogFolder::add(QStringLiteral("2026-12-04"), QStringLiteral("10:00:00"), 100);
    const auto data = LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit});
    ASSERT_TRUE(data);
    EXPECT_LE(data->size(), 60 * kUnit);
    const auto entries = unpacked(*data);
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("2026-12-04/LOG-2026-12-04 10:00:00.txt"),
                                           QStringLiteral("2026-12-05/LOG-2026-12-05 10:00:00.txt")}));
    for (const QByteArray& entry : entries) EXPECT_EQ(entry.size(), 100 * kUnit);
    EXPECT_FALSE(QFile::exists(LogManager::zipFilePath()));
}

// Incompressible runs of 200, 100 and 50 units: each budget is filled, the run that no longer fits
// whole cut to its newest part, until the archive fits: at 30 the newest 30 units of the newest run.
TEST(LogManager, ShrinksTheBudgetAndCutsTheNewestRunsToFit) {
    LogFolder folder;
    const QString newest = LogFolder::add(QStringLiteral("2026-12-06"), QStringLiteral("12:00:00"), 200, true);
    LogFolder::add(QStringLiteral("2026-12-06"), QStringLiteral("11:00:00"), 100, true);
    LogFolder::add(QStringLiteral("2026-12-06"), QStringLiteral("10:00:00"), 50, true);
    Lines lines;
    const auto data = LogManager::getLogZipData(LogManager::Budget{330, 50, 60, kUnit});
    ASSERT_TRUE(data);
    const auto taken = lines.lines.filter(QStringLiteral("filter logFiles totalFileSize: "));
    ASSERT_EQ(taken.size(), 7);
    EXPECT_TRUE(taken[0].startsWith(QStringLiteral("filter logFiles totalFileSize: 330MB")));
    EXPECT_TRUE(taken[6].startsWith(QStringLiteral("filter logFiles totalFileSize: 30MB")));
    const auto entries = unpacked(*data);
    ASSERT_EQ(entries.size(), 1);
    const QByteArray packed = entries.first();
    ASSERT_TRUE(packed.startsWith("[Tarvo Studio: this log was cut"));
    const QByteArray tail = packed.mid(packed.indexOf('\n') + 1);
    EXPECT_LE(tail.size(), 30 * kUnit);
    EXPECT_GT(tail.size(), 30 * kUnit - 4096);
    EXPECT_TRUE(contents(newest).endsWith(tail));
}

TEST(LogManager, BudgetRunsOutWithTheFixedMessage) {
    LogFolder folder;
    // 80 takes the whole file, and so would 30: its archive stays above 10; the next budget is below 0.
    LogFolder::add(QStringLiteral("2026-12-07"), QStringLiteral("12:00:00"), 30, true);
    Lines lines;
    EXPECT_EQ(LogManager::getLogZipData(LogManager::Budget{80, 50, 10, kUnit}), std::nullopt);
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("无法将压缩文件大小降低到 10.0 MB 以下。")));
    EXPECT_EQ(lines.lines.filter(QStringLiteral("Logs compressed successfully to: ")).size(), 1);
    EXPECT_FALSE(QFile::exists(LogManager::zipFilePath()));
}

TEST(LogManager, AsynchronousFormCompletesOnTheMainQueue) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-08"), QStringLiteral("12:00:00"), 1);
    std::optional<std::optional<QByteArray>> result;
    LogManager::getLogZipData([&](std::optional<QByteArray> data) { result = data; });
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(TestUtil::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
}

// A packing cancelled as it starts never completes and leaves no archive behind.
TEST(LogManager, ACancelledPackingNeverCompletesAndLeavesNothing) {
    LogFolder folder;
    LogFolder::add(QStringLiteral("2026-12-08"), QStringLiteral("13:00:00"), 2);
    LoggedLines lines(QStringLiteral("packing was cancelled"));
    bool completed = false;
    LogManager::getLogZipData([&completed](std::optional<QByteArray>) { completed = true; }).cancel();
    ASSERT_TRUE(TestUtil::waitUntil([&] { return lines.size() > 0; }));
    TestUtil::processEvents();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(QFile::exists(LogManager::zipFilePath()));
}

// A feedback taken while lines are being printed and logged into the run log: each archive holds the
// run up to a line end, exactly as the file holds it, however the writer's appends fall, also while
// a line printed so far waits for its end at the flush before packing.
TEST(LogManager, AZipTakenWhileLinesAreWrittenEndsOnALineEnd) {
    LogFolder folder;
    std::optional<QString> run;
    std::atomic<bool> stop{false};
    QList<QByteArray> packed;
    {
        KeptStandardStreams keep;
        run = RunLog::start(LogManager::logFilePath(), QDateTime(QDate(2026, 12, 9), QTime(12, 0, 0)));
        ASSERT_TRUE(run);
        std::thread writer([&stop] {
            // Lines of every length, of characters two, three and four bytes long, each printed in two
            // pieces; a logged line between them.
            for (int i = 0; !stop.load(); ++i) {
                std::fprintf(stderr, "Zeile %d — ", i);
                Logger::info(QStringLiteral("Zeile %1 — ").arg(i) + QString(i % 700, QChar(0x00E9)) + QString::fromUtf8("\xF0\x9F\x92\xA1"));
                std::fprintf(stderr, "%s\xF0\x9F\x92\xA1\n", QString(i % 300, QChar(0x00E9)).toUtf8().constData());
                // A steady stream rather than a flood: the run stays a few megabytes long.
                if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const bool grew = TestUtil::waitUntil([&run] { return QFile(*run).size() > 64 * 1024; });
        for (int i = 0; grew && i < 12; ++i) {
            // The application's own line printed so far: it waits for its end, past the packing's flush.
            std::fprintf(stderr, "unfinished ä");
            const auto data = LogManager::getLogZipData(LogManager::Budget{});
            if (!data) break;
            const auto entries = unpacked(*data);
            if (entries.size() != 1) break;
            packed.append(entries.first());
        }
        std::fprintf(stderr, "\n");
        stop = true;
        writer.join();
        ASSERT_TRUE(grew);
    }
    ASSERT_EQ(packed.size(), 12);
    const QByteArray whole = contents(*run);
    for (const QByteArray& entry : packed) {
        ASSERT_FALSE(entry.isEmpty());
        EXPECT_TRUE(entry.endsWith('\n')) << entry.right(80).toStdString();
        EXPECT_TRUE(whole.startsWith(entry)) << "packed " << entry.size() << " of " << whole.size() << " bytes";
    }
    EXPECT_GT(whole.size(), packed.last().size()) << "lines went on being written while packing";
}

TEST(LogManager, NamesAndPaths) {
    EXPECT_EQ(LogManager::logFilePath(), Platform::Paths::logRoot());
    EXPECT_FALSE(LogManager::zipFilePath().startsWith(LogManager::logFilePath() + QLatin1Char('/')));
    EXPECT_EQ(LogManager::getFileURL(QStringLiteral("a/b.txt")), LogManager::logFilePath() + QStringLiteral("/a/b.txt"));
    EXPECT_EQ(LogManager::getCurrentDateString().size(), 13);
}
